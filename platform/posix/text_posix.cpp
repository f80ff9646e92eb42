// Native text back end: the hand-written formatter, the multibyte rules of
// the code page named by HOTSYNC_ACP, code-page conversion with the bytes of
// the Windows calls: iconv where it agrees with them, a rule where not.
#include <errno.h>
#include <iconv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/hand_format.h"
#include "platform/mbcs_rules.h"
#include "platform/text.h"

namespace platform {

int FormatV(char* out, size_t capacity, const char* format, va_list args) {
  return HandFormatV(out, capacity, format, args);
}

namespace {

uint32_t ReadActiveCodePage() {
  const char* acp = std::getenv("HOTSYNC_ACP");
  if (acp == nullptr || *acp == 0) return 1252;
  char* end = nullptr;
  unsigned long v = std::strtoul(acp, &end, 10);
  if (end == nullptr || *end != 0 || v == 0 || v > 65535) return 1252;
  return static_cast<uint32_t>(v);
}

// 0 until first read. The multibyte rules ask for every character, so the
// environment is read once, not at every byte of a text.
std::atomic<uint32_t> active_code_page{0};

}  // namespace

uint32_t ActiveCodePage() {
  uint32_t cp = active_code_page.load(std::memory_order_relaxed);
  if (cp == 0) {
    cp = ReadActiveCodePage();
    active_code_page.store(cp, std::memory_order_relaxed);
  }
  return cp;
}

void RereadActiveCodePage() {
  active_code_page.store(ReadActiveCodePage(), std::memory_order_relaxed);
}

bool IsLeadByte(uint8_t b) { return IsLeadByteIn(ActiveCodePage(), b); }

namespace {

// ---- the Windows calls' conversion, rebuilt ------------------------------
//
// A code page is converted through two tables made once per process from
// glibc's iconv: every byte (and, in 932, every lead byte with every trail
// byte) to its UTF-16 character, and every character back to its bytes.
// Where iconv and Windows part, a rule of Windows' own takes over:
// - a byte below 0xA0 that the code page leaves undefined is the C1
//   control of the same value (0x81 in 1252 is U+0081), and back;
// - an undefined byte from 0xA0 on is a private-use character, assigned in
//   byte order from a base of the code page's own, and counts as replaced;
// - 1255's 0xCA, which iconv does not know, is U+05BA;
// - in 932 a lead byte alone, or with a byte that is no trail byte, is the
//   code page's default Unicode character U+30FB (the two bytes together);
// - bytes are converted one character at a time, so a letter followed by
//   a combining mark (1255, 1258) stays two characters: iconv composes them.
// UTF-8 is decoded as Windows decodes it: a broken sequence becomes one
// U+FFFD for each part that the decoder skips.

constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint16_t kNoBytes = 0xFFFF;  // never a character's bytes
constexpr char kDefaultChar = '?';     // every table code page's default

struct CodePageTable {
  bool double_byte = false;
  bool lead[256] = {};
  uint16_t single[256] = {};
  bool single_replaced[256] = {};
  // Lead byte << 8 | trail byte; double-byte code pages only.
  std::vector<uint16_t> pair;
  std::vector<bool> pair_replaced;
  // The bytes of every character of the BMP (one byte, or lead << 8 |
  // trail), kNoBytes where the code page lacks it.
  std::vector<uint16_t> bytes_of;
  // Characters that the code page lacks but that earlier native builds
  // wrote into files, composed from a letter and a combining mark: read
  // back as those two.
  std::unordered_map<uint16_t, std::string> composed;
  // Every byte below 0x80 is the character of the same value, both ways,
  // and never replaced: an ASCII text converts to itself.
  bool ascii_same = false;
};

// The first private-use character that Windows gives to the undefined
// bytes above 0x9F.
uint32_t PrivateUseBase(uint32_t cp) {
  switch (cp) {
    case 1253: return 0xF8F9;
    case 1255: return 0xF88D;
    case 1257: return 0xF8FC;
    case 932: return 0xF8F0;
    default: return 0xF8F0;
  }
}

// One iconv converter, kept for all the conversions of a table.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Strict: false for anything iconv refuses, replaces or leaves pending.
  bool Convert(const std::string& in, std::string* out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[64];
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    if (::iconv(cd_, &src, &src_left, &dst, &dst_left) != 0 || src_left != 0)
      return false;
    if (::iconv(cd_, nullptr, nullptr, &dst, &dst_left) != 0) return false;
    out->assign(buffer, sizeof buffer - dst_left);
    return true;
  }

 private:
  iconv_t cd_;
};

// The character of a UCS-4LE text of one BMP character.
bool OneChar(const std::string& ucs4, uint32_t* c) {
  if (ucs4.size() != 4) return false;
  const auto* u = reinterpret_cast<const uint8_t*>(ucs4.data());
  *c = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
  return *c < 0x10000;
}

std::string Ucs4(uint32_t c) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return s;
}

bool IsCombiningMark(uint32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x591 && c <= 0x5C7);
}

std::unique_ptr<CodePageTable> MakeTable(uint32_t cp, const char* name) {
  Iconv decode("UCS-4LE", name);
  Iconv encode(name, "UCS-4LE");
  if (!decode.ok() || !encode.ok()) return nullptr;
  auto t = std::make_unique<CodePageTable>();
  t->double_byte = cp == 932;
  const uint32_t default_unicode = 0x30FB;
  uint32_t next_private = PrivateUseBase(cp);
  std::string out;
  bool has_marks = false;
  for (int b = 0; b < 256; ++b) {
    uint32_t c = 0;
    bool replaced = false;
    t->lead[b] = t->double_byte && IsLeadByteIn(cp, static_cast<uint8_t>(b));
    if (t->lead[b]) {
      c = default_unicode;
      replaced = true;
    } else if (decode.Convert(std::string(1, static_cast<char>(b)), &out) &&
               OneChar(out, &c)) {
    } else if (cp == 1255 && b == 0xCA) {
      // Windows maps it to the point holam haser for vav, which came to
      // Unicode after glibc's table was made.
      c = 0x05BA;
    } else if (b < 0xA0) {
      c = static_cast<uint32_t>(b);
    } else {
      c = next_private++;
      replaced = true;
    }
    t->single[b] = static_cast<uint16_t>(c);
    t->single_replaced[b] = replaced;
    if (IsCombiningMark(c)) has_marks = true;
  }
  if (t->double_byte) {
    t->pair.assign(0x10000, static_cast<uint16_t>(default_unicode));
    t->pair_replaced.assign(0x10000, true);
    for (int lead = 0; lead < 256; ++lead) {
      if (!IsLeadByteIn(cp, static_cast<uint8_t>(lead))) continue;
      for (int trail = 1; trail < 256; ++trail) {
        std::string two(1, static_cast<char>(lead));
        two.push_back(static_cast<char>(trail));
        uint32_t c = 0;
        if (decode.Convert(two, &out) && OneChar(out, &c)) {
          t->pair[(lead << 8) | trail] = static_cast<uint16_t>(c);
          t->pair_replaced[(lead << 8) | trail] = false;
        }
      }
    }
  }
  // Back: a character with one source takes it; one with several (932's
  // duplicates) takes the one iconv chooses, as Windows does.
  t->bytes_of.assign(0x10000, kNoBytes);
  std::vector<bool> several(0x10000, false);
  auto offer = [&](uint16_t c, uint16_t bytes) {
    if (t->bytes_of[c] == kNoBytes) t->bytes_of[c] = bytes;
    else several[c] = true;
  };
  for (int b = 0; b < 256; ++b)
    if (!(t->double_byte && IsLeadByteIn(cp, static_cast<uint8_t>(b))))
      offer(t->single[b], static_cast<uint16_t>(b));
  for (size_t i = 0; i < t->pair.size(); ++i)
    if (t->double_byte && !t->pair_replaced[i])
      offer(t->pair[i], static_cast<uint16_t>(i));
  for (uint32_t c = 0; c < 0x10000; ++c) {
    if (!several[c] || !encode.Convert(Ucs4(c), &out)) continue;
    if (out.size() == 2) {
      const uint16_t bytes = static_cast<uint16_t>(
          (static_cast<uint8_t>(out[0]) << 8) | static_cast<uint8_t>(out[1]));
      if (!t->pair_replaced[bytes] && t->pair[bytes] == c) t->bytes_of[c] = bytes;
    } else if (out.size() == 1) {
      const uint8_t b = static_cast<uint8_t>(out[0]);
      if (t->single[b] == c) t->bytes_of[c] = b;
    }
  }
  t->ascii_same = true;
  for (int b = 0; b < 0x80; ++b)
    if (t->lead[b] || t->single[b] != b || t->single_replaced[b] ||
        t->bytes_of[b] != b)
      t->ascii_same = false;
  if (has_marks) {
    for (uint32_t c = 0x80; c < 0x10000; ++c) {
      if (t->bytes_of[c] != kNoBytes || (c >= 0xD800 && c <= 0xDFFF)) continue;
      if (encode.Convert(Ucs4(c), &out) && out.size() > 1)
        t->composed.emplace(static_cast<uint16_t>(c), out);
    }
  }
  return t;
}

// The iconv name of a table code page, or null.
const char* IconvName(uint32_t cp) {
  switch (cp) {
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 932: return "CP932";
    default: return nullptr;
  }
}

// The table of a code page, made at its first use; null for a code page
// outside the set (or an iconv without it).
const CodePageTable* TableOf(uint32_t cp) {
  static std::mutex mutex;
  static std::unique_ptr<CodePageTable> tables[10];
  // Set once a table is made: the texts of a HotSync then find it without
  // the lock.
  static std::atomic<bool> made[10] = {};
  const uint32_t kPages[10] = {1250, 1251, 1252, 1253, 1254,
                               1255, 1256, 1257, 1258, 932};
  for (int i = 0; i < 10; ++i) {
    if (kPages[i] != cp) continue;
    if (made[i].load(std::memory_order_acquire)) return tables[i].get();
    std::lock_guard<std::mutex> lock(mutex);
    if (!made[i].load(std::memory_order_relaxed)) {
      tables[i] = MakeTable(cp, IconvName(cp));
      made[i].store(true, std::memory_order_release);
    }
    return tables[i].get();
  }
  return nullptr;
}

// UTF-8 to UTF-16 as MultiByteToWideChar decodes it without strict flags.
void DecodeUtf8(const std::string& in, std::u16string* out, bool* replaced) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  const uint8_t* const end = p + in.size();
  while (p < end) {
    const uint8_t b = *p++;
    if (b < 0x80) {
      out->push_back(b);
      continue;
    }
    // Continuation bytes that follow, by the first byte.
    const int length = b >= 0xC2 && b <= 0xDF   ? 1
                       : b >= 0xE0 && b <= 0xEF ? 2
                       : b >= 0xF0 && b <= 0xF4 ? 3
                                                : 0;
    uint32_t c = b & (length == 1 ? 0x1F : length == 2 ? 0x0F : 0x07);
    bool good = false;
    if (length == 0) {
    } else if (end - p < length) {
      // A sequence cut short takes the rest of the text with it.
      p = end;
    } else {
      int left = length;
      for (;;) {
        const uint8_t next = static_cast<uint8_t>(*p ^ 0x80);
        if (next >= 0x40) break;
        c = (c << 6) | next;
        if (left == 3) {
          ++p;
          if (c < 0x10) break;  // overlong four-byte form
        } else if (left == 2) {
          if (c >= (0x110000 >> 6)) break;
          ++p;
          if (c < 0x20) break;  // overlong three-byte form
          if (c >= (0xD800 >> 6) && c <= (0xDFFF >> 6)) break;  // surrogate
        } else {
          ++p;
          good = c >= 0x80;
          break;
        }
        --left;
      }
    }
    if (!good) {
      out->push_back(static_cast<char16_t>(kReplacementChar));
      *replaced = true;
    } else if (c >= 0x10000) {
      c -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
  }
}

void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16 from the decoder (surrogates only in pairs) to UTF-8.
void EncodeUtf8(const std::u16string& wide, std::string* out) {
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(c, out);
  }
}

void DecodeCodePage(const CodePageTable& t, const std::string& in,
                    std::u16string* out, bool* replaced) {
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = static_cast<uint8_t>(in[i]);
    if (t.lead[b] && i + 1 < n && in[i + 1] != '\0') {
      const size_t index = (size_t{b} << 8) | static_cast<uint8_t>(in[i + 1]);
      out->push_back(static_cast<char16_t>(t.pair[index]));
      if (t.pair_replaced[index]) *replaced = true;
      i += 2;
      continue;
    }
    out->push_back(static_cast<char16_t>(t.single[b]));
    if (t.single_replaced[b]) *replaced = true;
    ++i;
  }
}

void EncodeCodePage(const CodePageTable& t, const std::u16string& wide,
                    std::string* out, bool* replaced) {
  for (char16_t c : wide) {
    const uint16_t bytes = t.bytes_of[c];
    if (bytes != kNoBytes) {
      if (bytes > 0xFF) out->push_back(static_cast<char>(bytes >> 8));
      out->push_back(static_cast<char>(bytes & 0xFF));
      continue;
    }
    const auto composed = t.composed.find(c);
    if (composed != t.composed.end()) {
      out->append(composed->second);
      continue;
    }
    out->push_back(kDefaultChar);
    *replaced = true;
  }
}

bool IsAscii(const std::string& text) {
  // Eight bytes at a time: most texts are plain ASCII.
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; n > 0; ++p, --n)
    if (static_cast<uint8_t>(*p) >= 0x80) return false;
  return true;
}

}  // namespace

bool ConvertToUtf8(uint32_t code_page, const std::string& in,
                   std::string* out, bool* replaced) {
  const CodePageTable* t =
      code_page == kCodePageUtf8 ? nullptr : TableOf(code_page);
  if (code_page != kCodePageUtf8 && t == nullptr) return false;
  if ((t == nullptr || t->ascii_same) && IsAscii(in)) {
    *out = in;
    if (replaced != nullptr) *replaced = false;
    return true;
  }
  bool lost = false;
  std::u16string wide;
  wide.reserve(in.size());
  if (t == nullptr) DecodeUtf8(in, &wide, &lost);
  else DecodeCodePage(*t, in, &wide, &lost);
  out->clear();
  EncodeUtf8(wide, out);
  if (replaced != nullptr) *replaced = lost;
  return true;
}

bool ConvertFromUtf8(uint32_t code_page, const std::string& in,
                     std::string* out, bool* replaced) {
  const CodePageTable* t =
      code_page == kCodePageUtf8 ? nullptr : TableOf(code_page);
  if (code_page != kCodePageUtf8 && t == nullptr) return false;
  if ((t == nullptr || t->ascii_same) && IsAscii(in)) {
    *out = in;
    if (replaced != nullptr) *replaced = false;
    return true;
  }
  bool lost = false;
  std::u16string wide;
  wide.reserve(in.size());
  DecodeUtf8(in, &wide, &lost);
  out->clear();
  if (t == nullptr) EncodeUtf8(wide, out);
  else EncodeCodePage(*t, wide, out, &lost);
  if (replaced != nullptr) *replaced = lost;
  return true;
}

}  // namespace platform

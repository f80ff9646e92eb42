// Writes the reference tables of the nine code pages of the product record
// file as the Windows build converts them (MultiByteToWideChar and
// WideCharToMultiByte through the win32 back end):
//
//   wine make_code_page_tables.exe platform/testdata/code_pages
//
// writes code_page_<cp>.txt for 1250-1258 and 932, and utf8_decoding.txt:
// broken UTF-8 of up to four bytes and the UTF-8 it comes back as (each
// replacement character stands for what the decoder skipped). Built by the Windows
// build only; the tables it wrote under Wine are kept beside it, and
// text_test holds both builds to them. Lines, all values in hex:
//
//   default <bytes>          the code page's default character
//   lead <byte>              a lead byte of a double-byte code page
//   to <bytes> <utf-8> [r]   bytes to UTF-8; r: something was replaced
//   from <code point> <bytes>  a character that converts without the
//                            default character; every other character of
//                            the BMP gives the default character
//   utf8 <utf-8> <bytes> [r] a UTF-8 text that is more than one character
//
// "to" lines hold every single byte, for a double-byte code page every lead
// byte with every trail byte, and a few texts of several characters (a
// lead byte at the end, letters with combining marks).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

const uint32_t kCodePages[] = {1250, 1251, 1252, 1253, 1254,
                               1255, 1256, 1257, 1258, 932};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

std::string Utf8Of(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

// The one code point of a UTF-8 text of one character of at most three
// bytes, or -1.
long SingleCodePoint(const std::string& s) {
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  if (s.size() == 1 && u[0] < 0x80) return u[0];
  if (s.size() == 2 && (u[0] & 0xE0) == 0xC0)
    return ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
  if (s.size() == 3 && (u[0] & 0xF0) == 0xE0)
    return ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
  return -1;
}

void To(FILE* f, uint32_t cp, const std::string& bytes) {
  std::string utf8;
  bool replaced = false;
  platform::ConvertToUtf8(cp, bytes, &utf8, &replaced);
  std::fprintf(f, "to %s %s%s\n", Hex(bytes).c_str(), Hex(utf8).c_str(),
               replaced ? " r" : "");
}

void FromText(FILE* f, uint32_t cp, const std::string& utf8) {
  std::string bytes;
  bool replaced = false;
  platform::ConvertFromUtf8(cp, utf8, &bytes, &replaced);
  std::fprintf(f, "utf8 %s %s%s\n", Hex(utf8).c_str(), Hex(bytes).c_str(),
               replaced ? " r" : "");
}

bool IsCombining(uint32_t cp, unsigned char b) {
  std::string utf8;
  platform::ConvertToUtf8(cp, std::string(1, static_cast<char>(b)), &utf8);
  long c = SingleCodePoint(utf8);
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x591 && c <= 0x5C7);
}

bool Write(const std::string& dir, uint32_t cp) {
  const std::string path = dir + "/code_page_" + std::to_string(cp) + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  CPINFO info = {};
  ::GetCPInfo(cp, &info);
  std::fprintf(f, "# Code page %u as the Windows build converts it, written by\n"
                  "# make_code_page_tables under Wine; not edited by hand.\n",
               cp);
  std::fprintf(f, "default %s\n",
               Hex(std::string(reinterpret_cast<const char*>(info.DefaultChar)))
                   .c_str());
  std::vector<unsigned char> leads;
  for (int b = 0; b < 256; ++b)
    if (::IsDBCSLeadByteEx(cp, static_cast<BYTE>(b))) leads.push_back(static_cast<unsigned char>(b));
  for (unsigned char b : leads) std::fprintf(f, "lead %02x\n", b);

  for (int b = 0; b < 256; ++b) To(f, cp, std::string(1, static_cast<char>(b)));
  for (unsigned char lead : leads)
    for (int t = 0; t < 256; ++t) {
      std::string pair(1, static_cast<char>(lead));
      pair.push_back(static_cast<char>(t));
      To(f, cp, pair);
    }
  // Texts of several characters.
  To(f, cp, "caf\x81");
  To(f, cp, "caf\x81\x8d\x8f\x90\x9d");
  for (unsigned char lead : leads) {
    To(f, cp, std::string("a") + static_cast<char>(lead));
    To(f, cp, std::string(1, static_cast<char>(lead)) + "\x82\xa0");
  }
  std::vector<unsigned char> marks;
  for (int b = 0x80; b < 256; ++b)
    if (leads.empty() && IsCombining(cp, static_cast<unsigned char>(b)))
      marks.push_back(static_cast<unsigned char>(b));
  for (unsigned char m : marks)
    for (int b = 0x20; b < 256; ++b) {
      std::string pair(1, static_cast<char>(b));
      pair.push_back(static_cast<char>(m));
      To(f, cp, pair);
    }
  for (size_t i = 0; i + 1 < marks.size(); ++i) {
    std::string three = "a";
    three.push_back(static_cast<char>(marks[i]));
    three.push_back(static_cast<char>(marks[i + 1]));
    To(f, cp, three);
  }

  const std::string default_char(reinterpret_cast<const char*>(info.DefaultChar));
  for (uint32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string bytes;
    bool replaced = false;
    platform::ConvertFromUtf8(cp, Utf8Of(c), &bytes, &replaced);
    if (!replaced) std::fprintf(f, "from %04x %s\n", c, Hex(bytes).c_str());
    else if (bytes != default_char)
      std::fprintf(f, "from %04x %s r\n", c, Hex(bytes).c_str());
  }
  // Broken UTF-8, characters beyond the BMP, texts of several characters.
  const char* const kTexts[] = {
      "\xc3", "\xff", "a\xe3\x81", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82",
      "\x80\x80", "\xf0\x9f\x98\x80", "\xf4\x90\x80\x80", "caf\xc3\xa9",
      "\xc3\xa9\xe2\x82\xac\xd0\x90", "a\xcc\x81", "\xf8\x88\x80\x80\x80",
      "\xe3\x81\x82\xef\xbd\xb1"};
  for (const char* text : kTexts) FromText(f, cp, text);
  bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

// Every byte that starts a sequence, followed by bytes of every kind: ASCII,
// continuation bytes at the edges of the ranges the decoder checks, lead
// bytes.
bool WriteUtf8Decoding(const std::string& dir) {
  FILE* f = std::fopen((dir + "/utf8_decoding.txt").c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "# Broken and edge UTF-8 as the Windows build decodes it (to\n"
                  "# UTF-16 and back), written by make_code_page_tables under\n"
                  "# Wine; not edited by hand. Lines: utf8 <in> <out> [r]\n");
  const unsigned char kNext[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                 0xa0, 0xbf, 0xc0, 0xc2, 0xe0, 0xf4, 0xff};
  auto line = [&](const std::string& in) {
    std::string out;
    bool replaced = false;
    platform::ConvertToUtf8(platform::kCodePageUtf8, in, &out, &replaced);
    std::fprintf(f, "utf8 %s %s%s\n", Hex(in).c_str(), Hex(out).c_str(),
                 replaced ? " r" : "");
  };
  for (int b = 0x80; b < 256; ++b) {
    const std::string lead(1, static_cast<char>(b));
    line(lead);
    for (unsigned char n1 : kNext) {
      line(lead + static_cast<char>(n1));
      if (b < 0xe0) continue;
      for (unsigned char n2 : kNext) {
        line(lead + static_cast<char>(n1) + static_cast<char>(n2));
        if (b < 0xf0) continue;
        line(lead + static_cast<char>(n1) + static_cast<char>(n2) + "\x80");
        line(lead + static_cast<char>(n1) + static_cast<char>(n2) + "A");
      }
    }
  }
  bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_code_page_tables OUTPUT_DIR\n");
    return 2;
  }
  for (uint32_t cp : kCodePages) {
    if (!Write(argv[1], cp)) {
      std::fprintf(stderr, "cannot write the table of code page %u\n", cp);
      return 1;
    }
  }
  if (!WriteUtf8Decoding(argv[1])) {
    std::fprintf(stderr, "cannot write the UTF-8 table\n");
    return 1;
  }
  return 0;
}

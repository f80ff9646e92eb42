#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/hand_format.h"
#include "platform/mbcs_rules.h"

namespace platform {
namespace {

// In the Windows build the seam is the Windows calls themselves.
#if defined(VV_WINDOWS)
constexpr bool kWindowsCalls = true;
#else
constexpr bool kWindowsCalls = false;
#endif

// One table, two formatters: FormatV is the real wsprintfA in the Windows
// build, so the same expectations hold the hand formatter to Windows' rules.
struct FormatCase {
  const char* format;
  const char* expected;
  int a, b, c;
  const char* s;
};

const FormatCase kFormatCases[] = {
    {"plain", "plain", 0, 0, 0, nullptr},
    {"%d|%i|%u", "-5|7|4294967295", -5, 7, -1, nullptr},
    {"%5d|%-5d|%05d", "   42|42   |00042", 42, 42, 42, nullptr},
    {"%05d", "-0042", -42, 0, 0, nullptr},
    {"%x|%X|%lx", "ff|FF|8000000a", 255, 255, static_cast<int>(0x8000000Au), nullptr},
    {"%08x", "0000beef", 0xbeef, 0, 0, nullptr},
    {"%lu %ld", "4294967295 -1", -1, -1, 0, nullptr},
    {"%c%c%c", "abc", 'a', 'b', 'c', nullptr},
    {"100%%", "100%", 0, 0, 0, nullptr},
    // A number after % is a width, never a position.
    {"Type %3u, Flags %4d", "Type   7, Flags   -3", 7, -3, 0, nullptr},
    {"Error %2u", "Error 4377", 4377, 0, 0, nullptr},
    {"%d %d %d", "1 2 3", 1, 2, 3, nullptr},
    // The prefix of '#' does not count towards the width.
    {"%#x|%#X|%#6x", "0xff|0XFF|    0xff", 255, 255, 255, nullptr},
    {"%#06x|%-#6x|", "0x0000ff|0xff    |", 255, 255, 0, nullptr},
    {"%-05d|%.3d|%8.3d", "7    |007|     007", 7, 7, 7, nullptr},
    {"a%qb", "aqb", 0, 0, 0, nullptr},
    {"a%5qb", "a     qb", 0, 0, 0, nullptr},
    {"a%-3lqb", "aqb", 0, 0, 0, nullptr},
    {"end%", "end", 0, 0, 0, nullptr},
    {"%hd|%hu", "-2|65535", -2, 65535, 0, nullptr},
};

std::string Fmt(bool hand, size_t capacity, const char* format, ...) {
  char buffer[2048];
  std::memset(buffer, 'Z', sizeof buffer);
  va_list args;
  va_start(args, format);
  int n = hand ? HandFormatV(buffer, capacity, format, args)
               : FormatV(buffer, capacity, format, args);
  va_end(args);
  if (capacity == 0) return std::string(buffer, 1) == "Z" ? "<untouched>" : "<written>";
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(n));
  return std::string(buffer, static_cast<size_t>(n));
}

class FormatTest : public ::testing::TestWithParam<bool> {};

TEST_P(FormatTest, TableOfCases) {
  for (const FormatCase& c : kFormatCases)
    EXPECT_EQ(c.expected, Fmt(GetParam(), 256, c.format, c.a, c.b, c.c))
        << c.format;
}

TEST_P(FormatTest, Strings) {
  const bool hand = GetParam();
  EXPECT_EQ("DB Name Cards, Creator ID 41424344",
            Fmt(hand, 256, "DB Name %1s, Creator ID %2s", "Cards", "41424344"));
  EXPECT_EQ("[   ab][ab   ]", Fmt(hand, 256, "[%5s][%-5s]", "ab", "ab"));
  EXPECT_EQ("[abc]", Fmt(hand, 256, "[%.3s]", "abcdef"));
  EXPECT_EQ("[]", Fmt(hand, 256, "[%s]", ""));
  EXPECT_EQ("[(null)]", Fmt(hand, 256, "[%s]", static_cast<const char*>(nullptr)));
  EXPECT_EQ("[  a][b  ]", Fmt(hand, 256, "[%3c][%-3c]", 'a', 'b'));
}

TEST_P(FormatTest, BoundedByCapacityAndTerminated) {
  const bool hand = GetParam();
  EXPECT_EQ("Recor", Fmt(hand, 6, "Record ID %u", 12));
  EXPECT_EQ("", Fmt(hand, 1, "Record ID %u", 12));
  EXPECT_EQ("<untouched>", Fmt(hand, 0, "Record ID %u", 12));
}

TEST_P(FormatTest, OutputLimitOf1023) {
  std::string big(1500, 'x');
  std::string out = Fmt(GetParam(), 2048, "%s", big.c_str());
  EXPECT_EQ(std::string(kFormatLimit, 'x'), out);
  out = Fmt(GetParam(), 2048, "%s%s", big.c_str(), "tail");
  EXPECT_EQ(kFormatLimit, out.size());
}

INSTANTIATE_TEST_SUITE_P(SystemAndHand, FormatTest, ::testing::Values(false, true));

TEST(Format, ToStringAndVariadicForms) {
  EXPECT_EQ("Record Index 3", FormatToString("Record Index %u", 3u));
  char buffer[8];
  EXPECT_EQ(7, Format(buffer, sizeof buffer, "%s", "abcdefghij"));
  EXPECT_STREQ("abcdefg", buffer);
}

// ---- multibyte rules -----------------------------------------------------

class CodePageScope {
 public:
  explicit CodePageScope(const char* cp) {
    had_ = Env::Default()->GetVariable("HOTSYNC_ACP", &old_);
    (void)Env::Default()->SetVariable("HOTSYNC_ACP", cp);
    RereadActiveCodePage();
  }
  ~CodePageScope() {
    (void)Env::Default()->SetVariable("HOTSYNC_ACP", had_ ? old_ : "");
    RereadActiveCodePage();
  }

 private:
  bool had_ = false;
  std::string old_;
};

bool Is932() { return ActiveCodePage() == 932; }

// Windows takes its ANSI code page from the system, so the double-byte
// cases run where the code page is 932 (natively: HOTSYNC_ACP=932).
TEST(Multibyte, SingleByteCodePage) {
  CodePageScope scope("1252");
  if (ActiveCodePage() != 1252) GTEST_SKIP() << "ANSI code page " << ActiveCodePage();
  EXPECT_FALSE(IsLeadByte(0x81));
  char text[] = "abc\xe9Z";
  EXPECT_EQ(text + 1, CharNext(text));
  EXPECT_EQ(text + 5, CharNext(text + 5));
  ToUpper(text);
  EXPECT_STREQ("ABC\xe9Z", text);
  ToLower(text);
  EXPECT_STREQ("abc\xe9z", text);
  Reverse(text);
  EXPECT_STREQ("z\xe9" "cba", text);
  EXPECT_EQ(3u, FitBytes("abcdef", 3));
  EXPECT_EQ(0, CompareNoCase("Cards.DAT", "cards.dat"));
  EXPECT_LT(Compare("Cards", "cards"), 0);
  EXPECT_GT(Compare("b", "a"), 0);
  EXPECT_EQ(2, FindText("a.dat", "dat"));
  EXPECT_EQ(-1, FindText("a.dat", "kkt"));
  EXPECT_EQ(1, FindChar("a.b.c", '.'));
  EXPECT_EQ(3, FindLastChar("a.b.c", '.'));
  EXPECT_EQ(-1, FindChar("abc", '.'));
}

// The code page is read once: a change of HOTSYNC_ACP inside the process
// (natively; Windows' never changes) takes effect only when read again.
TEST(Multibyte, ActiveCodePageIsReadOnce) {
  const uint32_t before = ActiveCodePage();
  std::string old;
  const bool had = Env::Default()->GetVariable("HOTSYNC_ACP", &old);
  const char* other = before == 932 ? "1252" : "932";
  ASSERT_EQ(0, Env::Default()->SetVariable("HOTSYNC_ACP", other));
  EXPECT_EQ(before, ActiveCodePage());
  EXPECT_EQ(before == 932, IsLeadByte(0x82));
  RereadActiveCodePage();
  const uint32_t after = ActiveCodePage();
  (void)Env::Default()->SetVariable("HOTSYNC_ACP", had ? old : "");
  RereadActiveCodePage();
  EXPECT_EQ(before, ActiveCodePage());
  if (kWindowsCalls) {
    EXPECT_EQ(before, after);
  } else {
    EXPECT_EQ(std::to_string(after), other);
  }
}

TEST(Multibyte, DoubleByteCodePage932) {
  CodePageScope scope("932");
  if (!Is932()) GTEST_SKIP() << "ANSI code page " << ActiveCodePage();
  // "\x83\x5c" is katakana SO: its second byte is a backslash, and "\x82\x61"
  // is a full-width A whose second byte is an ASCII 'a'.
  EXPECT_TRUE(IsLeadByte(0x83));
  EXPECT_FALSE(IsLeadByte('a'));
  const char text[] = "a\x83\x5c" "b";
  EXPECT_EQ(text + 1, CharNext(text));
  EXPECT_EQ(text + 3, CharNext(text + 1));
  const char dangling[] = "\x83";
  EXPECT_EQ(dangling + 1, CharNext(dangling));
  EXPECT_EQ(1u, FitBytes(text, 2));
  EXPECT_EQ(3u, FitBytes(text, 3));
  EXPECT_EQ(-1, FindChar(text, '\\'));
  EXPECT_EQ(1, FindChar(text, 0x835c));
  EXPECT_EQ(-1, FindLastChar("\x83\x5c", '\\'));
  EXPECT_EQ(-1, FindText("\x83\x5c", "\\"));
  char mixed[] = "x\x82\x61y";
  ToUpper(mixed);
  EXPECT_STREQ("X\x82\x61Y", mixed);
  ToLower(mixed);
  EXPECT_STREQ("x\x82\x61y", mixed);
  Reverse(mixed);
  EXPECT_STREQ("y\x82\x61x", mixed);
  EXPECT_NE(0, CompareNoCase("\x82\x61", "\x82\x41"));
}

// ---- code pages ------------------------------------------------------------

// The same bytes on both builds: iconv natively, MultiByteToWideChar and
// WideCharToMultiByte on Windows.
TEST(CodePages, NineWindowsCodePagesAndBack) {
  const struct {
    uint32_t cp;
    const char* ansi;
    const char* utf8;
  } kCases[] = {
      {1250, "\x8a\xe8\xf8", "\xc5\xa0\xc4\x8d\xc5\x99"},        // Š č ř
      {1251, "\xc0\xe1\xe2", "\xd0\x90\xd0\xb1\xd0\xb2"},        // А б в
      {1252, "\x80\xe9\xfc", "\xe2\x82\xac\xc3\xa9\xc3\xbc"},    // € é ü
      {1253, "\xc1\xe2\xe3", "\xce\x91\xce\xb2\xce\xb3"},        // Α β γ
      {1254, "\xd0\xfe\xdd", "\xc4\x9e\xc5\x9f\xc4\xb0"},        // Ğ ş İ
      {1255, "\xe0\xe1\xfa", "\xd7\x90\xd7\x91\xd7\xaa"},        // א ב ת
      {1256, "\xc7\xc8\xe1", "\xd8\xa7\xd8\xa8\xd9\x84"},        // ا ب ل
      {1257, "\xc0\xe8\xfe", "\xc4\x84\xc4\x8d\xc5\xbe"},        // Ą č ž
      {1258, "\xc3\xe3\xd0", "\xc4\x82\xc4\x83\xc4\x90"},        // Ă ă Đ
      {932, "\x82\xa0\x83\x5c", "\xe3\x81\x82\xe3\x82\xbd"},     // あ ソ
  };
  for (const auto& c : kCases) {
    std::string utf8, ansi;
    std::string in = std::string("Ab ") + c.ansi;
    ASSERT_TRUE(ConvertToUtf8(c.cp, in, &utf8)) << c.cp;
    EXPECT_EQ(std::string("Ab ") + c.utf8, utf8) << c.cp;
    ASSERT_TRUE(ConvertFromUtf8(c.cp, utf8, &ansi)) << c.cp;
    EXPECT_EQ(in, ansi) << c.cp;
  }
}

// A text the code page cannot hold converts all the same, as the Windows
// calls do without strict flags, and says that something was replaced.
TEST(CodePages, UnmappableAndInvalidInputAreReplaced) {
  const struct {
    uint32_t cp;
    bool from_utf8;
    std::string in;
    std::string out;
  } kCases[] = {
      // Cyrillic has no place in 1252, the euro sign none in 1251, Japanese
      // none in 1250.
      {1252, true, "a\xd0\x90", "a?"},
      {1251, true, "\xc3\xa9", "?"},
      {1250, true, "\xe3\x81\x82", "?"},
      // Broken UTF-8; a character beyond the BMP is two UTF-16 units.
      {1252, true, "\xc3", "?"},
      {1252, true, "\xf0\x9f\x98\x80", "??"},
      {kCodePageUtf8, false, "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
      // A lone lead byte of 932, at the end and before a terminator.
      {932, false, "\x82", "\xe3\x83\xbb"},
      {932, false, std::string("\x82\0", 2), std::string("\xe3\x83\xbb\0", 4)},
      // A byte 1253 leaves undefined above 0x9F.
      {1253, false, "\xaa", "\xef\xa3\xb9"},
  };
  for (const auto& c : kCases) {
    std::string out = "kept";
    bool replaced = false;
    ASSERT_TRUE(c.from_utf8 ? ConvertFromUtf8(c.cp, c.in, &out, &replaced)
                            : ConvertToUtf8(c.cp, c.in, &out, &replaced))
        << c.cp << " " << c.in;
    EXPECT_EQ(c.out, out) << c.cp;
    EXPECT_TRUE(replaced) << c.cp;
  }
  std::string out = "kept";
  bool replaced = true;
  // The C1 controls that 1252 leaves undefined are kept, not replaced.
  ASSERT_TRUE(ConvertToUtf8(1252, "caf\x81", &out, &replaced));
  EXPECT_EQ("caf\xc2\x81", out);
  EXPECT_FALSE(replaced);
  ASSERT_TRUE(ConvertFromUtf8(1252, out, &out, &replaced));
  EXPECT_EQ("caf\x81", out);
  EXPECT_FALSE(replaced);
  out = "kept";
  EXPECT_FALSE(ConvertToUtf8(12345, "abc", &out));
  EXPECT_FALSE(ConvertFromUtf8(1249, "abc", &out));
  EXPECT_EQ("kept", out);
  ASSERT_TRUE(ConvertToUtf8(kCodePageUtf8, "\xc3\xa9", &out));
  EXPECT_EQ("\xc3\xa9", out);
  ASSERT_TRUE(ConvertFromUtf8(1252, "", &out, &replaced));
  EXPECT_EQ("", out);
  EXPECT_FALSE(replaced);
}

// Plain ASCII converts to itself everywhere; one other character anywhere
// in a long text, at the start, inside or in the tail, is still converted.
TEST(CodePages, OneCharacterAnywhereInALongAsciiText) {
  const std::string ascii = "front text of card 12345, and more";
  for (size_t at = 0; at <= ascii.size(); ++at) {
    const std::string head = ascii.substr(0, at), tail = ascii.substr(at);
    std::string out;
    bool replaced = false;
    ASSERT_TRUE(ConvertFromUtf8(1252, head + "\xc3\xa9" + tail, &out, &replaced));
    EXPECT_EQ(head + "\xe9" + tail, out) << at;
    EXPECT_FALSE(replaced) << at;
    ASSERT_TRUE(ConvertToUtf8(1252, out, &out, &replaced));
    EXPECT_EQ(head + "\xc3\xa9" + tail, out) << at;
    ASSERT_TRUE(ConvertFromUtf8(1251, out, &out, &replaced));
    EXPECT_EQ(head + "?" + tail, out) << at;
    EXPECT_TRUE(replaced) << at;
    ASSERT_TRUE(ConvertToUtf8(kCodePageUtf8, head + "\xff" + tail, &out, &replaced));
    EXPECT_EQ(head + "\xef\xbf\xbd" + tail, out) << at;
    EXPECT_TRUE(replaced) << at;
    ASSERT_TRUE(ConvertToUtf8(932, head + "\x82\xa0" + tail, &out, &replaced));
    EXPECT_EQ(head + "\xe3\x81\x82" + tail, out) << at;
  }
  for (uint32_t cp : {1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u,
                      1258u, 932u, kCodePageUtf8}) {
    const std::string with_nul = ascii + std::string("\0", 1) + ascii;
    std::string out;
    bool replaced = true;
    ASSERT_TRUE(ConvertToUtf8(cp, with_nul, &out, &replaced)) << cp;
    EXPECT_EQ(with_nul, out) << cp;
    EXPECT_FALSE(replaced) << cp;
    replaced = true;
    ASSERT_TRUE(ConvertFromUtf8(cp, with_nul, &out, &replaced)) << cp;
    EXPECT_EQ(with_nul, out) << cp;
    EXPECT_FALSE(replaced) << cp;
  }
}

// ---- the reference tables --------------------------------------------------
//
// platform/testdata/code_pages holds what the Windows build's calls give
// under Wine for every byte, every double-byte sequence and every character
// of the BMP (make_code_page_tables wrote them); both builds must give the
// same.

std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const std::string& bytes) {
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
  } else {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

struct TableLine {
  std::string kind, in, out;
  bool replaced = false;
};

std::vector<TableLine> ReadTable(const std::string& name) {
  const char* root = std::getenv("VV_SOURCE_DIR");
  std::ifstream file(std::string(root != nullptr ? root : ".") +
                     "/platform/testdata/code_pages/" + name);
  std::vector<TableLine> lines;
  std::string text;
  while (std::getline(file, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    TableLine line;
    std::string flag;
    fields >> line.kind >> line.in >> line.out >> flag;
    line.replaced = flag == "r";
    lines.push_back(line);
  }
  return lines;
}

// Characters the code page lacks that the native build still reads as
// the letter and combining mark that earlier native builds composed them
// from (1255, 1258): two or more bytes of the code page that convert back
// to one or more characters followed by a combining mark.
bool IsComposedReading(uint32_t cp, const std::string& bytes) {
  if (bytes.size() < 2 || (cp != 1255 && cp != 1258)) return false;
  std::string mark;
  bool replaced = true;
  if (!ConvertToUtf8(cp, bytes.substr(bytes.size() - 1), &mark, &replaced) ||
      replaced || mark.size() != 2)
    return false;
  const uint32_t c = ((mark[0] & 0x1F) << 6) | (mark[1] & 0x3F);
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x591 && c <= 0x5C7);
}

class CodePageTableTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CodePageTableTest, EveryEntryAsTheWindowsCalls) {
  const uint32_t cp = GetParam();
  const std::vector<TableLine> lines =
      ReadTable("code_page_" + std::to_string(cp) + ".txt");
  ASSERT_GT(lines.size(), 256u) << "no table for code page " << cp;
  std::string default_char;
  std::vector<std::string> from(0x10000);
  std::vector<bool> listed(0x10000, false);
  std::vector<bool> from_replaced(0x10000, false);
  size_t to_lines = 0, leads = 0, composed = 0;
  for (const TableLine& line : lines) {
    if (line.kind == "default") {
      default_char = FromHex(line.in);
    } else if (line.kind == "lead") {
      ++leads;
      EXPECT_TRUE(IsLeadByteIn(cp, static_cast<uint8_t>(FromHex(line.in)[0])))
          << line.in;
    } else if (line.kind == "to") {
      ++to_lines;
      std::string out;
      bool replaced = !line.replaced;
      ASSERT_TRUE(ConvertToUtf8(cp, FromHex(line.in), &out, &replaced));
      EXPECT_EQ(line.out, ToHex(out)) << cp << " to " << line.in;
      EXPECT_EQ(line.replaced, replaced) << cp << " to " << line.in;
    } else if (line.kind == "from") {
      const size_t c = std::stoul(line.in, nullptr, 16);
      from[c] = FromHex(line.out);
      listed[c] = true;
      from_replaced[c] = line.replaced;
    } else if (line.kind == "utf8") {
      std::string out;
      bool replaced = !line.replaced;
      ASSERT_TRUE(ConvertFromUtf8(cp, FromHex(line.in), &out, &replaced));
      EXPECT_EQ(line.out, ToHex(out)) << cp << " from " << line.in;
      EXPECT_EQ(line.replaced, replaced) << cp << " from " << line.in;
    }
  }
  EXPECT_EQ("?", default_char);
  size_t lead_rules = 0;
  for (int b = 0; b < 256; ++b) lead_rules += IsLeadByteIn(cp, static_cast<uint8_t>(b));
  EXPECT_EQ(lead_rules, leads);
  EXPECT_GE(to_lines, 256u + 256u * leads);
  for (uint32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string out;
    bool replaced = false;
    ASSERT_TRUE(ConvertFromUtf8(cp, Utf8Of(c), &out, &replaced));
    if (listed[c]) {
      EXPECT_EQ(ToHex(from[c]), ToHex(out)) << cp << " from U+" << std::hex << c;
      EXPECT_EQ(from_replaced[c], replaced) << cp << " from U+" << std::hex << c;
    } else if (out != default_char && IsComposedReading(cp, out)) {
      ++composed;
    } else {
      EXPECT_EQ(ToHex(default_char), ToHex(out)) << cp << " from U+" << std::hex << c;
      EXPECT_TRUE(replaced) << cp << " from U+" << std::hex << c;
    }
  }
  // The Windows calls know no composed reading; natively it covers the
  // letters with marks that iconv composed (Vietnamese, pointed Hebrew).
  if (kWindowsCalls) {
    EXPECT_EQ(0u, composed);
  }
  if (!kWindowsCalls && cp == 1258) {
    EXPECT_GT(composed, 50u);
  }
}

INSTANTIATE_TEST_SUITE_P(NineCodePages, CodePageTableTest,
                         ::testing::Values(1250u, 1251u, 1252u, 1253u, 1254u,
                                           1255u, 1256u, 1257u, 1258u, 932u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "cp" + std::to_string(info.param);
                         });

// Earlier native builds wrote a letter and a combining mark of 1258 or 1255
// composed into .dat files; the native build still reads them as the two.
// The Windows build never wrote such text and gives the default character.
TEST(CodePages, ComposedTextOfEarlierNativeBuildsReadsBack) {
  const struct {
    uint32_t cp;
    const char* composed;
    const char* apart;
  } kCases[] = {
      {1258, "\xe1\xba\xa1", "a\xf2"},  // a with dot below
      {1258, "\xc3\x83", "A\xde"},      // A with tilde
      {1255, "\xef\xac\xaa", "\xf9\xd1"},  // shin with shin dot
  };
  for (const auto& c : kCases) {
    std::string out;
    bool replaced = false;
    ASSERT_TRUE(ConvertFromUtf8(c.cp, c.composed, &out, &replaced));
    EXPECT_EQ(kWindowsCalls ? std::string("?") : std::string(c.apart), out)
        << c.cp;
    EXPECT_EQ(kWindowsCalls, replaced) << c.cp;
    // Written again, the text stays apart, as on Windows.
    ASSERT_TRUE(ConvertToUtf8(c.cp, c.apart, &out, &replaced));
    EXPECT_NE(c.composed, out) << c.cp;
  }
}

TEST(CodePages, BrokenUtf8DecodesAsTheWindowsCalls) {
  const std::vector<TableLine> lines = ReadTable("utf8_decoding.txt");
  ASSERT_GT(lines.size(), 1000u);
  for (const TableLine& line : lines) {
    std::string out;
    bool replaced = !line.replaced;
    ASSERT_TRUE(ConvertToUtf8(kCodePageUtf8, FromHex(line.in), &out, &replaced));
    EXPECT_EQ(line.out, ToHex(out)) << line.in;
    EXPECT_EQ(line.replaced, replaced) << line.in;
  }
}

}  // namespace
}  // namespace platform

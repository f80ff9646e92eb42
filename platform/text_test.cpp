#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/env.h"
#include "platform/hand_format.h"

namespace platform {
namespace {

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
  }
  ~CodePageScope() { (void)Env::Default()->SetVariable("HOTSYNC_ACP", had_ ? old_ : ""); }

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

TEST(CodePages, UnmappableAndInvalidInputFail) {
  std::string out = "kept";
  // Cyrillic has no place in 1252, the euro sign none in 1251.
  EXPECT_FALSE(ConvertFromUtf8(1252, "\xd0\x90", &out));
  EXPECT_FALSE(ConvertFromUtf8(1251, "\xc3\xa9", &out));
  // Japanese has no place in 1250.
  EXPECT_FALSE(ConvertFromUtf8(1250, "\xe3\x81\x82", &out));
  // Broken UTF-8 and a lone lead byte of 932.
  EXPECT_FALSE(ConvertFromUtf8(1252, "\xc3", &out));
  EXPECT_FALSE(ConvertToUtf8(kCodePageUtf8, "\xff\xfe", &out));
  EXPECT_FALSE(ConvertToUtf8(932, "\x82", &out));
  EXPECT_FALSE(ConvertToUtf8(12345, "abc", &out));
  EXPECT_EQ("kept", out);
  ASSERT_TRUE(ConvertToUtf8(kCodePageUtf8, "\xc3\xa9", &out));
  EXPECT_EQ("\xc3\xa9", out);
  ASSERT_TRUE(ConvertFromUtf8(1252, "", &out));
  EXPECT_EQ("", out);
}

}  // namespace
}  // namespace platform

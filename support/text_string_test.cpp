/*
 * Pins down the behaviour of CTextString by building strings, calling one group of operations and
 * comparing text, length and block size with literal values. Capacities are checked to the byte,
 * so a change to the minimum block, the assignment slack or the growth slack shows up here even
 * when the texts still come out right. Several checks run one after another on the same object, so
 * their order within a test matters; between tests no object is shared. The resource tests need
 * string resources to be present, and the double-byte test runs only under one code page.
 */
#include "support/text_string.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/result_codes.h"

namespace {

// Turns a variable argument list into the va_list that FormatEstimate takes, so the table of cases
// can pass real arguments inline.
int32_t Estimate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = CTextString::FormatEstimate(format, args);
  va_end(args);
  return n;
}

// The starting capacity depends on the constructor: 256 at once by default, none for an empty or
// null text, length plus 256 for a text, and the requested size raised to at least 256 for a
// number.
TEST(TextString, ConstructionBlocks) {
  CTextString fresh;
  EXPECT_TRUE(fresh.HasBlock());
  EXPECT_EQ(256, fresh.capacity());
  EXPECT_TRUE(fresh.IsEmpty());
  EXPECT_STREQ("", fresh.text());

  CTextString from_empty("");
  EXPECT_FALSE(from_empty.HasBlock());
  EXPECT_EQ(0, from_empty.capacity());
  EXPECT_TRUE(from_empty.IsEmpty());
  EXPECT_EQ(0, from_empty.Length());

  CTextString from_null(static_cast<const char*>(nullptr));
  EXPECT_FALSE(from_null.HasBlock());

  CTextString two("ab");
  EXPECT_EQ(258, two.capacity());  // 2 + 256 slack

  CTextString sized(10);
  EXPECT_EQ(256, sized.capacity());  // never below 256
  CTextString big(1000);
  EXPECT_EQ(1000, big.capacity());

  CTextString copy(two);
  EXPECT_STREQ("ab", copy.text());
  EXPECT_NE(two.text(), copy.text());
}

TEST(TextString, GrowthAmounts) {
  CTextString s;
  s.Assign(std::string(300, 'a').c_str());
  EXPECT_EQ(620, s.capacity());  // Reserve(300 + 256) grows to it + 64
  EXPECT_EQ(300, s.Length());

  CTextString xy("xy");
  ASSERT_EQ(rc::kOk, xy.Append("abc"));
  EXPECT_STREQ("xyabc", xy.text());
  EXPECT_EQ(258, xy.capacity());  // no growth

  CTextString wide(std::string(250, 'w').c_str());  // 506
  ASSERT_EQ(506, wide.capacity());
  ASSERT_EQ(rc::kOk, wide.Append(std::string(300, 'v').c_str()));
  // Append asks for both lengths plus 2, here 552 bytes. That exceeds the 506 held, so the block
  // grows to 552 + 64 = 616.
  EXPECT_EQ(250 + 300 + 2 + 64, wide.capacity());
  EXPECT_EQ(550, wide.Length());

  CTextString joined;
  ASSERT_EQ(rc::kOk, joined.Concat(std::string(200, 'a').c_str(),
                                   std::string(100, 'b').c_str()));
  // Concat also asks for both lengths plus 2: 302 does not fit the initial 256 bytes, which gives
  // 366.
  EXPECT_EQ(302 + 64, joined.capacity());
  EXPECT_EQ(300, joined.Length());
  EXPECT_EQ('b', joined.CharAt(299));

  // Bytes past the terminator of a grown block read as 0.
  CTextString zero("z");
  // The block starts at 1 + 256 = 257 bytes, so byte 1999 lies in the part added by growth, which
  // has to be zero-filled.
  char* buffer = zero.GetBuffer(2000);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(2064, zero.capacity());
  EXPECT_EQ(0, buffer[1999]);
}

TEST(TextString, ReserveRefusesImpossibleSizesAndKeepsText) {
  CTextString s("keep");
  // Adding the 64 bytes of growth slack to INT32_MAX would overflow int32_t, so this size has to
  // be refused before the sum is used. The old block of 4 + 256 bytes survives with its text.
  EXPECT_EQ(rc::kTextNoMemory, s.Reserve(INT32_MAX));
  EXPECT_STREQ("keep", s.text());
  EXPECT_EQ(260, s.capacity());
}

TEST(TextString, FormatEstimate) {
  struct Case {
    const char* label;
    int32_t estimate;
    int32_t expected;
  };
  // For numbers the larger of 32 and width plus precision counts: "%40d" gives 40, "%10.25d" gives
  // 35, and "%*d" takes its width of 50 from the argument. A precision caps a text even below its
  // width, so "%5.2s" gives 2. An empty text still counts 1, while an unknown conversion or a lone
  // trailing percent sign adds nothing.
  const Case cases[] = {
      {"%s-%d", Estimate("%s-%d", "abcde", 7), 5 + 1 + 32},
      {"plain", Estimate("plain"), 5},
      {"%%", Estimate("100%%"), 4},
      {"%c", Estimate("%c", 'x'), 2},
      {"%5.2s", Estimate("%5.2s", "abcdef"), 2},
      {"%8s", Estimate("%8s", "abc"), 8},
      {"%s empty", Estimate("%s", ""), 1},
      {"%40d", Estimate("%40d", 1), 40},
      {"%10.25d", Estimate("%10.25d", 1), 35},
      {"%#x", Estimate("%#x", 1u), 2 + 32},
      {"%*d", Estimate("%*d", 50, 1), 50},
      {"%f", Estimate("%f", 1.5), 128},
      {"%lu", Estimate("%lu", 1ul), 32},
      {"%ls", Estimate("%ls", L"wide"), 4},
      {"%q", Estimate("%q"), 0},
      {"trailing %", Estimate("ab%"), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, c.estimate) << c.label;
  }
}

TEST(TextString, FormatOutputAndBlock) {
  CTextString s;
  s.Format("%s-%d", "abcde", 7);
  EXPECT_STREQ("abcde-7", s.text());
  EXPECT_EQ(7 + 64, s.capacity());  // the buffer is released afterwards

  // Output beyond the estimate: the block grows to the exact length.
  CTextString wide("");
  // 1e300 prints as 301 digits, a point and 6 decimals, 308 characters in all. The estimate of 128
  // only leads to the minimum block of 256, so the output cannot fit without a second growth.
  wide.Format("%f", 1e300);
  EXPECT_EQ(308, wide.Length());
  EXPECT_EQ('1', wide.CharAt(0));
  EXPECT_EQ('0', wide.CharAt(307));

  // The format's own arguments may be this very text.
  CTextString twice("abc");
  // Both arguments point into the block that receives the result; writing the output straight over
  // it would change the arguments while they are still being read.
  twice.Format("%s%s", twice.text(), twice.text());
  EXPECT_STREQ("abcabc", twice.text());

  CTextString unchanged("same");
  unchanged.Format(static_cast<const char*>(nullptr));
  EXPECT_STREQ("same", unchanged.text());
}

// Relies on string resources 3379 and 1 being available to the test program and on 59999 being
// absent.
TEST(TextString, FormatFromResource) {
  CTextString s("");
  s.Format(3379u, 5u);
  EXPECT_STREQ("Record ID 5", s.text());
  // An absent format text is still formatted: the string becomes empty.
  s.Format(59999u, 5u);
  EXPECT_TRUE(s.IsEmpty());
  CTextString name("");
  EXPECT_EQ(1, name.LoadFromResource(1));
  EXPECT_STREQ("VavavadEdadure", name.text());
  EXPECT_NE(nullptr, name.ResourceModule());
  // An absent text wipes the string.
  EXPECT_EQ(0, name.LoadFromResource(59999));
  EXPECT_TRUE(name.IsEmpty());
}

// A string whose block can never grow.
class NoGrowthText : public CTextString {
 public:
  using CTextString::CTextString;
  // LoadFromResource reaches this override through the virtual call. Requests within the current
  // capacity still succeed, so the refusal only shows on a string that starts without a block.
  int32_t Reserve(int32_t n) override {
    return capacity() >= n ? rc::kOk : rc::kTextNoMemory;
  }
};

TEST(TextString, ResourceTextThatCannotBeTakenInIsNotLoaded) {
  NoGrowthText s("");
  // Resource 1 does exist, as the test before shows, so the 0 comes from the refused block and not
  // from an absent text.
  EXPECT_EQ(0, s.LoadFromResource(1));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.HasBlock());
}

TEST(TextString, AssignmentOperators) {
  CTextString s("start");
  s = 'q';
  EXPECT_STREQ("q", s.text());
  s = '\0';
  EXPECT_TRUE(s.IsEmpty());
  s = "text";
  // Wiping the block before copying would destroy the source, since both are the same bytes.
  s = s.text();  // its own text: nothing happens
  EXPECT_STREQ("text", s.text());
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(s.HasBlock());  // wiped, not released

  CTextString other("other");
  s = other;
  EXPECT_STREQ("other", s.text());
  s = s;
  EXPECT_STREQ("other", s.text());
  s += '!';
  s += "?";
  s += other;
  EXPECT_STREQ("other!?other", s.text());
  s += static_cast<const char*>(nullptr);
  EXPECT_STREQ("other!?other", s.text());

  // Appending its own text, with growth on the way.
  CTextString self(std::string(200, 's').c_str());
  self += self.text();
  // The first append needs 402 bytes and fits the 456 held. This one needs 802, so the block is
  // resized and may move, which would leave the pointer passed in stale unless the string notices
  // that it owns the text.
  self += self.text();
  EXPECT_EQ(800, self.Length());
  EXPECT_EQ('s', self.CharAt(799));

  // The temporary result lives until the end of the full expression, so its text() stays valid
  // during the comparison.
  EXPECT_STREQ("ab", (CTextString("a") + CTextString("b")).text());
  EXPECT_STREQ("ab", (CTextString("a") + "b").text());
  EXPECT_STREQ("ab", ("a" + CTextString("b")).text());
  EXPECT_STREQ("ab", (CTextString("a") + 'b').text());
  EXPECT_TRUE(CTextString("same") == "same");
  EXPECT_FALSE(CTextString("same") == "Same");
  EXPECT_EQ(0, CTextString("same").CompareNoCase("SAME"));
  EXPECT_LT(CTextString("a").Compare("b"), 0);
  EXPECT_GT(CTextString("b").Compare(CTextString("a")), 0);
}

TEST(TextString, ReleaseAndWipe) {
  CTextString s("text");
  s.Wipe();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(260, s.capacity());
  s.Release();
  EXPECT_FALSE(s.HasBlock());
  EXPECT_EQ(0, s.capacity());
  EXPECT_STREQ("", s.text());
  s.Clear();  // nothing to wipe
  // The object now points at the empty text shared by strings without a block. A write through any
  // of these calls, SetCharAt above all, would show up in those other strings too.
  s.ToUpper();
  s.Reverse();
  s.TrimLeft();
  s.TrimRight();
  s.SetCharAt(0, 'x');
  EXPECT_STREQ("", s.text());
}

TEST(TextString, Search) {
  CTextString s("abcabc");
  EXPECT_EQ(1, s.Find("bc"));
  // An empty search text counts as absent, unlike strstr, which would report a match at the start.
  EXPECT_EQ(-1, s.Find(""));
  EXPECT_EQ(-1, s.Find("zz"));
  EXPECT_EQ(2, s.Find('c'));
  EXPECT_EQ(5, s.FindLast('c'));
  EXPECT_EQ(-1, s.FindLast('z'));
  // The result is the first position in the text that holds a character of the set; the order of
  // the set does not matter, so 'b' at 1 wins over 'c' at 2.
  EXPECT_EQ(1, s.FindAny("xcb"));
  EXPECT_EQ(-1, s.FindAny("xyz"));
  EXPECT_EQ(2, s.Find(CTextString("ca")));
  CTextString empty("");
  EXPECT_EQ(-1, empty.Find("a"));
  EXPECT_EQ(-1, empty.Find('a'));
  EXPECT_EQ(-1, empty.FindLast('a'));
}

TEST(TextString, CharAccess) {
  CTextString s("abc");
  EXPECT_EQ('a', s.CharAt(0));
  EXPECT_EQ('c', s.CharAt(2));
  EXPECT_EQ(0, s.CharAt(3));
  EXPECT_EQ(0, s.CharAt(100));
  EXPECT_EQ(0, s.CharAt(-1));
  s.SetCharAt(1, 'X');
  // Index 3 is the terminator. Overwriting it would leave the text unterminated, so the call must
  // change nothing.
  s.SetCharAt(3, 'Y');
  EXPECT_STREQ("aXc", s.text());
}

TEST(TextString, Pieces) {
  struct Case {
    const char* label;
    // Held by value, so the text is still alive when the loop reads it after the table has been
    // built.
    CTextString got;
    const char* expected;
  };
  CTextString abc("abc");
  const Case cases[] = {
      {"Prefix(0)", abc.Prefix(0), ""},
      {"Prefix(2)", abc.Prefix(2), "ab"},
      {"Prefix(9)", abc.Prefix(9), "abc"},
      {"Suffix(0)", abc.Suffix(0), ""},
      {"Suffix(-3)", abc.Suffix(-3), ""},
      {"Suffix(2)", abc.Suffix(2), "bc"},
      {"Suffix(10)", abc.Suffix(10), "abc"},
      {"Substring(1,-1)", abc.Substring(1, -1), "bc"},
      {"Substring(1,1)", abc.Substring(1, 1), "b"},
      {"Substring(3,1)", abc.Substring(3, 1), ""},
      {"Substring(0,10)", abc.Substring(0, 10), "abc"},
      {"SpanIn", CTextString("aabxa").SpanIn("ab"), "aab"},
      {"SpanNotIn", CTextString("hello world").SpanNotIn(" o"), "hell"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.expected, c.got.text()) << c.label;
  }
}

TEST(TextString, SplitFirstWord) {
  struct Case {
    const char* text;
    const char* kept;
    const char* rest;
  };
  // In "one \t two three" the cut falls at byte 3 and the whole run of space, tab and space is
  // dropped from the rest. Only the first run splits, so "two three" keeps its inner space.
  const Case cases[] = {
      {"one  two", "one", "two"},
      {"one \t two three", "one", "two three"},
      {"word", "word", ""},
      {" lead", " lead", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTextString s(c.text);
    CTextString rest = s.SplitFirstWord();
    EXPECT_STREQ(c.kept, s.text());
    EXPECT_STREQ(c.rest, rest.text());
  }
}

TEST(TextString, Trimming) {
  struct Case {
    const char* label;
    const char* text;
    // A lambda without captures converts to this plain function pointer, which lets one table
    // cover the different TrimLeft and TrimRight overloads.
    void (*trim)(CTextString*);
    const char* expected;
  };
  const Case cases[] = {
      {"right", "ab \t\r\n", [](CTextString* s) { s->TrimRight(); }, "ab"},
      {"right ch", "abxx", [](CTextString* s) { s->TrimRight('x'); }, "ab"},
      {"right set", "ab.,;", [](CTextString* s) { s->TrimRight(".;,"); }, "ab"},
      {"right keeps inner", "a b ", [](CTextString* s) { s->TrimRight(); },
       "a b"},
      {"left", " \v\fab ", [](CTextString* s) { s->TrimLeft(); }, "ab "},
      {"left ch", "--ab", [](CTextString* s) { s->TrimLeft('-'); }, "ab"},
      {"left set", "-+-ab", [](CTextString* s) { s->TrimLeft("+-"); }, "ab"},
      {"left empty set", "  ab", [](CTextString* s) { s->TrimLeft(""); },
       "  ab"},
      {"all white", "   ", [](CTextString* s) { s->TrimRight(); }, ""},
  };
  for (const Case& c : cases) {
    CTextString s(c.text);
    c.trim(&s);
    EXPECT_STREQ(c.expected, s.text()) << c.label;
  }
}

TEST(TextString, CaseAndReverse) {
  CTextString s("Hello, World");
  s.ToUpper();
  EXPECT_STREQ("HELLO, WORLD", s.text());
  s.ToLower();
  EXPECT_STREQ("hello, world", s.text());
  s.Reverse();
  EXPECT_STREQ("dlrow ,olleh", s.text());
}

TEST(TextString, BufferOperations) {
  CTextString s("");
  EXPECT_EQ(nullptr, s.GetBuffer(0));  // nothing to write into
  char* buffer = s.GetBuffer(10);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(256, s.capacity());
  std::strcpy(buffer, "hello");
  // The caller wrote straight into the block, so the length is found from the terminator; the
  // block then shrinks from 256 to 69 bytes.
  s.ReleaseBuffer(-1);
  EXPECT_EQ(5 + 64, s.capacity());
  EXPECT_STREQ("hello", s.text());
  s.ReleaseBuffer(3);
  EXPECT_STREQ("hel", s.text());
  s.ReleaseBuffer(10);
  EXPECT_STREQ("hel", s.text());

  // A caller that fills the whole block leaves no terminator: the release
  // puts one inside the block.
  CTextString full("");
  buffer = full.GetBuffer(256);
  ASSERT_NE(nullptr, buffer);
  ASSERT_EQ(256, full.capacity());
  std::memset(buffer, 'f', 256);
  // All 256 bytes were filled, so the last 'f' gives way to the terminator and 255 characters
  // remain.
  full.ReleaseBuffer(-1);
  EXPECT_EQ(255, full.Length());
}

TEST(TextString, SetLengthKeepsRoomForTheTerminator) {
  CTextString s("abc");  // 259
  ASSERT_EQ(259, s.capacity());
  // 259 characters need 260 bytes, one more than the block holds, so it grows to 324. The text is
  // shorter than the requested length and stays as it is.
  s.SetLength(259);  // reserve only, with a byte for the terminator
  EXPECT_EQ(260 + 64, s.capacity());
  EXPECT_STREQ("abc", s.text());
  s.SetLength(2);
  EXPECT_STREQ("ab", s.text());
  EXPECT_EQ(2 + 64, s.capacity());
  // A negative length changes neither text nor block.
  s.SetLength(-1);
  EXPECT_EQ(66, s.capacity());

  CTextString empty("");
  char* text = empty.SetLength(300);
  ASSERT_NE(nullptr, text);
  EXPECT_GE(empty.capacity(), 301);
  EXPECT_EQ(0, text[0]);
  text[300] = 0;  // room for 300 characters and the terminator
}

// The rules that matter with a double-byte code page; run natively with
// HOTSYNC_ACP=932.
TEST(TextString, DoubleByteCharactersStayWhole) {
  if (platform::ActiveCodePage() != 932) {
    GTEST_SKIP() << "needs code page 932";
  }
  // "a" + two double-byte characters (the second has trail byte 0x5C).
  const char text[] = "a\x82\xA0\x95\x5C";
  CTextString s(text);
  EXPECT_EQ(5, s.Length());
  EXPECT_EQ('\x95', s.CharAt(2));  // character 2 starts at byte 3
  EXPECT_EQ(0, s.CharAt(3));
  // Four bytes would end between the lead and trail byte of the last character, so the cut moves
  // back to byte 3.
  EXPECT_STREQ("a\x82\xA0", s.Prefix(4).text());
  EXPECT_STREQ("a", s.Prefix(2).text());
  EXPECT_STREQ("\x82\xA0", s.Substring(1, 3).text());
  CTextString r(text);
  r.Reverse();
  // Whole characters change places while the two bytes inside a character keep their order. The
  // expected literal is split before "a" because the hex escape would otherwise take that letter
  // in as a digit.
  EXPECT_STREQ("\x95\x5C\x82\xA0" "a", r.text());
  // A trail byte that looks like a backslash is not one.
  EXPECT_EQ(-1, s.FindAny("\\"));
}

}  // namespace

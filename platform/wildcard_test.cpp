/*
 * Runs a table of pattern and name pairs through WildcardMatch, covering case, empty strings, a
 * name without a dot and repeated stars.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Wildcard, WholeNamesWithoutRegardToCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } kCases[] = {
      {"*.dat", "cards.dat", true},    {"*.dat", "CARDS.DAT", true},
      {"*.dat", "cards.data", false},  {"*.dat", "cards.dat.bak", false},
      {"*.DAT", "x.dat", true},        {"c?rds.*", "cards.kkt", true},
      {"c?rds.*", "crds.kkt", false},  {"*", "anything", true},
      {"*.*", "no_dot", true},         {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},      {"", "", true},
      {"", "x", false},                {"**", "x", true},
  };
  // The streamed pair names the failing row, since EXPECT_EQ carries on after a failure.
  for (const auto& c : kCases)
    EXPECT_EQ(c.match, WildcardMatch(c.pattern, c.name))
        << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace platform

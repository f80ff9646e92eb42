/*
 * Decides whether a whole name fits a pattern: "*.*" is accepted at once, and anything else goes
 * through a case-folding scan without recursion.
 */
#include "platform/wildcard.h"

namespace platform {

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool Match(const char* p, const char* n) {
  // Iterative with one backtrack point: the last '*' seen.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n != 0) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p != 0 && Fold(*p) == Fold(*n))) {
      ++p;
      ++n;
    } else if (star != nullptr) {
      // The last star swallows one more character and the rest is tried again.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return Match(pattern.c_str(), name.c_str());
}

}  // namespace platform

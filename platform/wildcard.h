// Wildcard matching of whole file names as Windows reads a search pattern:
// '*' any run of characters, '?' one character, letters without regard to
// case, "*.*" every name.
#ifndef PLATFORM_WILDCARD_H_
#define PLATFORM_WILDCARD_H_

#include <string>

namespace platform {

bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace platform

#endif  // PLATFORM_WILDCARD_H_

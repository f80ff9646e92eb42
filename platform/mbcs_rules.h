// The ANSI code page's multibyte rules written out by hand: lead bytes of
// the double-byte code pages and ASCII-only case mapping, as the C
// runtime's _mbs functions apply them. The native build uses them; the
// Windows build asks the system.
#ifndef PLATFORM_MBCS_RULES_H_
#define PLATFORM_MBCS_RULES_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// True when b starts a double-byte character in code page cp (932, 936,
// 949, 950; never in the single-byte code pages).
bool IsLeadByteIn(uint32_t cp, uint8_t b);

}  // namespace platform

#endif  // PLATFORM_MBCS_RULES_H_

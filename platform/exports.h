// Linkage of the functions that cross a library boundary: the conduit's
// exports and the entries of the stand-in libraries. All of them use the C
// calling convention (the caller removes the arguments) and undecorated
// names.
#ifndef PLATFORM_EXPORTS_H_
#define PLATFORM_EXPORTS_H_

#if defined(_WIN32)
#define VV_CDECL __cdecl
#define VV_EXPORT __declspec(dllexport)
#define VV_IMPORT __declspec(dllimport)
#else
#define VV_CDECL
#define VV_EXPORT __attribute__((visibility("default")))
#define VV_IMPORT
#endif

#endif  // PLATFORM_EXPORTS_H_

// The four libraries of the HotSync Manager installation that setupkit
// calls: the conduit registry (CONDMGR), the install aide (INSTAIDE), the
// user data (UserData) and the HotSync Manager control (HSAPI). They are
// known by ordinal; the names here are ours. On Windows setupkit imports
// them by ordinal (each library's .def file fixes the ordinals, NONAME).
//
// All texts are NUL-terminated ANSI. A "buffer, size" pair is a caller's
// buffer and its size in bytes: the call stores a terminated text of at
// most *size bytes and sets *size to the bytes stored, terminator included;
// when the text does not fit it stores "" and the needed size and fails.
#ifndef INSTALLER_HOTSYNC_API_H_
#define INSTALLER_HOTSYNC_API_H_

#include <cstdint>

#include "platform/exports.h"

extern "C" {

// ---- CONDMGR: the conduit registry -------------------------------------
// 0 = done unless noted; every call but CondCreate fails for a creator ID
// that has no registration.
int32_t VV_CDECL CondSetLibrary(const char* creator_id,
                                const char* library);              // 46
int32_t VV_CDECL CondGetLibrary(const char* creator_id, char* buffer,
                                int32_t* size);                    // 47
int32_t VV_CDECL CondSetDirectory(const char* creator_id,
                                  const char* directory);          // 48
int32_t VV_CDECL CondSetUserName(const char* creator_id,
                                 const char* user_name);           // 52
int32_t VV_CDECL CondSetTitle(const char* creator_id,
                              const char* title);                  // 54
// 0 whenever a conduit is registered for the creator ID.
int32_t VV_CDECL CondGetTitle(const char* creator_id, char* buffer,
                              int32_t* size);                      // 55
int32_t VV_CDECL CondSetInformation(const char* creator_id,
                                    const char* information);      // 56
int32_t VV_CDECL CondGetInformation(const char* creator_id, char* buffer,
                                    int32_t* size);                // 57
// 1 = removed.
int32_t VV_CDECL CondRemove(const char* creator_id);               // 65
int32_t VV_CDECL CondCreate(const char* creator_id, int32_t kind); // 67
// The HotSync Manager program's full path.
int32_t VV_CDECL CondGetManagerPath(char* buffer, int32_t* size);  // 90
int32_t VV_CDECL CondSetValue(const char* creator_id, const char* name,
                              const char* value);                  // 112

// ---- INSTAIDE: the install aide ----------------------------------------
int32_t VV_CDECL AideUserCount(void);                              // 101
int32_t VV_CDECL AideUserName(int32_t index, char* buffer,
                              int32_t* size);                      // 102
// Queues a file for installation on the user's handheld; 0 = queued.
int32_t VV_CDECL AideQueueFile(const char* user_name,
                               const char* path);                  // 103

// ---- UserData: the HotSync users' data ---------------------------------
int32_t VV_CDECL UserGetId(int32_t index, uint32_t* user_id);      // 102
// Negative = failure. A user's directory is the root immediately
// followed by the user's directory.
int32_t VV_CDECL UserGetUserDirectory(uint32_t user_id, char* buffer,
                                      int32_t* size);              // 104
int32_t VV_CDECL UserGetRootDirectory(char* buffer, int32_t* size); // 105

// ---- HSAPI: HotSync Manager control ------------------------------------
// 0 when a HotSync Manager is there to be told about changes.
int32_t VV_CDECL ManagerQuery(void);                               // 101
int32_t VV_CDECL ManagerRequest(int32_t request, int32_t flags);   // 109

}  // extern "C"

#endif  // INSTALLER_HOTSYNC_API_H_

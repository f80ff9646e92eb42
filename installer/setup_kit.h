// setupkit: registers the conduit with the HotSync Manager's conduit
// registry or removes the registration, copies the conduit library next to
// the HotSync Manager, and hands files to a HotSync user - driven by the
// configuration file (CSetupConfig). Every message goes to standard output;
// the last line tells success or failure. The exit status is 1 after any
// failure line (a step that failed, a user not found), a malformed line or
// unknown tag in the configuration file, or a file that cannot be read; 2
// after the usage line or a wrong mode; 0 otherwise, so that scripts can
// rely on it.
//
// Paths are composed within the 256-byte buffers the HotSync libraries
// work with: a path that does not fit is refused with the failure line of
// its step rather than cut into another path. Items of INSTALL and
// LOCAL_INSTALL, and the library name, must name files in the current
// directory: an absolute item, one with a drive or one that climbs out
// with ".." is refused before anything is queued or copied for it.
#ifndef INSTALLER_SETUP_KIT_H_
#define INSTALLER_SETUP_KIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "installer/setup_config.h"
#include "platform/env.h"

namespace installer {

class CSetupKit {
 public:
  static constexpr int kExitDone = 0;
  static constexpr int kExitFailed = 1;
  static constexpr int kExitUsage = 2;

  // The largest path the libraries' 256-byte buffers hold.
  static constexpr size_t kMaxPath = 255;

  // env is not owned; files and the working directory go through it.
  explicit CSetupKit(platform::Env* env) : env_(env) {}

  // Runs setupkit with the program's arguments; returns the exit status.
  int Run(int argc, const char* const* argv);

  // True when item names a file below the current directory: not empty, no
  // drive or stream colon, not absolute, no ".." component.
  static bool IsLocalItem(const std::string& item);

 private:
  void ListUsers();
  // Step 5; false when the run goes straight to the end.
  bool LookUpRegistration();
  void SelectUser();
  bool CopyLibrary();
  bool Register();
  // Keeps a registration call's result; a failure is told and ends the
  // registration.
  bool Registered(int32_t status, const char* failure);
  // False, told and kept as the failure, for an item that is not local.
  bool CheckLocalItem(const std::string& item);
  bool QueueInstallItems();
  bool CopyLocalItems();
  void Finish();

  void PrintCopyFailure(const std::string& what, const std::string& text);

  platform::Env* env_;
  CSetupConfig config_;
  bool remove_ = false;
  std::vector<std::string> users_;
  int32_t user_index_ = 0;
  std::string user_name_;
  bool already_registered_ = false;
  int32_t status_ = 0;
  // A failure that is not a registration step's (status_ keeps those).
  bool failed_ = false;
};

}  // namespace installer

#endif  // INSTALLER_SETUP_KIT_H_

/*
 * Runs one install or removal from the arguments to the exit status. Run lists the users, reads
 * the configuration and looks up the creator ID; an installation then picks the user, copies the
 * library, registers it, queues files and copies files, and a failing step from the library copy
 * on skips those after it. The steps share status_, which decides the closing line, and failed_,
 * which changes the exit status alone. An empty user_name_ turns off the steps that serve a user.
 * Work done before a failure is not undone.
 */
#include "installer/setup_kit.h"

#include <cstdio>
#include <cstring>

#include "installer/hotsync_api.h"

namespace installer {

namespace {

constexpr int32_t kBufferSize = 256;
constexpr char kNotLocal[] = "not a file in the current directory";
constexpr char kTooLong[] = "the path is too long";

// Follows the usage line, which stays as it always was.
constexpr char kExitStatusText[] =
    "       setupkit.exe --version\n"
    "Exit status: 0 done; 1 a step failed, the configuration file could not\n"
    "be read or has a malformed line or an unknown tag; 2 a wrong command "
    "line.\n";

// Folds the ASCII letters alone, without regard to the locale. When one text is shorter, its NUL
// meets a character and the result is false, as for "install" and "installs".
bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::PathSeparator() + name;
}

}  // namespace

bool CSetupKit::IsLocalItem(const std::string& item) {
  if (item.empty() || item.find(':') != std::string::npos) return false;
  if (item[0] == '/' || item[0] == '\\') return false;
  size_t start = 0;
  for (;;) {
    // Both kinds of slash separate parts whatever the platform. A part must equal ".." to be
    // refused: "sub/../../a.prc" fails at its second part, while "..a.prc" passes. Even "a/../b"
    // is refused, though it stays inside.
    const size_t end = item.find_first_of("/\\", start);
    const std::string part = item.substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

int CSetupKit::Run(int argc, const char* const* argv) {
  // Tested before the argument count, which would otherwise answer this one-argument form with the
  // usage line.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("setupkit %s\n", VV_VERSION);
    return kExitDone;
  }
  if (argc != 3) {
    std::printf("Usage: setupkit.exe [install|remove] configuration.dat\n");
    std::printf("%s", kExitStatusText);
    return kExitUsage;
  }
  if (EqualsNoCase(argv[1], "install")) {
    remove_ = false;
  } else if (EqualsNoCase(argv[1], "remove")) {
    remove_ = true;
  } else {
    std::printf("Use install or remove as first argument\n");
    return kExitUsage;
  }

  // Comes before the file is opened, so the users are printed even when the configuration cannot
  // be read. SelectUser needs the list later.
  ListUsers();

  platform::File* file = nullptr;
  if (env_->OpenFile(argv[2], platform::FileAccess::kRead,
                     platform::FileDisposition::kOpenExisting, &file) != 0) {
    return kExitFailed;
  }
  std::string text;
  char buffer[4096];
  int32_t error = 0;
  for (;;) {
    uint32_t got = 0;
    error = file->Read(buffer, sizeof buffer, &got);
    if (error != 0 || got == 0) break;
    text.append(buffer, got);
  }
  delete file;
  if (error != 0) return kExitFailed;  // as unreadable as one that will not open
  std::string output;
  // A bad line does not stop the run: the steps go on with the values read before it, and failed_
  // makes the exit status 1 in the end.
  if (!config_.Read(text, &output)) failed_ = true;
  std::fputs(output.c_str(), stdout);

  // The lookup runs in both modes because it also does the removing. For a removal, true means
  // there was nothing to remove.
  if (LookUpRegistration() && !remove_) {
    SelectUser();
    (void)(CopyLibrary() && Register() && QueueInstallItems() &&
           CopyLocalItems());  // each step reports its own failure
  }
  Finish();
  return failed_ || status_ != 0 ? kExitFailed : kExitDone;
}

void CSetupKit::ListUsers() {
  const int32_t count = AideUserCount();
  std::printf("%d users\n", static_cast<int>(count));
  for (int32_t i = 0; i < count; ++i) {
    char name[kBufferSize] = {0};
    int32_t size = kBufferSize;
    (void)AideUserName(i, name, &size);  // an unnamed user shows empty
    name[kBufferSize - 1] = '\0';
    std::printf("User %d %s\n", static_cast<int>(i), name);
    // An entry is added even when the name could not be had, so that a position in users_ stays
    // equal to the install aide's index.
    users_.push_back(name);
  }
}

bool CSetupKit::LookUpRegistration() {
  const char* creator = config_.creator_id().c_str();
  char title[kBufferSize] = {0};
  char library[kBufferSize] = {0};
  int32_t size = kBufferSize;
  bool found = CondGetTitle(creator, title, &size) == 0;
  if (found) {
    // The call before has put the title's length in size; without this reset a library name longer
    // than the title would not fit.
    size = kBufferSize;
    found = CondGetLibrary(creator, library, &size) == 0;
  }
  title[kBufferSize - 1] = '\0';
  library[kBufferSize - 1] = '\0';
  if (!found) return true;  // nothing registered: remove has nothing to do

  // The library name decides whose registration this is, and the comparison minds case. A match
  // may be removed or written anew; another name is a conflict in both modes, left as it is and
  // reported with status_ -1.
  if (config_.library() == library) {
    if (!remove_) {
      already_registered_ = true;
      return true;
    }
    if (CondRemove(creator) == 1) {
      std::printf("Uninstalling of %s succeed.\n", creator);
    } else {
      status_ = -2;
      std::printf("Uninstalling of %s failed.\n", creator);
    }
    return false;
  }

  char information[kBufferSize] = {0};
  size = kBufferSize;
  (void)CondGetInformation(creator, information, &size);  // shown as found
  information[kBufferSize - 1] = '\0';
  std::printf("There is already a conduit registered with CreatorID '%s'.\n",
              creator);
  std::printf("This conduit is '%s', '%s'\n", title, information);
  std::printf("Please uninstall it before trying to install '%s', '%s'\n",
              config_.title().c_str(), config_.information().c_str());
  status_ = -1;
  return false;
}

// Settles user_name_ and user_index_ for the later steps. With several users the name must be in
// the list, and "DEFAULT" has no special meaning then; with a single user "DEFAULT" becomes that
// user's name and the index stays 0.
void CSetupKit::SelectUser() {
  user_name_ = config_.user_name();
  if (user_name_.empty()) return;
  if (users_.size() > 1) {
    bool matched = false;
    for (size_t i = 0; i < users_.size(); ++i) {
      if (users_[i] == user_name_) {
        user_index_ = static_cast<int32_t>(i);  // the last match wins
        matched = true;
      }
    }
    if (!matched) {
      std::printf("Couldn't found user: %s.\n", user_name_.c_str());
      user_name_.clear();
      failed_ = true;  // the conduit is registered, but for no user
    }
  } else if (users_.size() == 1 && user_name_ == "DEFAULT") {
    user_name_ = users_[0];
  }
}

void CSetupKit::PrintCopyFailure(const std::string& what,
                                 const std::string& text) {
  std::printf("Couldn't copy %s: %s\n", what.c_str(), text.c_str());
}

bool CSetupKit::CopyLibrary() {
  char manager[kBufferSize] = {0};
  int32_t size = kBufferSize;
  status_ = CondGetManagerPath(manager, &size);
  manager[kBufferSize - 1] = '\0';
  std::string destination = manager;
  const size_t cut = destination.rfind(platform::PathSeparator());
  // Drops the program's file name to get its folder, so "C:\HotSync\hotsync.exe" and "Zozeziv.dll"
  // give "C:\HotSync\Zozeziv.dll".
  if (cut != std::string::npos) destination.erase(cut);
  destination = Join(destination, config_.library());
  if (status_ == 0 && destination.size() > kMaxPath) status_ = -1;
  if (status_ != 0) {
    std::printf("No hotsync manager found.\n");
    return false;
  }

  const std::string& library = config_.library();
  std::string cwd;
  const int32_t error = env_->GetCurrentDirectory(&cwd);
  std::string failure;
  if (error != 0) {
    status_ = error;
    failure = env_->ErrorText(error);
  } else if (!IsLocalItem(library) ||
             library.find_first_of("/\\") != std::string::npos) {
    // The library goes next to the HotSync Manager under this very name.
    status_ = -1;
    failure = kNotLocal;
  } else if (Join(cwd, library).size() > kMaxPath) {
    status_ = -1;
    failure = kTooLong;
  }
  // status_ was 0 after the manager check, so it is still 0 here unless one of the checks above
  // refused the library.
  if (status_ == 0) {
    const std::string source = Join(cwd, library);
    std::printf("copy '%s' to '%s'\n", source.c_str(), destination.c_str());
    const int32_t copy_error = env_->CopyFileOver(source, destination, false);
    if (copy_error != 0) {
      status_ = copy_error;
      failure = env_->ErrorText(copy_error);
    }
  }
  if (status_ != 0) {
    PrintCopyFailure(library, failure);
    std::printf("Couldn't copy %s.\n", library.c_str());
    return false;
  }
  return true;
}

bool CSetupKit::Registered(int32_t status, const char* failure) {
  status_ = status;
  if (status_ == 0) return true;
  std::printf("%s\n", failure);
  return false;
}

// The && chain fixes the order and stops at the first call that fails, leaving the fields set
// before it in place. CondCreate comes first because the other calls fail for an unregistered
// creator ID. An empty user name or type list makes no call, so an older value in the registration
// stays. The type list goes in as one text, such as "DATA,Card".
bool CSetupKit::Register() {
  const char* creator = config_.creator_id().c_str();
  const std::string& type_id = config_.type_id();
  return (already_registered_ ||
          Registered(CondCreate(creator, 1), "Couldn't register creatorID.")) &&
         Registered(CondSetDirectory(creator, config_.directory().c_str()),
                    "Couldn't register directory.") &&
         Registered(CondSetLibrary(creator, config_.library().c_str()),
                    "Couldn't register name.") &&
         Registered(CondSetInformation(creator, config_.information().c_str()),
                    "Couldn't register information.") &&
         Registered(CondSetTitle(creator, config_.title().c_str()),
                    "Couldn't register title.") &&
         (user_name_.empty() ||
          Registered(CondSetUserName(creator, user_name_.c_str()),
                     "Couldn't register username.")) &&
         (type_id.empty() ||
          Registered(CondSetValue(creator, "TypeID", type_id.c_str()),
                     "Couldn't register type IDs."));
}

// An empty item is refused as well, so with "a.prc,,b.prc" the first file is handled and the run
// stops at the second item.
bool CSetupKit::CheckLocalItem(const std::string& item) {
  if (IsLocalItem(item)) return true;
  status_ = -1;
  std::printf("Couldn't install %s: %s.\n", item.c_str(), kNotLocal);
  return false;
}

bool CSetupKit::QueueInstallItems() {
  if (user_name_.empty() || config_.install().empty()) return true;
  std::string cwd;
  const int32_t error = env_->GetCurrentDirectory(&cwd);
  for (const std::string& item : CSetupConfig::SplitList(config_.install())) {
    if (!CheckLocalItem(item)) return false;
    const std::string path = Join(cwd, item);
    // An error from GetCurrentDirectory is held until here, after the item's own check, and is
    // reported with the item.
    if (error != 0) {
      status_ = error;
    } else if (path.size() > kMaxPath) {
      status_ = -1;
    } else {
      status_ = AideQueueFile(user_name_.c_str(), path.c_str());
    }
    if (status_ != 0) {
      std::printf("Couldn't install %s for user %s.\n", path.c_str(),
                  user_name_.c_str());
      return false;
    }
  }
  return true;
}

bool CSetupKit::CopyLocalItems() {
  if (user_name_.empty() || config_.local_install().empty()) return true;
  std::string cwd;
  const int32_t cwd_error = env_->GetCurrentDirectory(&cwd);
  uint32_t user_id = 0;
  // user_index_ is a position in the install aide's list, so this relies on both libraries
  // numbering the users alike.
  int32_t result = UserGetId(user_index_, &user_id);
  if (result != 0) {
    status_ = result;
    std::printf("Could not get UserID for %s\n", user_name_.c_str());
    return false;
  }
  char root[kBufferSize] = {0};
  int32_t size = kBufferSize;
  if (UserGetRootDirectory(root, &size) < 0) {
    status_ = -1;
    std::printf("Could not get RootDirectory\n");
    return false;
  }
  root[kBufferSize - 1] = '\0';
  char directory[kBufferSize] = {0};
  size = kBufferSize;
  if (UserGetUserDirectory(user_id, directory, &size) < 0) {
    status_ = -1;
    std::printf("Could not get UserDirectory for %s\n", user_name_.c_str());
    return false;
  }
  directory[kBufferSize - 1] = '\0';

  for (const std::string& item :
       CSetupConfig::SplitList(config_.local_install())) {
    if (!CheckLocalItem(item)) return false;
    const std::string source = Join(cwd, item);
    // No separator goes between root and directory, because a user's directory follows the root
    // immediately.
    const std::string destination =
        Join(std::string(root) + directory, item);
    if (cwd_error != 0) {
      status_ = cwd_error;
      PrintCopyFailure(item, env_->ErrorText(cwd_error));
      return false;
    }
    if (source.size() > kMaxPath || destination.size() > kMaxPath) {
      status_ = -1;
      PrintCopyFailure(item, kTooLong);
      return false;
    }
    std::printf("copy '%s' to '%s'\n", source.c_str(), destination.c_str());
    const int32_t error = env_->CopyFileOver(source, destination, false);
    if (error != 0) {
      status_ = error;
      PrintCopyFailure(item, env_->ErrorText(error));
      return false;
    }
  }
  return true;
}

// Runs after failed steps too, and after a removal. The closing line follows status_ alone, so an
// unknown user or a malformed line can give "Installation succeed" with exit status 1.
void CSetupKit::Finish() {
  if (ManagerQuery() == 0) (void)ManagerRequest(2, 0);  // nothing relies on it
  std::printf(status_ != 0 ? "Installation failed\n"
                           : "Installation succeed\n");
  std::fflush(stdout);
}

}  // namespace installer

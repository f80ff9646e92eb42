/*
 * Works out where the HotSync home lies, builds the paths inside it, and loads and saves its INI
 * files. Locate picks the root, which a CHotSyncHome then keeps; Path and the folder methods
 * derive everything else from it without touching the disk. Load and Save carry all file traffic,
 * including that of the registry methods, which match keys and names without regard to case but
 * keep the stored spelling.
 */
#include "host/home/hotsync_home.h"

#include <vector>

#include "host/home/home_result.h"

// The build names its own program suffix and default home; see
// host/home/CMakeLists.txt.
#ifndef HS_PROGRAM_SUFFIX
#define HS_PROGRAM_SUFFIX ""
#endif
#ifndef HS_DEFAULT_HOME_VARIABLE
// Names an environment variable, not a path: Locate reads its value and appends the folder below.
#define HS_DEFAULT_HOME_VARIABLE "HOME"
#endif
#ifndef HS_DEFAULT_HOME_FOLDER
// Written with '/', which Native turns into the platform's separator before the join.
#define HS_DEFAULT_HOME_FOLDER ".local/share/hotsync"
#endif

namespace hs {

namespace {

bool IsSeparator(char c) { return c == '/' || c == platform::PathSeparator(); }

size_t LastSeparator(const std::string& path) {
  // The test compares before it decrements, so index 0 is still examined and an empty path ends at
  // once without wrapping.
  for (size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) return i;
  }
  return std::string::npos;
}

// Adds a separator only where one is missing: "/" and "users.ini" give "/users.ini". An empty
// folder still gets one, which makes the name start at the root.
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
  return folder + platform::PathSeparator() + name;
}

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::PathSeparator();
  }
  return path;
}

}  // namespace

std::string BaseName(const std::string& path) {
  const size_t cut = LastSeparator(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// With '/' as separator, "/a/b" gives "/a", while "/a" and "a" both give "", which MakeFolders
// takes as having no parent to create.
std::string FolderOf(const std::string& path) {
  const size_t cut = LastSeparator(path);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

int32_t CHotSyncHome::Locate(platform::Env* env, const std::string& option,
                             std::string* root) {
  std::string folder = option;
  // The call's result is ignored because only emptiness matters: a variable set to nothing counts
  // as unset.
  if (folder.empty()) (void)env->GetVariable("HOTSYNC_HOME", &folder);
  if (folder.empty()) {
    std::string base;
    // An empty base must not reach Join, which would place the home directly under the file
    // system's root.
    if (!env->GetVariable(HS_DEFAULT_HOME_VARIABLE, &base) || base.empty()) {
      return kNoHome;
    }
    folder = Join(base, Native(HS_DEFAULT_HOME_FOLDER));
  }
  // Keep a lone "/" (or "C:\") whole; drop any other trailing separator.
  while (folder.size() > 1 && IsSeparator(folder.back()) &&
         folder[folder.size() - 2] != ':') {
    // Repeats until no extra separator is left, so "/srv/hs//" becomes "/srv/hs".
    folder.pop_back();
  }
  *root = folder;
  return kOk;
}

CHotSyncHome::CHotSyncHome(platform::Env* env, const std::string& root)
    : env_(env), root_(root) {}

std::string CHotSyncHome::Path(const std::string& name) const {
  return Join(root_, name);
}

bool CHotSyncHome::Exists() const {
  platform::FileInfo info;
  return env_->GetFileInfo(root_, &info) == 0 && info.is_directory;
}

// Works upward until it meets something that exists, then creates folders on the way back down.
// For "/h/users/ab" with only "/h" present, it makes "/h/users" and then "/h/users/ab". Each
// parent is shorter than its path, so the recursion ends.
int32_t CHotSyncHome::MakeFolders(const std::string& path) const {
  platform::FileInfo info;
  if (env_->GetFileInfo(path, &info) == 0) {
    return info.is_directory ? kOk : kIoError;
  }
  const std::string parent = FolderOf(path);
  if (!parent.empty() && parent != path) {
    const int32_t result = MakeFolders(parent);
    if (result != kOk) return result;
  }
  if (env_->CreateDirectory(path) != 0) {
    // Someone else may have made it in the meantime.
    if (env_->GetFileInfo(path, &info) == 0 && info.is_directory) return kOk;
    return kIoError;
  }
  return kOk;
}

int32_t CHotSyncHome::Create() const {
  // Existing folders are accepted as they are, so calling this on a complete home changes nothing.
  int32_t result = MakeFolders(root_);
  if (result == kOk) result = MakeFolders(ProgramFolder());
  if (result == kOk) result = MakeFolders(Path("users"));
  return result;
}

std::string CHotSyncHome::ProgramFolder() const { return Path("bin"); }

std::string CHotSyncHome::ProgramPath() const {
  return Join(ProgramFolder(), std::string("hotsync") + HS_PROGRAM_SUFFIX);
}

std::string CHotSyncHome::UsersRoot() const {
  return Path("users") + platform::PathSeparator();
}

int32_t CHotSyncHome::Load(const std::string& path, CIniFile* file) const {
  return file->Load(env_, path);
}

int32_t CHotSyncHome::Save(const std::string& path,
                           const CIniFile& file) const {
  // The file's folder may not exist yet, as on the first write to a new home; a failure here
  // leaves the file unwritten.
  const int32_t result = MakeFolders(FolderOf(path));
  if (result != kOk) return result;
  return file.Save(env_, path);
}

namespace {

// Registry keys and value names ignore case, as the system's registry and
// the platform's reader of registry.ini do.
bool SameName(const std::string& a, const std::string& b) {
  // Folds only the ASCII letters A to Z; other bytes must match exactly, whatever the locale.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The first entry for name under key, as the platform's reader finds it.
const CIniFile::Entry* FindRegistryEntry(const CIniFile& registry,
                                         const std::string& key,
                                         const std::string& name,
                                         std::string* section) {
  // Goes on to later sections when a matching one lacks the name, since several may differ only in
  // case.
  for (const CIniFile::Section& s : registry.sections()) {
    if (!SameName(s.name, key)) continue;
    for (const CIniFile::Entry& entry : s.entries) {
      if (SameName(entry.first, name)) {
        *section = s.name;
        // Points into registry, so it holds only while that file object lives and is not changed.
        return &entry;
      }
    }
  }
  return nullptr;
}

}  // namespace

int32_t CHotSyncHome::ReadRegistryValue(const std::string& key,
                                        const std::string& name,
                                        std::string* value) const {
  CIniFile registry;
  const int32_t result = Load(Path("registry.ini"), &registry);
  // A load failure is passed on as it is, so callers can tell it from kNotFound.
  if (result != kOk) return result;
  std::string section;
  const CIniFile::Entry* entry =
      FindRegistryEntry(registry, key, name, &section);
  if (entry == nullptr) return kNotFound;
  *value = entry->second;
  return kOk;
}

// With "Path" stored under "[Software\X]", writing "path" to "software\x" replaces that entry and
// keeps both stored spellings, so no second entry arises that the reader would pass over.
int32_t CHotSyncHome::WriteRegistryValue(const std::string& key,
                                         const std::string& name,
                                         const std::string& value) const {
  const std::string path = Path("registry.ini");
  CIniFile registry;
  int32_t result = Load(path, &registry);
  if (result != kOk) return result;
  // Replace the value the reader would find, under its stored spelling.
  std::string section = key;
  // Section and name start with the caller's spelling, which is used only where the file has no
  // match.
  std::string stored = name;
  const CIniFile::Entry* entry =
      FindRegistryEntry(registry, key, name, &section);
  if (entry != nullptr) {
    // Copied before Set changes the registry that entry points into.
    stored = entry->first;
  } else {
    for (const CIniFile::Section& s : registry.sections()) {
      if (SameName(s.name, key)) {
        // The key exists without this name, so the value joins the first matching section instead
        // of opening another under a different spelling.
        section = s.name;
        break;
      }
    }
  }
  result = registry.Set(section, stored, value);
  if (result == kOk) result = Save(path, registry);
  return result;
}

}  // namespace hs

/*
 * Keeps a home's users in users.ini and reads that file anew on every call, so no user data is
 * held between calls. List() turns the sections into checked users, and the lookups and Create()
 * all go through it, so a single bad entry makes each of them fail with kCorrupt. Create() first
 * rules out clashes, then chooses an ID and a folder name, makes the folder and saves the file
 * last.
 */
#include "host/home/user_list.h"


#include "host/home/home_result.h"

namespace hs {

namespace {

// Limits only the part taken from the user's name; a number added to make it unique comes on top.
constexpr size_t kMaxFolderName = 32;

// Ten digits are enough for 4294967295 and can't overflow the 64-bit value; 4294967296 is then
// refused by the range check. Zero is refused because Create() takes it to mean "pick an ID". *id
// is set only on success.
bool ParseId(const std::string& text, uint32_t* id) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

// A folder name must not climb out of the users' root or name a device.
bool IsPlainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Explicit ASCII ranges keep the answer independent of the locale. "_" and "-" are accepted
  // although Create() never uses them in a folder name.
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The first value of name in this section: a users.ini written elsewhere
// may hold two users of one name, each in a section of its own.
bool SectionValue(const CIniFile::Section& section, const std::string& name,
                  std::string* value) {
  for (const CIniFile::Entry& entry : section.entries) {
    if (entry.first == name) {
      *value = entry.second;
      return true;
    }
  }
  return false;
}

// ASCII is enough here, since folder names that pass IsPlainFolderName() hold no other letters.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

int32_t CUserList::List(std::vector<HotSyncUser>* users) const {
  users->clear();
  CIniFile file;
  const int32_t result = home_.Load(FilePath(), &file);
  if (result != kOk) return result;
  for (const CIniFile::Section& section : file.sections()) {
    HotSyncUser user;
    user.name = section.name;
    std::string id;
    if (!SectionValue(section, "ID", &id) || !ParseId(id, &user.id) ||
        !SectionValue(section, "Directory", &user.directory) ||
        !IsPlainFolderName(user.directory)) {
      // Users read before the bad one are dropped too, so a caller gets the whole list or an empty
      // one.
      users->clear();
      return kCorrupt;
    }
    user.path = home_.UsersRoot() + user.directory;
    users->push_back(user);
  }
  return kOk;
}

// The file is read twice: once as raw sections to be extended and saved, once through List() for
// checked users. A corrupt file therefore stops the call before anything is written. *user is set
// only on success, and may be null.
int32_t CUserList::Create(const std::string& name, uint32_t id,
                          HotSyncUser* user) {
  if (!CIniFile::IsWritableSection(name)) return kBadArgument;
  CIniFile file;
  int32_t result = home_.Load(FilePath(), &file);
  if (result != kOk) return result;
  std::vector<HotSyncUser> users;
  result = List(&users);
  if (result != kOk) return result;

  uint32_t highest = 0;
  for (const HotSyncUser& other : users) {
    if (other.name == name) return kExists;
    if (id != 0 && other.id == id) return kExists;
    if (other.id > highest) highest = other.id;
  }
  // Takes one more than the highest ID and fills no gaps: with 1 and 77 in use the next is 78. At
  // the top of the range the sum would wrap to 0, so the call is refused.
  if (id == 0) {
    if (highest == 0xFFFFFFFFu) return kExists;
    id = highest + 1;
  }

  // Only ASCII letters and digits are kept, so "../../etc" becomes "etc", and ".." leaves nothing
  // and becomes "User".
  std::string stem;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9');
    if (ok && stem.size() < kMaxFolderName) stem += c;
  }
  if (stem.empty()) stem = "User";
  // Folder names are compared without case: Windows does not tell them
  // apart.
  std::string folder = stem;
  // Numbers start at 2: a second "AdaLovelace" becomes "AdaLovelace2". Only listed users are
  // compared, not the folders on disk.
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const HotSyncUser& other : users) {
      if (Lower(other.directory) == Lower(folder)) taken = true;
    }
    if (!taken) break;
    folder = stem + std::to_string(n);
  }

  HotSyncUser created;
  created.name = name;
  created.id = id;
  created.directory = folder;
  created.path = home_.UsersRoot() + folder;
  // The folder comes before the list is saved, so a saved user has its folder; a failure in
  // between leaves at most a folder that no user names. Setting values by section name reaches the
  // new section because the name was found to be unused above.
  result = home_.Create();
  if (result == kOk) result = home_.MakeFolders(created.path);
  if (result == kOk) result = file.AddSection(name);
  if (result == kOk) result = file.Set(name, "ID", std::to_string(id));
  if (result == kOk) result = file.Set(name, "Directory", folder);
  if (result == kOk) result = home_.Save(FilePath(), file);
  if (result == kOk && user != nullptr) *user = created;
  return result;
}

int32_t CUserList::At(int32_t index, HotSyncUser* user) const {
  std::vector<HotSyncUser> users;
  const int32_t result = List(&users);
  if (result != kOk) return result;
  if (index < 0 || static_cast<size_t>(index) >= users.size()) {
    return kNotFound;
  }
  *user = users[static_cast<size_t>(index)];
  return kOk;
}

// Where several users match, the one earliest in the file wins. A failure to read the list is
// passed on and is not reported as kNotFound.
template <typename Match>
int32_t CUserList::FindFirst(Match match, HotSyncUser* user) const {
  std::vector<HotSyncUser> users;
  const int32_t result = List(&users);
  if (result != kOk) return result;
  for (const HotSyncUser& u : users) {
    if (match(u)) {
      *user = u;
      return kOk;
    }
  }
  return kNotFound;
}

int32_t CUserList::FindByName(const std::string& name,
                              HotSyncUser* user) const {
  return FindFirst([&](const HotSyncUser& u) { return u.name == name; },
                   user);
}

int32_t CUserList::FindById(uint32_t id, HotSyncUser* user) const {
  return FindFirst([&](const HotSyncUser& u) { return u.id == id; }, user);
}

int32_t CUserList::FindByDirectory(const std::string& directory,
                                   HotSyncUser* user) const {
  return FindFirst(
      [&](const HotSyncUser& u) {
        // Case is ignored just as when Create() picks a folder, so folders it made can't both
        // match.
        return Lower(u.directory) == Lower(directory);
      },
      user);
}

}  // namespace hs

/*
 * Keeps a user's list of files to install in step with the copies in the Install folder. Add, List
 * and Remove start with Names, which loads install.ini and rejects it as corrupt if an entry is
 * not a plain file name. Add puts the copy in place before the list names it, and Remove saves the
 * list before deleting the copy, so a failure between the two steps does not leave the list naming
 * a file that was not copied or is already deleted.
 */
#include "host/home/install_queue.h"

#include "host/home/home_result.h"

namespace hs {

namespace {

constexpr char kSection[] = "Install";
constexpr char kEntry[] = "File";

// Separators are not tested here: Add passes a BaseName result, and Names compares with BaseName
// itself. A colon is refused because on Windows it marks a drive or a stream.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find(':') == std::string::npos &&
         CIniFile::IsWritableValue(name);
}

}  // namespace

std::string CInstallQueue::Folder() const {
  return user_.path + platform::PathSeparator() + "Install";
}

std::string CInstallQueue::FilePath() const {
  return user_.path + platform::PathSeparator() + "install.ini";
}

// Fills both the parsed file, for the caller to change and save, and the names. As a foreign entry
// makes the whole list corrupt, position i in names is also entry i of the section, which Remove
// relies on.
int32_t CInstallQueue::Names(CIniFile* file,
                             std::vector<std::string>* names) const {
  names->clear();
  const int32_t result = home_.Load(FilePath(), file);
  if (result != kOk) return result;
  const std::vector<CIniFile::Entry>* entries = file->Entries(kSection);
  if (entries == nullptr) return kOk;
  for (const CIniFile::Entry& entry : *entries) {
    // A name that would leave the Install folder is not ours to touch.
    if (entry.first != kEntry || !IsPlainFileName(entry.second) ||
        BaseName(entry.second) != entry.second) {
      names->clear();
      return kCorrupt;
    }
    names->push_back(entry.second);
  }
  return kOk;
}

int32_t CInstallQueue::Add(const std::string& source) {
  const std::string name = BaseName(source);
  if (!IsPlainFileName(name)) return kBadArgument;
  platform::Env* env = home_.env();
  platform::FileInfo info;
  const int32_t error = env->GetFileInfo(source, &info);
  if (error != 0) return env->IsNotFound(error) ? kNotFound : kIoError;
  if (info.is_directory) return kBadArgument;

  CIniFile file;
  std::vector<std::string> names;
  // Read before anything is copied, so a corrupt list stops Add with the folder unchanged.
  int32_t result = Names(&file, &names);
  if (result == kOk) result = home_.MakeFolders(Folder());
  if (result != kOk) return result;
  // Copied beside the queued file first, so that a failed copy never
  // leaves a queued file half replaced.
  const std::string copy = Folder() + platform::PathSeparator() + name;
  const std::string temporary = copy + ".tmp";
  if (env->CopyFileOver(source, temporary, false) != 0 ||
      env->ReplaceFile(temporary, copy) != 0) {
    (void)env->RemoveFile(temporary);
    return kIoError;
  }
  for (const std::string& queued : names) {
    // Already queued: the fresh copy is in place and the entry keeps its position, so there is
    // nothing to save.
    if (queued == name) return kOk;
  }
  result = file.Append(kSection, kEntry, name);
  if (result == kOk) result = home_.Save(FilePath(), file);
  // Reached just for a name that was not in the list, so no earlier queued copy is lost.
  if (result != kOk) (void)env->RemoveFile(copy);  // not queued: no orphan
  return result;
}

int32_t CInstallQueue::List(std::vector<std::string>* files) const {
  files->clear();
  CIniFile file;
  std::vector<std::string> names;
  const int32_t result = Names(&file, &names);
  if (result != kOk) return result;
  for (const std::string& name : names) {
    files->push_back(Folder() + platform::PathSeparator() + name);
  }
  return kOk;
}

int32_t CInstallQueue::Remove(const std::string& file_or_path) {
  // Only the last part of a path counts, so the folder given is not compared with the Install
  // folder.
  const std::string name = BaseName(file_or_path);
  CIniFile file;
  std::vector<std::string> names;
  int32_t result = Names(&file, &names);
  if (result != kOk) return result;
  size_t index = 0;
  while (index < names.size() && names[index] != name) ++index;
  if (index == names.size()) return kNotFound;
  (void)file.RemoveAt(kSection, index);
  result = home_.Save(FilePath(), file);
  if (result != kOk) return result;
  // The queue no longer names it, so it will not be installed again; a
  // copy that will not go is still told, as it would stay for good.
  platform::Env* env = home_.env();
  const int32_t error =
      env->RemoveFile(Folder() + platform::PathSeparator() + name);
  // A copy that is already gone counts as removed.
  if (error != 0 && !env->IsNotFound(error)) return kIoError;
  return kOk;
}

}  // namespace hs

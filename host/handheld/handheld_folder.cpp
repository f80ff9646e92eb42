/*
 * Keeps databases as files in one folder and finds them by the name in their header. List is the
 * base: it scans the folder, decodes the start of each .pdb or .prc file and remembers the results
 * in listed_, so that unchanged files are not decoded again; Find searches what List gives. Store,
 * Remove and Install drop a file's remembered entry before they touch the file. Install joins the
 * other steps: decode, Find, NewFileName when no file can be replaced in place, write, and last
 * Remove of a file of the other kind.
 */
#include "host/handheld/handheld_folder.h"

#include <algorithm>
#include <cctype>

#include "host/handheld/big_endian.h"
#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/pdb_codec.h"
#include "host/handheld/pdb_format.h"

namespace hh {

namespace {

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which a byte
// such as 0xE9 has where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Only the part before the first dot counts, without blanks at its end: "nul.txt" and "con .x" are
// both reserved.
bool IsReservedDeviceName(const std::string& stem) {
  // Windows refuses these with any extension, in any case.
  std::string base = Lower(stem.substr(0, stem.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kNames[] = {"con", "prn", "aux", "nul", "clock$"};
  for (const char* name : kNames) {
    if (base == name) return true;
  }
  // Exactly three letters and one digit: "com3" is reserved, "com" and "com10" are not.
  if (base.size() == 4 && (base.compare(0, 3, "com") == 0 ||
                           base.compare(0, 3, "lpt") == 0)) {
    return base[3] >= '0' && base[3] <= '9';
  }
  return false;
}

}  // namespace

CHandheldFolder::CHandheldFolder(platform::Env* env, const std::string& dir)
    : env_(env), dir_(dir) {}

std::string CHandheldFolder::PathOf(const std::string& file_name) const {
  return JoinPath(dir_, file_name);
}

// Escapes character by character, then mends the ends, then the empty and reserved cases, which
// must see the finished stem. Distinct names can still share a stem, as " lead" and "_lead" do;
// NewFileName then numbers them apart.
std::string CHandheldFolder::SafeStem(const std::string& db_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string stem;
  for (char ch : db_name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool refused = c < 0x20 || c >= 0x7F || c == '%' || c == '/' ||
                         c == '\\' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
    // '%' is escaped too, so that a literal "%2F" in a name becomes "%252F" and cannot be taken
    // for an escaped '/'. The two digits are the byte's high and low half: '/' is 0x2F and gives
    // "%2F".
    if (refused) {
      stem += '%';
      stem += kHex[c >> 4];
      stem += kHex[c & 0x0F];
    } else if (c == '.' && !stem.empty() && stem.back() == '.') {
      // The test looks at what was written, not at the input, so every second dot of a run is
      // replaced: "a...b" gives "a._.b".
      stem += '_';  // no ".." anywhere
    } else {
      stem += static_cast<char>(c);
    }
  }
  // Leading and trailing dots and blanks vanish or confuse on Windows.
  for (size_t i = 0; i < stem.size() && (stem[i] == '.' || stem[i] == ' ');
       ++i) {
    stem[i] = '_';
  }
  // i is one past the character looked at, so that the unsigned index can stop at 0.
  for (size_t i = stem.size(); i > 0 && (stem[i - 1] == '.' ||
                                         stem[i - 1] == ' ');
       --i) {
    stem[i - 1] = '_';
  }
  if (stem.empty()) stem = "_";
  if (IsReservedDeviceName(stem)) stem = "_" + stem;
  return stem;
}

int32_t CHandheldFolder::List(std::vector<FolderEntry>* entries,
                              std::vector<std::string>* unreadable,
                              std::string* error) {
  // One scan of the folder: both builds match names without regard to
  // case, so "*.pdb" and "*.prc" are the names that end so in any case.
  std::vector<std::string> names;
  const int32_t code = env_->ListDirectory(dir_, "*", &names);
  if (code != 0) {
    if (error != nullptr) {
      *error = "cannot list " + dir_ + ": " + env_->ErrorText(code);
    }
    return env_->IsNotFound(code) ? kNotFound : kIoError;
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) {
                               return !HasDatabaseExtension(name);
                             }),
              names.end());
  // Sorting brings equal names together for unique, and its byte order decides which file Find
  // meets first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  entries->clear();
  // Filled only with names of this scan, so entries of files that are gone drop out when it
  // replaces listed_.
  std::map<std::string, Listed> listed;
  for (const std::string& name : names) {
    platform::FileInfo info;
    // Taken before the file is read: if the file changes in between, the remembered size and time
    // are the older ones and the next listing decodes it again. A file that cannot be examined is
    // still decoded, but not remembered.
    const bool examined = env_->GetFileInfo(PathOf(name), &info) == 0 &&
                          info.is_regular;
    if (examined) {
      auto known = listed_.find(name);
      if (known != listed_.end() && known->second.size == info.size &&
          known->second.last_write == info.last_write) {
        entries->push_back(known->second.entry);
        listed.emplace(name, std::move(known->second));
        continue;
      }
    }
    CPalmDatabase db;
    uint32_t count = 0;
    std::string why;
    // Checked as a load checks it, reading only what the check looks at:
    // the header, the entry list and the blocks, not the records.
    int32_t checked = kOk;
    // The callback may run several times, each time with more bytes, until it needs no more than
    // it has; checked then holds the verdict of the last call.
    int32_t status = ReadFileStart(
        env_, PathOf(name),
        [&](const uint8_t* bytes, size_t available, uint64_t size) {
          size_t needed = 0;
          checked = CPdbCodec::DecodeHeaderOfStart(bytes, available, size, &db,
                                                   &count, &needed, &why);
          return needed;
        },
        &why);
    // A failed read outranks the verdict, which was then reached on too few bytes.
    if (status == kOk) status = checked;
    if (status == kNotFound) continue;  // gone since the listing
    if (status != kOk) {
      // Fails the whole listing instead of skipping the file: Find would otherwise report its
      // database as missing, and Install would add a second file of the same name.
      if (status == kIoError) {
        if (error != nullptr) *error = why;
        return status;
      }
      if (unreadable != nullptr) unreadable->push_back(name + ": " + why);
      continue;
    }
    FolderEntry entry;
    entry.file_name = name;
    entry.entry_count = count;
    entry.header = std::move(db);
    if (examined) {
      Listed& kept = listed[name];
      kept.size = info.size;
      kept.last_write = info.last_write;
      // A copy, because entry itself is moved into the result below.
      kept.entry = entry;
    }
    entries->push_back(std::move(entry));
  }
  listed_ = std::move(listed);
  return kOk;
}

// Names are compared byte by byte, so case counts. Files that are not valid databases are passed
// over without a message.
int32_t CHandheldFolder::Find(const std::string& db_name, FolderEntry* entry,
                              std::string* error) {
  std::vector<FolderEntry> entries;
  const int32_t status = List(&entries, nullptr, error);
  if (status != kOk) return status;
  for (FolderEntry& candidate : entries) {
    if (candidate.header.name == db_name) {
      *entry = std::move(candidate);
      return kOk;
    }
  }
  if (error != nullptr) *error = "no database named " + db_name;
  return kNotFound;
}

int32_t CHandheldFolder::Load(const std::string& file_name, CPalmDatabase* db,
                              std::string* error) {
  FileBytes bytes;
  const int32_t status = ReadWholeFile(env_, PathOf(file_name), &bytes, error);
  if (status != kOk) return status;
  return CPdbCodec::Decode(bytes.data.get(), bytes.size, db, error);
}

int32_t CHandheldFolder::Store(const CPalmDatabase& db,
                               const std::string& file_name,
                               std::string* error) {
  // Checked first, so that a refused database changes neither the file nor listed_.
  const int32_t status = CPdbCodec::Check(db, error);
  if (status != kOk) return status;
  // Size and time may not betray this write: a database renamed from "One" to "Uno" keeps its
  // size, and the clock may not have moved on. If the write fails, the cost is one more decode.
  listed_.erase(file_name);
  // Written as it is encoded: a large database is not held twice.
  return WriteFileAtomicallyInPieces(
      env_, PathOf(file_name),
      [&db, error](const AppendBytes& append) {
        return CPdbCodec::EncodeInPieces(
            db,
            [&append](const std::vector<uint8_t>& piece) {
              return append(piece.data(), piece.size());
            },
            error);
      },
      error);
}

int32_t CHandheldFolder::Remove(const std::string& file_name,
                                std::string* error) {
  listed_.erase(file_name);
  const int32_t code = env_->RemoveFile(PathOf(file_name));
  if (code == 0) return kOk;
  if (error != nullptr) {
    *error = "cannot remove " + PathOf(file_name) + ": " + env_->ErrorText(code);
  }
  return env_->IsNotFound(code) ? kNotFound : kIoError;
}

// Creates no file, so two calls without a store between them give the same name; also_taken is for
// that. Names are compared in lower case, as some file systems hold "cards.pdb" and "Cards.pdb" to
// be one file.
int32_t CHandheldFolder::NewFileName(
    const std::string& db_name, bool resource, std::string* file_name,
    std::string* error, const std::vector<std::string>& also_taken) {
  std::vector<std::string> taken;
  const int32_t code = env_->ListDirectory(dir_, "*", &taken);
  if (code != 0) {
    if (error != nullptr) {
      *error = "cannot list " + dir_ + ": " + env_->ErrorText(code);
    }
    return kIoError;
  }
  taken.insert(taken.end(), also_taken.begin(), also_taken.end());
  for (std::string& name : taken) name = Lower(name);
  const std::string stem = SafeStem(db_name);
  const std::string extension = resource ? ".prc" : ".pdb";
  // Ends because the taken names are finite: "Cards.pdb", then "Cards-2.pdb", "Cards-3.pdb" and so
  // on.
  for (uint32_t n = 1;; ++n) {
    const std::string candidate =
        n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension;
    const std::string lower = Lower(candidate);
    // A "<name>.tmp" left by a crash does not take the name: the save
    // writes its temporary file over it.
    if (std::find(taken.begin(), taken.end(), lower) == taken.end()) {
      *file_name = candidate;
      return kOk;
    }
  }
}

int32_t CHandheldFolder::Install(const std::string& path, std::string* db_name,
                                 std::string* error) {
  FileBytes bytes;
  int32_t status = ReadWholeFile(env_, path, &bytes, error);
  if (status != kOk) return status;
  CPalmDatabase db;
  status = CPdbCodec::Decode(bytes.data.get(), bytes.size, &db, error);
  if (status != kOk) return status;
  // Set before anything is written, so the caller has the name even when a later step fails.
  if (db_name != nullptr) *db_name = db.name;
  FolderEntry existing;
  std::string file_name;
  status = Find(db.name, &existing, error);
  // Same name and kind: the present file is replaced under its own name, whatever that is. A
  // change of kind needs the other extension and so a new name.
  if (status == kOk && existing.header.IsResource() == db.IsResource()) {
    file_name = existing.file_name;
  } else if (status == kOk || status == kNotFound) {
    status = NewFileName(db.name, db.IsResource(), &file_name, error);
    if (status != kOk) return status;
  } else {
    return status;
  }
  // The file's own bytes: they decoded, so they are what any tool reads;
  // only a seed that would hand out an ID in use is raised.
  const uint32_t seed = CPdbCodec::SeedAbove(db);
  // With records 5 and 6 and a seed of 1, the four seed bytes become 7; the rest of the file is
  // stored as it came.
  if (seed != db.unique_id_seed) Put32(bytes.data.get() + kPdbOffSeed, seed);
  listed_.erase(file_name);
  status = WriteFileAtomicallyInPieces(
      env_, PathOf(file_name),
      [&bytes](const AppendBytes& append) {
        (void)append(bytes.data.get(), bytes.size);  // a failure is seen there
        return kOk;
      },
      error);
  // An empty name means Find met no such database, an equal one that it was overwritten. Only a
  // change of kind leaves an old file to remove.
  if (status != kOk || existing.file_name.empty() ||
      existing.file_name == file_name) {
    return status;
  }
  // A record database replaced by a resource database of the same name, or
  // the other way round: the old file goes, or the new one does not stay.
  status = Remove(existing.file_name, error);
  if (status != kOk && status != kNotFound) {
    // Keeps the reason of the first failure in *error, whatever the clean-up says.
    std::string ignored;
    (void)Remove(file_name, &ignored);
    return status;
  }
  return kOk;
}

}  // namespace hh

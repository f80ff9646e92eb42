/*
 * Keeps conduit registrations as sections of an INI file and holds none of them between calls:
 * each operation loads the file afresh, and a change saves it back whole. Create, Remove and
 * SetEntry load through LoadChecked, which parses every section, so one malformed registration
 * blocks all changes. SetField and SetValue both end in SetEntry, and Read turns a section back
 * into a ConduitRegistration. Find and List load without that check and parse only as far as they
 * need.
 */
#include "host/home/conduit_registry.h"

#include "host/home/home_result.h"

namespace hs {

namespace {

constexpr char kKind[] = "Kind";
constexpr char kValuePrefix[] = "Value.";

// SetField writes these spellings and Read matches them, so changing one makes Read reject files
// that hold the old name.
const char* FieldName(ConduitField field) {
  switch (field) {
    case ConduitField::kLibrary: return "Library";
    case ConduitField::kDirectory: return "Directory";
    case ConduitField::kInformation: return "Information";
    case ConduitField::kTitle: return "Title";
    case ConduitField::kUserName: return "UserName";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "";
}

// Takes an optional '-' and decimal digits, nothing else: "+1", " 1" and "1x" fail. *kind is
// written only on success.
bool ParseKind(const std::string& text, int32_t* kind) {
  // Eleven characters hold "-2147483648", the longest int32_t; the limit also keeps the sum below
  // within int64_t.
  if (text.empty() || text.size() > 11) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone "-" would otherwise pass as 0.
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  // The length check alone lets "2147483648" through, one above INT32_MAX.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *kind = static_cast<int32_t>(value);
  return true;
}

// Fills a local copy first, so *registration stays untouched when the section is corrupt.
int32_t Read(const CIniFile::Section& section,
             ConduitRegistration* registration) {
  ConduitRegistration r;
  r.creator_id = section.name;
  bool has_kind = false;
  const std::string prefix = kValuePrefix;
  for (const CIniFile::Entry& entry : section.entries) {
    const std::string& name = entry.first;
    const std::string& value = entry.second;
    if (name == kKind) {
      if (!ParseKind(value, &r.kind)) return kCorrupt;
      has_kind = true;
    } else if (name == FieldName(ConduitField::kLibrary)) {
      r.library = value;
      r.has_library = true;
    } else if (name == FieldName(ConduitField::kDirectory)) {
      // Neither the directory nor the user name has a flag, so an absent one looks like an empty
      // one.
      r.directory = value;
    } else if (name == FieldName(ConduitField::kInformation)) {
      r.information = value;
      r.has_information = true;
    } else if (name == FieldName(ConduitField::kTitle)) {
      r.title = value;
      r.has_title = true;
    } else if (name == FieldName(ConduitField::kUserName)) {
      r.user_name = value;
    } else if (name.compare(0, prefix.size(), prefix) == 0 &&
               name.size() > prefix.size()) {
      // "Value.TypeID" is kept as "TypeID"; a bare "Value." fails the size test and counts as
      // corrupt.
      r.values.emplace_back(name.substr(prefix.size()), value);
    } else {
      // A new field needs its branch here before anything writes it, or the whole registry stops
      // accepting changes.
      return kCorrupt;
    }
  }
  if (!has_kind) return kCorrupt;
  *registration = r;
  return kOk;
}

}  // namespace

// Stops at the first failure, with *file already loaded, so callers must test the result before
// using it.
int32_t CConduitRegistry::LoadChecked(CIniFile* file) const {
  int32_t result = home_.Load(FilePath(), file);
  for (size_t i = 0; result == kOk && i < file->sections().size(); ++i) {
    ConduitRegistration registration;
    result = Read(file->sections()[i], &registration);
  }
  return result;
}

int32_t CConduitRegistry::Create(const std::string& creator_id,
                                 int32_t kind) {
  CIniFile file;
  int32_t result = LoadChecked(&file);
  if (result != kOk) return result;
  if (file.HasSection(creator_id)) return kExists;
  // Setting Kind also brings the section into being, so no registration starts without the entry
  // Read requires.
  result = file.Set(creator_id, kKind, std::to_string(kind));
  if (result == kOk) result = home_.Save(FilePath(), file);
  return result;
}

int32_t CConduitRegistry::Remove(const std::string& creator_id) {
  CIniFile file;
  const int32_t result = LoadChecked(&file);
  if (result != kOk) return result;
  if (!file.RemoveSection(creator_id)) return kNotFound;
  return home_.Save(FilePath(), file);
}

int32_t CConduitRegistry::Find(const std::string& creator_id,
                               ConduitRegistration* registration) const {
  CIniFile file;
  const int32_t result = home_.Load(FilePath(), &file);
  if (result != kOk) return result;
  for (const CIniFile::Section& section : file.sections()) {
    // Only the section asked for is parsed; a malformed one elsewhere does not fail the lookup.
    if (section.name == creator_id) return Read(section, registration);
  }
  return kNotFound;
}

int32_t CConduitRegistry::List(
    std::vector<ConduitRegistration>* registrations) const {
  registrations->clear();
  CIniFile file;
  int32_t result = home_.Load(FilePath(), &file);
  if (result != kOk) return result;
  for (const CIniFile::Section& section : file.sections()) {
    ConduitRegistration registration;
    result = Read(section, &registration);
    if (result != kOk) {
      // All or nothing: callers never get the registrations read before the bad one.
      registrations->clear();
      return result;
    }
    registrations->push_back(registration);
  }
  return kOk;
}

int32_t CConduitRegistry::SetEntry(const std::string& creator_id,
                                   const std::string& name,
                                   const std::string& value) {
  CIniFile file;
  int32_t result = LoadChecked(&file);
  if (result != kOk) return result;
  // Without this check, Set would start a section that has no Kind, which Read rejects.
  if (!file.HasSection(creator_id)) return kNotFound;
  result = file.Set(creator_id, name, value);
  if (result == kOk) result = home_.Save(FilePath(), file);
  return result;
}

int32_t CConduitRegistry::SetField(const std::string& creator_id,
                                   ConduitField field,
                                   const std::string& value) {
  return SetEntry(creator_id, FieldName(field), value);
}

int32_t CConduitRegistry::SetValue(const std::string& creator_id,
                                   const std::string& name,
                                   const std::string& value) {
  // An empty name would store the entry "Value.", which Read treats as corrupt.
  if (name.empty()) return kBadArgument;
  return SetEntry(creator_id, kValuePrefix + name, value);
}

int32_t CConduitRegistry::GetValue(const std::string& creator_id,
                                   const std::string& name,
                                   std::string* value) const {
  ConduitRegistration registration;
  const int32_t result = Find(creator_id, &registration);
  if (result != kOk) return result;
  for (const auto& entry : registration.values) {
    if (entry.first == name) {
      *value = entry.second;
      return kOk;
    }
  }
  return kNotFound;
}

// Does not look at has_library: with no library written, the result is the program folder and a
// trailing separator.
std::string CConduitRegistry::LibraryPath(
    const ConduitRegistration& registration) const {
  return home_.ProgramFolder() + platform::PathSeparator() +
         registration.library;
}

}  // namespace hs

/*
 * Turns section and entry text into an ordered list in memory and back, and moves that text to and
 * from disk. Load reads a whole file and hands it to Parse; Save writes what Serialize gives to a
 * temporary file and swaps it in. Lookups and changes work on sections_ through Find, and new
 * entries pass SectionForEntry, which refuses text that Parse would read differently. Pointers
 * handed out point into sections_, so adding or removing sections can invalidate them.
 */
#include "host/home/ini_file.h"

#include "host/home/home_result.h"

namespace hs {

namespace {

// A carriage return is refused anywhere in a text to be written, though Parse keeps one inside a
// line: "a\rb" can be read but not set.
bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// The empty string counts as blank, which lets Parse look at line[0] after this test.
bool IsBlank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// Brackets are allowed, as Parse cuts just the outer pair: "[[odd] name]]" gives "[odd] name]".
bool CIniFile::IsWritableSection(const std::string& section) {
  return !section.empty() && !HasLineBreak(section);
}

bool CIniFile::IsWritableName(const std::string& name) {
  // A name starting with '[' or ';' would read back as a section or a
  // comment; blank names would read back as blank lines.
  return !name.empty() && !HasLineBreak(name) &&
         name.find('=') == std::string::npos && name[0] != '[' &&
         name[0] != ';' && !IsBlank(name);
}

bool CIniFile::IsWritableValue(const std::string& value) {
  return !HasLineBreak(value);
}

int32_t CIniFile::Parse(const std::string& text, uint32_t* bad_line) {
  sections_.clear();
  uint32_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline. A newline at the very end starts no further line, since
    // start then equals the text's size.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines and comments are skipped, so the number matches what an editor
    // shows.
    ++number;
    // Every carriage return before the line's end goes, not only one of a
    // CR LF: a value cannot end in one, as the writer cannot write it.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlank(line) || line[0] == ';') continue;
    // A line that opens with '[' but does not end in ']' goes on to the entry rule: "[a=b" is an
    // entry named "[a".
    if (line[0] == '[' && line.size() >= 2 && line.back() == ']') {
      Section section;
      section.name = line.substr(1, line.size() - 2);
      // A repeated header makes a second section of that name. Entries below go to the newest one,
      // while Find returns the first.
      sections_.push_back(section);
      continue;
    }
    // The first '=' splits the line, so "eq= a=b " gives the name "eq" and the value " a=b ".
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0 || sections_.empty()) {
      // Sections parsed so far are dropped, so a caller cannot mistake half a file for the whole.
      sections_.clear();
      if (bad_line != nullptr) *bad_line = number;
      return kCorrupt;
    }
    sections_.back().entries.emplace_back(line.substr(0, equals),
                                          line.substr(equals + 1));
  }
  return kOk;
}

std::string CIniFile::Serialize() const {
  std::string text;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) text += '\n';
    text += '[' + sections_[i].name + "]\n";
    for (const Entry& entry : sections_[i].entries) {
      text += entry.first + '=' + entry.second + '\n';
    }
  }
  return text;
}

int32_t CIniFile::Load(platform::Env* env, const std::string& path) {
  sections_.clear();
  platform::File* file = nullptr;
  int32_t error = env->OpenFile(path, platform::FileAccess::kRead,
                                platform::FileDisposition::kOpenExisting,
                                &file);
  if (error != 0) return env->IsNotFound(error) ? kOk : kIoError;
  std::string text;
  char buffer[4096];
  for (;;) {
    uint32_t got = 0;
    error = file->Read(buffer, sizeof buffer, &got);
    if (error != 0) break;
    if (got == 0) break;
    text.append(buffer, got);
  }
  // Closed before the error is looked at, so both ways out of the loop release the file.
  delete file;
  // The part already read is not parsed: a cut-off text could parse well and pass for the full
  // file.
  if (error != 0) return kIoError;
  return Parse(text);
}

int32_t CIniFile::Save(platform::Env* env, const std::string& path) const {
  const std::string text = Serialize();
  const std::string temporary = path + ".tmp";
  platform::File* file = nullptr;
  int32_t error = env->OpenFile(temporary, platform::FileAccess::kWrite,
                                platform::FileDisposition::kCreateAlways,
                                &file);
  if (error != 0) return kIoError;
  uint32_t put = 0;
  error = file->Write(text.data(), static_cast<uint32_t>(text.size()), &put);
  // A short write is a failure even when Write reports none. A text too long for 32 bits fails
  // here too, as put cannot equal its size.
  if (error == 0 && put != text.size()) error = -1;
  // Synced before the swap; otherwise the new name could reach the disk ahead of the data after a
  // crash.
  if (error == 0) error = file->Sync();
  delete file;
  if (error == 0) error = env->ReplaceFile(temporary, path);
  if (error != 0) {
    // The old file is untouched; only the partial copy goes.
    (void)env->RemoveFile(temporary);
    return kIoError;
  }
  return kOk;
}

CIniFile::Section* CIniFile::Find(const std::string& section) {
  for (Section& s : sections_) {
    if (s.name == section) return &s;
  }
  return nullptr;
}

const CIniFile::Section* CIniFile::Find(const std::string& section) const {
  for (const Section& s : sections_) {
    if (s.name == section) return &s;
  }
  return nullptr;
}

bool CIniFile::HasSection(const std::string& section) const {
  return Find(section) != nullptr;
}

const std::vector<CIniFile::Entry>* CIniFile::Entries(
    const std::string& section) const {
  const Section* s = Find(section);
  return s == nullptr ? nullptr : &s->entries;
}

// On false *value is unchanged; a null value makes this a plain test for presence.
bool CIniFile::Get(const std::string& section, const std::string& name,
                   std::string* value) const {
  const Section* s = Find(section);
  if (s == nullptr) return false;
  for (const Entry& entry : s->entries) {
    if (entry.first == name) {
      if (value != nullptr) *value = entry.second;
      return true;
    }
  }
  return false;
}

int32_t CIniFile::AddSection(const std::string& section) {
  if (!IsWritableSection(section)) return kBadArgument;
  if (Find(section) == nullptr) {
    Section s;
    s.name = section;
    sections_.push_back(s);
  }
  return kOk;
}

// All three texts are checked before the section is added, so a refused entry leaves no empty
// section behind. The lookup comes after AddSection because growing the vector can move its
// elements.
CIniFile::Section* CIniFile::SectionForEntry(const std::string& section,
                                             const std::string& name,
                                             const std::string& value) {
  if (!IsWritableSection(section) || !IsWritableName(name) ||
      !IsWritableValue(value)) {
    return nullptr;
  }
  (void)AddSection(section);  // checked above
  return Find(section);
}

int32_t CIniFile::Set(const std::string& section, const std::string& name,
                      const std::string& value) {
  Section* s = SectionForEntry(section, name, value);
  if (s == nullptr) return kBadArgument;
  // Only the first match changes; later entries of the same name keep their values.
  for (Entry& entry : s->entries) {
    if (entry.first == name) {
      entry.second = value;
      return kOk;
    }
  }
  s->entries.emplace_back(name, value);
  return kOk;
}

int32_t CIniFile::Append(const std::string& section, const std::string& name,
                         const std::string& value) {
  Section* s = SectionForEntry(section, name, value);
  if (s == nullptr) return kBadArgument;
  s->entries.emplace_back(name, value);
  return kOk;
}

bool CIniFile::Remove(const std::string& section, const std::string& name) {
  Section* s = Find(section);
  if (s == nullptr) return false;
  bool removed = false;
  // Runs from the back, so an erase shifts just the entries already visited. With three entries i
  // takes 2, 1, 0, and the test before the decrement keeps the unsigned index from wrapping.
  for (size_t i = s->entries.size(); i-- > 0;) {
    if (s->entries[i].first == name) {
      s->entries.erase(s->entries.begin() + static_cast<long>(i));
      removed = true;
    }
  }
  return removed;
}

// The index counts all entries of the section, whatever their names.
bool CIniFile::RemoveAt(const std::string& section, size_t index) {
  Section* s = Find(section);
  if (s == nullptr || index >= s->entries.size()) return false;
  s->entries.erase(s->entries.begin() + static_cast<long>(index));
  return true;
}

bool CIniFile::RemoveSection(const std::string& section) {
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].name == section) {
      sections_.erase(sections_.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

}  // namespace hs

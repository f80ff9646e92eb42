// The plain text format of every file of the HotSync home:
//
//   [section name]
//   name=value
//
// A line "[...]" opens a section (its name is everything between the first
// '[' and the last ']'); "name=value" lines follow, the name up to the
// first '=', the value to the end of the line, nothing trimmed, no quoting.
// Blank lines and lines starting with ';' are ignored; carriage returns at
// the end of a line (CR LF, or CR CR LF) are not part of it, so a value
// never ends in one. Sections and entries keep their order,
// and a name may occur more than once within a section (the install queue
// uses that).
//
// Files are saved atomically: the text goes to "<path>.tmp", is synced, and
// then replaces the file in one step, so that a reader sees either the old
// or the new file, never a mix.
#ifndef HOST_HOME_INI_FILE_H_
#define HOST_HOME_INI_FILE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace hs {

class CIniFile {
 public:
  using Entry = std::pair<std::string, std::string>;
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  // Replaces the contents with the parsed text. kCorrupt (and *bad_line,
  // counted from 1, when given) on an entry before the first section or a
  // line that is neither a section, an entry, a comment nor blank; the
  // contents are then empty.
  int32_t Parse(const std::string& text, uint32_t* bad_line = nullptr);
  std::string Serialize() const;

  // Reads a file. A missing file gives empty contents and kOk, so that a
  // home that was never written reads as empty. kIoError when the file
  // exists but cannot be read, kCorrupt when it does not parse.
  int32_t Load(platform::Env* env, const std::string& path);
  // Writes the file atomically. kIoError on any failure; the old file is
  // then left as it was.
  int32_t Save(platform::Env* env, const std::string& path) const;

  const std::vector<Section>& sections() const { return sections_; }
  bool HasSection(const std::string& section) const;
  // The section's entries in order, or null when there is no such section.
  const std::vector<Entry>* Entries(const std::string& section) const;
  // The first value of name in section; false when there is none.
  bool Get(const std::string& section, const std::string& name,
           std::string* value) const;

  // Changes are checked first: kBadArgument for a section or name that
  // cannot be written back (empty name, '=' in a name, a line break
  // anywhere, a section name that would not read back as one).
  int32_t AddSection(const std::string& section);
  // Sets the first entry of name (appends one when there is none), adding
  // the section when needed.
  int32_t Set(const std::string& section, const std::string& name,
              const std::string& value);
  // Appends an entry, even when name already occurs.
  int32_t Append(const std::string& section, const std::string& name,
                 const std::string& value);
  // Removes every entry of name; false when there was none.
  bool Remove(const std::string& section, const std::string& name);
  // Removes the entry at index of section; false when there is none.
  bool RemoveAt(const std::string& section, size_t index);
  bool RemoveSection(const std::string& section);

  static bool IsWritableSection(const std::string& section);
  static bool IsWritableName(const std::string& name);
  static bool IsWritableValue(const std::string& value);

 private:
  Section* Find(const std::string& section);
  const Section* Find(const std::string& section) const;
  // The section an entry goes to, added when needed; null when the entry
  // cannot be written back.
  Section* SectionForEntry(const std::string& section, const std::string& name,
                           const std::string& value);

  std::vector<Section> sections_;
};

}  // namespace hs

#endif  // HOST_HOME_INI_FILE_H_

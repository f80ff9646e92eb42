/*
 * Keeps decisions per database in a small text file of bracketed sections with key=value lines.
 * Load reads the file into sections_, the named getters and setters work on that memory only, and
 * Save writes it back whole. A change is therefore lost unless Save follows, and a Save without a
 * Load before it replaces whatever the file held.
 */
#include "product/dudozod_decision_file.h"

#include <cstdlib>

#include "platform/env.h"
#include "support/result_codes.h"

using platform::Env;

namespace {

// These section names are part of the file format; under a changed name, entries already on disk
// would no longer be found.
constexpr char kLastDecided[] = "LastDecided";
constexpr char kUnfinished[] = "UnfinishedCopy";

bool IsBlank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// A decimal number, with an optional minus sign, and nothing else.
bool ParseTime(const std::string& text, int64_t* time) {
  // The longest int64_t is a minus sign and 19 digits, 20 characters.
  if (text.empty() || text.size() > 20) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  // Checked by hand because strtoll would accept leading blanks and ignore text after the digits.
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  *time = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

CDudozodDecisionFile::CDudozodDecisionFile(const std::string& directory) {
  path_ = directory;
  // An empty directory gets no separator, so the path is the bare file name.
  if (!path_.empty() && path_.back() != platform::PathSeparator()) {
    path_ += platform::PathSeparator();
  }
  path_ += kDecisionFileName;
}

// Tells whether a name survives Save and Load as a key. Load splits at the first equals sign, so
// "a=b" would come back as key "a"; a leading bracket or semicolon could make the line a section
// or a comment. Set does not check this, so callers ask first.
bool CDudozodDecisionFile::IsKeyName(const std::string& db_name) {
  return !db_name.empty() && !IsBlank(db_name) &&
         db_name.find_first_of("=\r\n") == std::string::npos &&
         db_name[0] != '[' && db_name[0] != ';';
}

int32_t CDudozodDecisionFile::Load(std::string* reason) {
  // Cleared before anything can fail: after an error the object holds no entries rather than old
  // ones.
  sections_.clear();
  Env* env = Env::Current();
  platform::File* file = nullptr;
  int32_t error = env->OpenFile(path_, platform::FileAccess::kRead,
                                platform::FileDisposition::kOpenExisting, &file);
  if (file == nullptr) {
    if (env->IsNotFound(error)) return rc::kOk;  // nothing decided yet
    *reason = env->ErrorText(error);
    return rc::kNoFileOrUnreadable;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    uint32_t got = 0;
    error = file->Read(buffer, sizeof buffer, &got);
    if (error != 0 || got == 0) break;
    text.append(buffer, got);
  }
  // Released before the error check, so both outcomes close the file.
  delete file;
  if (error != 0) {
    *reason = env->ErrorText(error);
    return rc::kNoFileOrUnreadable;
  }
  size_t start = 0;
  uint32_t number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines and comments are not kept, so the next Save drops them from the file.
    if (IsBlank(line) || line[0] == ';') continue;
    if (line[0] == '[' && line.size() >= 2 && line.back() == ']') {
      // A repeated section name gets a second Section; Find, Set and Remove look through all of
      // that name.
      sections_.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    const size_t equals = line.find('=');
    // An entry needs a key and a section above it. One bad line rejects the whole file, so a
    // caller never works with half of the decisions.
    if (equals == std::string::npos || equals == 0 || sections_.empty()) {
      sections_.clear();
      *reason = "Line " + std::to_string(number) + " is no entry";
      return rc::kNoFileOrUnreadable;
    }
    // Only the first equals sign separates: "a=b=c" gives key "a" and value "b=c".
    sections_.back().entries.emplace_back(line.substr(0, equals),
                                          line.substr(equals + 1));
  }
  return rc::kOk;
}

int32_t CDudozodDecisionFile::Save(std::string* reason) const {
  std::string text;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += "[" + sections_[i].name + "]\r\n";
    for (const auto& entry : sections_[i].entries) {
      text += entry.first + "=" + entry.second + "\r\n";
    }
  }
  Env* env = Env::Current();
  // The new text goes to a second file beside the real one, which is replaced only after write and
  // sync have succeeded.
  const std::string temporary = path_ + ".new";
  platform::File* file = nullptr;
  int32_t error = env->OpenFile(temporary, platform::FileAccess::kWrite,
                                platform::FileDisposition::kCreateAlways, &file);
  if (file == nullptr) {
    *reason = env->ErrorText(error);
    return rc::kWriteFailed;
  }
  uint32_t put = 0;
  if (!text.empty()) {
    error = file->Write(text.data(), static_cast<uint32_t>(text.size()), &put);
  }
  // A write can report no error and still store fewer bytes than asked; that counts as a failure
  // too.
  const bool short_write = error == 0 && put != text.size();
  if (error == 0 && !short_write) error = file->Sync();
  delete file;
  if (error == 0 && !short_write) error = env->ReplaceFile(temporary, path_);
  if (error != 0 || short_write) {
    // The file as it was stays; only the partial copy goes.
    (void)env->RemoveFile(temporary);
    *reason = short_write ? std::string("The disk is full") : env->ErrorText(error);
    return rc::kWriteFailed;
  }
  return rc::kOk;
}

// The result points into sections_, so it must not be used after a Load, Set or Remove. With
// duplicate keys the first in file order wins.
const std::string* CDudozodDecisionFile::Find(const char* section,
                                              const std::string& key) const {
  for (const Section& s : sections_) {
    if (s.name != section) continue;
    for (const auto& entry : s.entries) {
      if (entry.first == key) return &entry.second;
    }
  }
  return nullptr;
}

void CDudozodDecisionFile::Set(const char* section, const std::string& key,
                               const std::string& value) {
  Section* target = nullptr;
  for (Section& s : sections_) {
    if (s.name != section) continue;
    for (auto& entry : s.entries) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    // Remembers the first section of this name but keeps searching, since a later one of the same
    // name may hold the key.
    if (target == nullptr) target = &s;
  }
  if (target == nullptr) {
    sections_.push_back({section, {}});
    // Taken after push_back, which may move the sections.
    target = &sections_.back();
  }
  target->entries.emplace_back(key, value);
}

// Removes every entry with this key, duplicates included; if one stayed, Find would still report
// it.
void CDudozodDecisionFile::Remove(const char* section, const std::string& key) {
  for (size_t k = 0; k < sections_.size();) {
    Section& s = sections_[k];
    bool emptied = false;
    if (s.name == section) {
      for (size_t i = 0; i < s.entries.size();) {
        if (s.entries[i].first == key) {
          s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(i));
          // Set only when an erase leaves nothing, so a section that was empty before stays.
          emptied = s.entries.empty();
        } else {
          ++i;
        }
      }
    }
    // A section this removal emptied goes with its last entry.
    if (emptied) {
      // k stays put, because the next section has moved into this place.
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
}

// Returns false both for a missing entry and for one that is no number; LastDecidedReadable tells
// the two apart.
bool CDudozodDecisionFile::LastDecided(const std::string& db_name,
                                       int64_t* time) const {
  const std::string* value = Find(kLastDecided, db_name);
  return value != nullptr && ParseTime(*value, time);
}

bool CDudozodDecisionFile::LastDecidedReadable(const std::string& db_name) const {
  const std::string* value = Find(kLastDecided, db_name);
  int64_t time = 0;
  // A missing entry counts as readable; only a value that is present and no number gives false.
  return value == nullptr || ParseTime(*value, &time);
}

void CDudozodDecisionFile::SetLastDecided(const std::string& db_name,
                                          int64_t time) {
  Set(kLastDecided, db_name, std::to_string(time));
}

bool CDudozodDecisionFile::Unfinished(const std::string& db_name) const {
  // Presence alone counts; the stored time is not parsed, so even a damaged value marks the copy
  // as unfinished.
  return Find(kUnfinished, db_name) != nullptr;
}

void CDudozodDecisionFile::SetUnfinished(const std::string& db_name,
                                         int64_t since) {
  Set(kUnfinished, db_name, std::to_string(since));
}

void CDudozodDecisionFile::ClearUnfinished(const std::string& db_name) {
  Remove(kUnfinished, db_name);
}

// CDudozodDecisionFile: the conduit's own file in the user directory,
// VavavadEdadure.ini. Per card database (key: the handheld database's
// name) it keeps
//
//   [LastDecided]     the time at which the conduit last really decided
//                     that database's direction (decimal seconds since
//                     1970, in the local time base the decision compares);
//   [UnfinishedCopy]  a mark set before a copy from the card file to the
//                     handheld starts rewriting the handheld and cleared
//                     when that copy completed (the value: when it began).
//
// Sections and lines it does not know are kept as they are. The file is
// replaced whole, through a temporary file and a rename.
#ifndef PRODUCT_DUDOZOD_DECISION_FILE_H_
#define PRODUCT_DUDOZOD_DECISION_FILE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr char kDecisionFileName[] = "VavavadEdadure.ini";

class CDudozodDecisionFile {
 public:
  explicit CDudozodDecisionFile(const std::string& directory);

  // Reads the file. 0, also when there is none (then it is empty); 4378
  // when it cannot be read or does not parse, with the reason.
  int32_t Load(std::string* reason);
  // Writes the file. 0, or 4384 with the reason; the old file then stays.
  int32_t Save(std::string* reason) const;

  // False when the database has no time, or its value is no number.
  bool LastDecided(const std::string& db_name, int64_t* time) const;
  // False when the value is there but no decimal number.
  bool LastDecidedReadable(const std::string& db_name) const;
  void SetLastDecided(const std::string& db_name, int64_t time);
  bool Unfinished(const std::string& db_name) const;
  void SetUnfinished(const std::string& db_name, int64_t since);
  void ClearUnfinished(const std::string& db_name);

  // True when a name can be a key of the file (it reads back as itself).
  static bool IsKeyName(const std::string& db_name);

  const std::string& path() const { return path_; }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const std::string* Find(const char* section, const std::string& key) const;
  void Set(const char* section, const std::string& key, const std::string& value);
  void Remove(const char* section, const std::string& key);

  std::string path_;
  std::vector<Section> sections_;
};

#endif  // PRODUCT_DUDOZOD_DECISION_FILE_H_

// setupkit's configuration file: lines of "TAG=value" with nine tags.
//
// Lines are read as fgets reads them into a 256-byte buffer: at most 255
// characters, so a longer line goes on as the next line, and every line,
// comments and blank ones included, is counted. A CR before the line feed
// is dropped first, as a text-mode read does on Windows. A line that is
// only its line end is skipped; one whose first character is ';' is a
// comment. The tag is everything before the first '=', untrimmed and case
// sensitive; the value everything after it, without leading blanks and
// tabs and without trailing line ends, blanks and tabs.
#ifndef INSTALLER_SETUP_CONFIG_H_
#define INSTALLER_SETUP_CONFIG_H_

#include <string>
#include <vector>

namespace installer {

class CSetupConfig {
 public:
  // Every value is held in a 256-byte buffer in the original layout; a
  // value is at most 255 bytes since a line is.
  static constexpr size_t kLineChars = 255;
  static constexpr char kDefaultLibrary[] = "Zozeziv.dll";

  // Reads the configuration text, appending the echo and error lines to
  // *output. Reading stops at the first malformed line; the values read
  // until then stay. False when a line stopped the reading.
  bool Read(const std::string& text, std::string* output);

  const std::string& creator_id() const { return creator_id_; }
  const std::string& type_id() const { return type_id_; }
  const std::string& directory() const { return directory_; }
  const std::string& title() const { return title_; }
  const std::string& user_name() const { return user_name_; }
  const std::string& information() const { return information_; }
  const std::string& install() const { return install_; }
  const std::string& local_install() const { return local_install_; }
  const std::string& library() const { return library_; }

  // Splits a list value at each comma and trims every item like a value.
  static std::vector<std::string> SplitList(const std::string& list);
  // A value's trimming: blanks and tabs at the start; line ends, blanks
  // and tabs at the end.
  static std::string TrimValue(const std::string& value);

 private:
  // False when the line stops the reading (its message is in *output).
  bool ReadLine(const std::string& line, int line_number, std::string* output);

  std::string creator_id_;
  std::string type_id_;
  std::string directory_;
  std::string title_;
  std::string user_name_;
  std::string information_;
  std::string install_;
  std::string local_install_;
  std::string library_ = kDefaultLibrary;
};

}  // namespace installer

#endif  // INSTALLER_SETUP_CONFIG_H_

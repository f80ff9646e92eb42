/*
 * Turns configuration text into the stored values of a CSetupConfig object and a text of messages
 * about it. Read drops the CR of each CR LF, cuts the text into numbered lines and hands them in
 * order to ReadLine, which stores a value, skips the line or ends the reading. Nothing is cleared
 * at the start, so values from an earlier Read stay until a later line replaces them. SplitList
 * stands apart and works on a value already read.
 */
#include "installer/setup_config.h"

namespace installer {

// Before C++17 a static constexpr member needs this definition outside the class once its address
// is used, as the initializer of library_ does.
constexpr char CSetupConfig::kDefaultLibrary[];

std::string CSetupConfig::TrimValue(const std::string& value) {
  size_t start = 0;
  while (start < value.size() && (value[start] == ' ' || value[start] == '\t'))
    ++start;
  size_t end = value.size();
  // Stopping at start keeps the length from going below zero: a value of blanks gives start == end
  // and so an empty text.
  while (end > start && (value[end - 1] == '\n' || value[end - 1] == '\r' ||
                         value[end - 1] == ' ' || value[end - 1] == '\t'))
    --end;
  return value.substr(start, end - start);
}

std::vector<std::string> CSetupConfig::SplitList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    if (comma == std::string::npos) {
      // The piece after the last comma is added even when empty, so an empty list gives one empty
      // item and "a," gives "a" and "".
      items.push_back(TrimValue(list.substr(start)));
      return items;
    }
    items.push_back(TrimValue(list.substr(start, comma - start)));
    start = comma + 1;
  }
}

bool CSetupConfig::Read(const std::string& raw, std::string* output) {
  // Text mode: CR LF reads as LF.
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  size_t position = 0;
  int line_number = 0;
  while (position < text.size()) {
    // One fgets: up to and including the line feed, at most 255 characters.
    size_t end = position;
    while (end < text.size() && end - position < kLineChars) {
      if (text[end++] == '\n') break;
    }
    std::string line = text.substr(position, end - position);
    position = end;
    ++line_number;
    // The line is a C string: a NUL byte ends it.
    line = line.c_str();
    if (!ReadLine(line, line_number, output)) return false;
  }
  return true;
}

bool CSetupConfig::ReadLine(const std::string& line, int line_number,
                            std::string* output) {
  if (line.empty() || line == "\n") return true;
  if (line[0] == ';') return true;
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    *output += "Error in line " + std::to_string(line_number) + "\n";
    return false;
  }
  const std::string tag = line.substr(0, equals);
  const std::string value = TrimValue(line.substr(equals + 1));
  if (tag == "CREATORID") {
    // The cut comes after the trimming, so " Abcdefg" gives "Abcd"; a shorter value stays short.
    creator_id_ = value.substr(0, 4);
    *output += "CreatorID: '" + creator_id_ + "'\n";
    return true;
  }
  if (tag == "TYPEID") {
    type_id_ = value;
    *output += "TypeIDs: '" + type_id_ + "'\n";
    return true;
  }
  // The tags whose value is kept without an echo.
  static const struct {
    const char* tag;
    std::string CSetupConfig::*value;
  } kQuietTags[] = {
      {"DIRECTORY", &CSetupConfig::directory_},
      {"TITLE", &CSetupConfig::title_},
      {"USERNAME", &CSetupConfig::user_name_},
      {"INFORMATION", &CSetupConfig::information_},
      {"INSTALL", &CSetupConfig::install_},
      {"LOCAL_INSTALL", &CSetupConfig::local_install_},
      {"DLL_INSTALL", &CSetupConfig::library_},
  };
  for (const auto& quiet : kQuietTags) {
    if (tag == quiet.tag) {
      // An empty value is stored too, so "DLL_INSTALL=" replaces the default library name.
      this->*quiet.value = value;
      return true;
    }
  }
  *output += "Unknown tag (" + tag + ") in line " +
             std::to_string(line_number) + "\n";
  return false;
}

}  // namespace installer

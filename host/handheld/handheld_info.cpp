/*
 * Reads and writes the handheld's settings as INI-style text. Load fetches the whole file and
 * hands it to Parse, which walks the text line by line, remembers the current section and fills a
 * copy of the object that replaces the real one only after the last line was accepted. Save goes
 * the other way: it checks the text values, builds the text with Format and writes it atomically.
 * Failures come back as status codes, with a message when the caller passed a string for it.
 */
#include "host/handheld/handheld_info.h"

#include <vector>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"

namespace hh {

namespace {

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  // The carriage return is stripped at the end only, which is where a CRLF file leaves it once the
  // text is split at line feeds.
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' ||
                         text[end - 1] == '\r')) {
    --end;
  }
  return text.substr(begin, end - begin);
}

bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  size_t i = 0;
  uint32_t base = 10;
  // A bare "0x" is too short for this branch, so it is read as decimal and refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    result = result * base + digit;
    // Checking after each digit keeps the result below 2^32 before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is.
    if (result > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<uint32_t>(result);
  return true;
}

std::string Hex(uint32_t value) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "0x";
  // Eight digits, highest first, leading zeros included: 0x03503000 keeps its first 0.
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(value >> shift) & 15];
  return text;
}

}  // namespace

int32_t CHandheldInfo::Parse(const std::string& text, std::string* error) {
  // Starting from the current fields means that keys absent from the text keep their present
  // values.
  CHandheldInfo parsed = *this;
  std::string section;
  size_t line_number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_number;
    // Returns the status as well, so that a caller can refuse and leave Parse in one statement.
    auto refuse = [&](const std::string& why) {
      if (error != nullptr) {
        *error = "line " + std::to_string(line_number) + ": " + why;
      }
      return kCorrupt;
    };
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // This also refuses a lone "[", so the name below is cut from at least two characters.
      if (line.back() != ']') return refuse("unterminated section name");
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    // Only the first '=' separates: "Name=a=b" gives the value "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return refuse("expected key=value");
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (key.empty()) return refuse("empty key");
    // Stays null for text fields and for unknown keys or sections, whose values are therefore not
    // checked as numbers.
    uint32_t* number = nullptr;
    if (section == "User") {
      if (key == "Name") {
        parsed.user_name = value;
      } else if (key == "UserID") {
        number = &parsed.user_id;
      } else if (key == "LastSyncPC") {
        number = &parsed.last_sync_pc;
      } else if (key == "LastSyncTime") {
        number = &parsed.last_sync_time;
      } else if (key == "LastSuccessTime") {
        number = &parsed.last_success_time;
      }
    } else if (section == "System") {
      if (key == "ProductID") {
        parsed.product_id = value;
      } else if (key == "RomVersion") {
        number = &parsed.rom_version;
      } else if (key == "Locale") {
        number = &parsed.locale;
      }
    }
    if (number != nullptr && !ParseNumber(value, number)) {
      return refuse("not a number: " + value);
    }
    if (end == text.size()) break;
  }
  *this = parsed;
  return kOk;
}

std::string CHandheldInfo::Format() const {
  std::string text;
  text += "[User]\n";
  text += "Name=" + user_name + "\n";
  text += "UserID=" + std::to_string(user_id) + "\n";
  text += "LastSyncPC=" + std::to_string(last_sync_pc) + "\n";
  text += "LastSyncTime=" + std::to_string(last_sync_time) + "\n";
  text += "LastSuccessTime=" + std::to_string(last_success_time) + "\n";
  text += "[System]\n";
  text += "RomVersion=" + Hex(rom_version) + "\n";
  text += "Locale=" + std::to_string(locale) + "\n";
  text += "ProductID=" + product_id + "\n";
  return text;
}

int32_t CHandheldInfo::Load(platform::Env* env, const std::string& path,
                            std::string* error) {
  std::vector<uint8_t> bytes;
  const int32_t status = ReadWholeFile(env, path, &bytes, error);
  if (status != kOk) return status;
  return Parse(std::string(bytes.begin(), bytes.end()), error);
}

int32_t CHandheldInfo::Save(platform::Env* env, const std::string& path,
                            std::string* error) const {
  // A name with a line break would read back as another line.
  for (const std::string* value : {&user_name, &product_id}) {
    // Checked before anything is written, so a refused save leaves an existing file alone.
    if (value->find_first_of("\r\n") != std::string::npos) {
      if (error != nullptr) *error = "line break in a value";
      return kBadName;
    }
  }
  const std::string text = Format();
  return WriteFileAtomically(env, path,
                             std::vector<uint8_t>(text.begin(), text.end()),
                             error);
}

}  // namespace hh

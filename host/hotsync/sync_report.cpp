/*
 * Collects the events of one HotSync in memory and renders them as JSON on request. The host
 * brackets the run with Start and End and each conduit with ConduitStarts and ConduitEnds, while
 * observer events name the database in use. Record totals come from differences between readings
 * of running counters: Count charges what has moved since the last reading to the current
 * database, so it has to run before current_ changes. Json reads the collected state without
 * changing it and passes its texts through Quote.
 */
#include "host/hotsync/sync_report.h"

#include "host/handheld/civil_date.h"
#include "host/hotsync/result_text.h"
#include "host/hotsync/sync_mode_choice.h"
#include "platform/text.h"

namespace hotsync {

namespace {

// Strict check that decides whether Quote converts a text. It decodes each sequence and rejects
// stray or missing continuation bytes, overlong forms, surrogates and values above U+10FFFF. An
// empty text passes.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    uint32_t c = 0, min = 0;
    if (b < 0x80) {
      ++i;
      // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of
      // ASCII; they end in the final else.
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1; c = b & 0x1F; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2; c = b & 0x0F; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3; c = b & 0x07; min = 0x10000;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so it must lie inside the text before
    // the loop reads it.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t t = static_cast<uint8_t>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // The lead byte ranges alone let some bad values through: E0 80 80 decodes to 0, below min
    // 0x800, and F4 90 80 80 decodes to 0x110000.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

const char kHex[] = "0123456789abcdef";

}  // namespace

std::string CSyncReport::Quote(const std::string& raw) {
  std::string text = raw;
  if (!IsUtf8(text)) {
    std::string converted;
    if (platform::ConvertToUtf8(platform::ActiveCodePage(), raw, &converted)) {
      text = converted;
    } else {
      // An unknown code page: each byte as the character of its value.
      text.clear();
      for (char ch : raw) {
        const uint8_t b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
          text += ch;
        } else {
          // Two bytes are enough for values up to 0xFF: 0xE4 becomes 0xC3 (0xC0 | 3) and 0xA4
          // (0x80 | 0x24).
          text += static_cast<char>(0xC0 | (b >> 6));
          text += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
    }
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Going byte by byte cannot split a character, since every byte of a multi-byte UTF-8 sequence
  // is 0x80 or above and falls through to the plain append.
  for (char ch : text) {
    const uint8_t b = static_cast<uint8_t>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string CSyncReport::TimeText(int64_t t) {
  const hh::CivilTime c = hh::CivilFromSeconds(t);
  char text[32];
  // The text carries no zone suffix, because the seconds are already local. A four-digit year
  // takes 19 characters and the terminator.
  platform::Format(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", c.year,
                   static_cast<int>(c.month), static_cast<int>(c.day),
                   static_cast<int>(c.hour), static_cast<int>(c.minute),
                   static_cast<int>(c.second));
  return text;
}

void CSyncReport::Start(int64_t local_time, const std::string& user,
                        const std::string& handheld) {
  start_ = local_time;
  user_ = user;
  handheld_ = handheld;
}

void CSyncReport::ConduitStarts(const std::string& name,
                                const std::string& creator, int32_t mode) {
  Conduit c;
  c.name = name;
  c.creator = creator;
  c.mode = mode;
  // The result keeps its default 0 until ConduitEnds fills it in on this last element.
  conduits_.push_back(c);
  // No database is current until the new conduit names one, so nothing is charged to the previous
  // conduit's last database.
  current_ = 0;
}

void CSyncReport::ConduitEnds(int32_t result) {
  // Must come before current_ is cleared, or the records since the last reading would be lost to
  // the conduit's last database.
  Count();
  current_ = 0;
  if (!conduits_.empty()) conduits_.back().result = result;
}

void CSyncReport::End(int64_t local_time, int exit_status,
                      const std::vector<LogEntry>& entries) {
  end_ = local_time;
  exit_status_ = exit_status;
  entries_ = entries;
}

// Takes a reading and charges the difference to the current database. With the last reading at 34
// read and 2 written, counters of 36 and 2 add 2 and 0. Without a counts function the totals stay
// 0, but databases are still listed.
void CSyncReport::Count() {
  if (counts_ == nullptr) return;
  uint32_t read = 0, written = 0;
  counts_(&read, &written);
  // The counters start afresh with every attach.
  if (read < read_ || written < written_) read_ = written_ = 0;
  if (current_ > 0) {
    databases_[current_ - 1].records_read += read - read_;
    databases_[current_ - 1].records_written += written - written_;
  }
  // Stored even when no database is current, so that such records are not charged to the next one
  // named.
  read_ = read;
  written_ = written;
}

void CSyncReport::OnDatabase(const std::string& name) {
  // Closes the account of the database named before; naming the same one again just adds its
  // progress so far.
  Count();
  const std::string conduit = conduits_.empty() ? "" : conduits_.back().name;
  current_ = 0;
  for (size_t i = 0; i < databases_.size(); ++i) {
    // Name and conduit together form the key, so the same database opened by two conduits gets two
    // entries.
    if (databases_[i].name == name && databases_[i].conduit == conduit) {
      current_ = i + 1;
    }
  }
  if (current_ == 0) {
    Database d;
    d.name = name;
    d.conduit = conduit;
    databases_.push_back(d);
    current_ = databases_.size();
  }
  if (next_ != nullptr) next_->OnDatabase(name);
}

void CSyncReport::OnRecords(uint32_t records_done, uint32_t record_count) {
  // Counted when the database changes or the conduit ends: the counters
  // start afresh only at an attach, never within a conduit, so the
  // records of a database add up the same.
  if (next_ != nullptr) next_->OnRecords(records_done, record_count);
}

std::string CSyncReport::Json() const {
  std::string j = "{\n";
  j += "  \"start\": " + Quote(TimeText(start_)) + ",\n";
  j += "  \"end\": " + Quote(TimeText(end_)) + ",\n";
  j += "  \"user\": " + Quote(user_) + ",\n";
  j += "  \"handheld\": " + Quote(handheld_) + ",\n";
  j += "  \"exit_status\": " + std::to_string(exit_status_) + ",\n";
  j += "  \"conduits\": [";
  for (size_t i = 0; i < conduits_.size(); ++i) {
    const Conduit& c = conduits_[i];
    // The comma goes before each element but the first, so none trails the last one, which JSON
    // forbids.
    j += i == 0 ? "\n" : ",\n";
    j += "    {\"name\": " + Quote(c.name) + ", \"creator\": " +
         Quote(c.creator) + ", \"mode\": " + std::to_string(c.mode) +
         ", \"mode_name\": " + Quote(CSyncModeChoice::ModeName(c.mode)) +
         ", \"result\": " + std::to_string(c.result) +
         ", \"result_text\": " + Quote(CResultText::Meaning(c.result)) + "}";
  }
  // An empty list closes on the same line, as "[],".
  j += conduits_.empty() ? "],\n" : "\n  ],\n";
  j += "  \"databases\": [";
  for (size_t i = 0; i < databases_.size(); ++i) {
    const Database& d = databases_[i];
    j += i == 0 ? "\n" : ",\n";
    j += "    {\"name\": " + Quote(d.name) + ", \"conduit\": " +
         Quote(d.conduit) + ", \"records_read\": " +
         std::to_string(d.records_read) + ", \"records_written\": " +
         std::to_string(d.records_written) + "}";
  }
  j += databases_.empty() ? "],\n" : "\n  ],\n";
  j += "  \"log\": [";
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Appended piece by piece, with no temporary string per entry.
    j += i == 0 ? "\n" : ",\n";
    j += "    {\"activity\": ";
    j += std::to_string(entries_[i].activity);
    j += ", \"text\": ";
    j += Quote(entries_[i].text);
    j += '}';
  }
  // The log is the last member of the object, so no comma follows its bracket.
  j += entries_.empty() ? "]\n" : "\n  ]\n";
  return j + "}\n";
}

}  // namespace hotsync

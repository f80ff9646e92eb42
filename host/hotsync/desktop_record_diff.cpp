/*
 * Tells what happened to a record file by turning its old and new bytes into lists of entries and
 * pairing those up. Compare resets the counts, has Read load both files, and hands the two lists
 * to Match. Read chooses one of three parsers by extension and leading bytes; the parser reduces a
 * record to an ID, a content string and, for cards, a key. Match then needs no knowledge of the
 * formats: paired entries with different content are changed, unpaired old ones deleted and
 * unpaired new ones added. A parser that returns false ends the comparison before anything is
 * matched.
 */
#include "host/hotsync/desktop_record_diff.h"

#include <deque>
#include <map>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"
#include "product/card_file.h"
#include "product/product_record_file.h"
#include "store/record_file_format.h"

namespace hotsync {

namespace {

// The last extension of a path's file name ("" when it has none).
std::string Extension(const std::string& path) {
  // Finds the last dot and the last separator; a dot before the separator belongs to a folder
  // name. For "dir.dat/file" the dot is at 3 and the separator at 7, so the result is empty.
  const size_t dot = path.find_last_of('.');
  const size_t cut = path.find_last_of("/\\");
  if (dot == std::string::npos || (cut != std::string::npos && cut > dot)) {
    return std::string();
  }
  return path.substr(dot + 1);
}

// Folds only a to z, so the result does not depend on the locale and other bytes pass through
// unchanged.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// As the conduit tells a card file: exactly "kkt", lower case.
bool IsCardFile(const std::string& path) { return Extension(path) == "kkt"; }

// Writes the length as two bytes, low byte first, ahead of the field, so that joined fields cannot
// run into each other. Without it the pairs "ab", "c" and "a", "bc" would both give "abc" and a
// real change would go unseen. A field must be shorter than 65536 bytes for its length to fit.
void AppendField(std::string* content, const std::string& field) {
  content->push_back(static_cast<char>(field.size() & 0xFF));
  content->push_back(static_cast<char>(field.size() >> 8));
  content->append(field);
}

// Takes the length explicitly, so zero bytes inside the range are kept and take part in the
// comparison.
std::string Bytes(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The index counts from zero and the message from one: index 1 of 2 reads "record 2 of 2".
std::string RecordOf(size_t index, uint64_t count) {
  return "record " + std::to_string(index + 1) + " of " + std::to_string(count);
}

}  // namespace

bool CDesktopRecordDiff::IsRecordFile(const std::string& path) {
  // Only the last extension counts, so "Vocab.kkt.bak" gives "BAK" and is refused.
  const std::string extension = Upper(Extension(path));
  // "KKT" in capitals is a product record file to the conduit.
  return extension == "DAT" || extension == "ARC" || extension == "KKT";
}

bool CDesktopRecordDiff::ReadCardFile(const std::vector<uint8_t>& bytes,
                                      std::vector<Entry>* entries) {
  // The header entry is never examined; a trailing part shorter than an
  // entry is ignored, as the conduit's reader ignores them.
  constexpr size_t kEntry = CCardFile::kEntrySize;
  // An entry is read only when all its bytes are there, which lets the field reads below go
  // without bounds checks of their own.
  for (size_t at = kEntry; at + kEntry <= bytes.size(); at += kEntry) {
    const uint8_t* e = bytes.data() + at;
    Entry entry;
    // The first text is kept twice: as the key, by which Match can recognise an edited card, and
    // inside the content, so that a new first text still counts as a change.
    entry.key = CCardFile::FieldText(e, CCardFile::kFirstText,
                                     CCardFile::kTextArea);
    AppendField(&entry.content, entry.key);
    AppendField(&entry.content, CCardFile::FieldText(e, CCardFile::kSecondText,
                                                     CCardFile::kTextArea));
    AppendField(&entry.content, CCardFile::FieldText(e, CCardFile::kThirdText,
                                                     CCardFile::kTextArea));
    // The value goes in as its four raw bytes; only equality matters, so it needs no decoding.
    AppendField(&entry.content, Bytes(e + CCardFile::kValue, 4));
    AppendField(&entry.content, CCardFile::FieldText(e, CCardFile::kFirstShort,
                                                     CCardFile::kShortArea));
    AppendField(&entry.content, CCardFile::FieldText(e, CCardFile::kSecondShort,
                                                     CCardFile::kShortArea));
    entries->push_back(entry);
  }
  return true;
}

bool CDesktopRecordDiff::ReadGenericFile(const std::vector<uint8_t>& bytes,
                                         std::vector<Entry>* entries,
                                         std::string* error) {
  // Sizes and offsets are held in 64 bits. The two information sizes come from the file and may be
  // near the 32-bit limit, and their sum must not wrap round to a small offset that passes the
  // check below.
  const uint64_t size = bytes.size();
  if (size < recfile::kHeaderSize) {
    *error = "it ends inside its database header";
    return false;
  }
  const uint8_t* p = bytes.data();
  const uint32_t count = recfile::Get32(p + recfile::kHdrRecordCount);
  uint64_t at = recfile::kHeaderSize;
  at += recfile::Get32(p + recfile::kHdrAppInfoSize);
  at += recfile::Get32(p + recfile::kHdrSortInfoSize);
  if (at > size) {
    *error = "it ends inside its application or sort information";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The fixed header must be whole before the size field inside it may be read.
    if (at + recfile::kRecordHeaderSize > size) {
      *error = "it ends inside the header of " + RecordOf(i, count);
      return false;
    }
    const uint8_t* r = p + at;
    const uint32_t image = recfile::Get32(r + recfile::kRecSize);
    // The image size includes the record header. The lower bound keeps the data length further
    // down from going below zero and makes every pass of the loop move forward; the upper bound
    // refuses sizes the format does not allow.
    if (image < recfile::kRecordHeaderSize || image > recfile::kMaxRecordImage) {
      *error = RecordOf(i, count) + " gives the impossible size " +
               std::to_string(image);
      return false;
    }
    if (at + image > size) {
      *error = "it ends inside " + RecordOf(i, count);
      return false;
    }
    Entry entry;
    // The ID stays out of the content. Were it included, a desktop record with ID 0 could never
    // equal the same record after it received an ID.
    entry.id = recfile::Get32(r + recfile::kRecId);
    // Both marks are cleared before the attributes join the content, so a record whose only
    // difference is a cleared mark compares equal.
    const uint16_t kept = static_cast<uint16_t>(
        recfile::Get16(r + recfile::kRecAttributes) &
        ~(recfile::kAttrModified | recfile::kAttrPending));
    entry.content = Bytes(r + recfile::kRecCategory, 4);
    entry.content.push_back(static_cast<char>(kept));
    entry.content += Bytes(r + recfile::kRecordHeaderSize,
                           image - recfile::kRecordHeaderSize);
    entries->push_back(entry);
    // Moves by the stated image size, which was checked against the end of the file above.
    at += image;
  }
  return true;
}

bool CDesktopRecordDiff::ReadProductFile(const std::vector<uint8_t>& bytes,
                                         std::vector<Entry>* entries,
                                         std::string* error) {
  const uint64_t size = bytes.size();
  if (size < 4) {
    *error = "it ends inside its record count";
    return false;
  }
  const uint8_t* p = bytes.data();
  // The top bit asks the conduit to install the file; it is no count.
  const uint32_t count = CProductRecordFile::Get32(p) & 0x7FFFFFFFu;
  // The file is laid out as the count, one 32-bit word per record, the information block, then the
  // record bodies. The product is taken in 64 bits, so the largest count cannot wrap. The leading
  // bytes 0, 0, 1, 0 mean 256 records, and the words alone would then need 1024 bytes.
  const uint64_t bodies =
      4 + 4ull * count + CProductRecordFile::kAppInfoSize;
  if (bodies > size) {
    *error = "it is too short for its " + std::to_string(count) + " records";
    return false;
  }
  const uint8_t* settings = p + 4 + 4ull * count +
                            CProductRecordFile::kCategoryArea;
  // Both code page indexes must be known ones, although the texts are compared as bytes and not
  // decoded here. A bad index makes the file unreadable rather than different.
  for (int which = 0; which < 2; ++which) {
    const uint32_t index = CProductRecordFile::CodePageIndex(settings, which);
    uint32_t code_page = 0;
    if (!CProductRecordFile::CodePage(index, &code_page)) {
      *error = "it names the code page index " + std::to_string(index) +
               ", which no code page has";
      return false;
    }
  }
  uint64_t at = bodies;
  for (uint32_t i = 0; i < count; ++i) {
    // Card record bytes 0-4, then two texts, each a 16-bit length and its
    // UTF-8 bytes.
    const uint64_t start = at;
    // Steps over the body while checking it: two texts of three bytes give 5 + 2 + 3 + 2 + 3 = 15
    // bytes. The length is read only when both its bytes lie inside the file, and the first
    // failure stops the loop.
    at += 5;
    bool whole = at <= size;
    for (int text = 0; text < 2 && whole; ++text) {
      whole = at + 2 <= size;
      if (whole) at += 2 + CProductRecordFile::Get16(p + at);
      whole = whole && at <= size;
    }
    if (!whole) {
      *error = "it ends inside " + RecordOf(i, count);
      return false;
    }
    // The record's word stands in the table at the front: its top byte holds the attributes and
    // its low 24 bits the ID. For 0x41000000 the ID is 0 and the kept attributes are 0x41 & 0x9F =
    // 0x01.
    const uint32_t word = CProductRecordFile::Get32(p + 4 + 4ull * i);
    Entry entry;
    entry.id = word & 0x00FFFFFFu;
    // Deleted, private and the category count; the modified mark is the
    // HotSync's bookkeeping, the other bits are not kept.
    entry.content.push_back(static_cast<char>((word >> 24) & 0x9F));
    entry.content += Bytes(p + start, static_cast<size_t>(at - start));
    entries->push_back(entry);
  }
  return true;
}

bool CDesktopRecordDiff::Read(platform::Env* env, const std::string& path,
                              bool* exists, bool* cards,
                              std::vector<Entry>* entries,
                              std::string* error) {
  // Cleared first, so the entries are empty for an absent or empty file, which Match then sees as
  // a file without records.
  entries->clear();
  *cards = IsCardFile(path);
  std::vector<uint8_t> bytes;
  // A file that is there but fails to read still sets exists; only the not-found status counts as
  // absence.
  const int32_t rc = hh::ReadWholeFile(env, path, &bytes, error);
  *exists = rc != hh::kNotFound;
  if (rc == hh::kNotFound) return true;
  if (rc != hh::kOk) return false;
  // An empty file holds no database; the conduit rebuilds it as missing.
  if (bytes.empty()) return true;
  if (*cards) return ReadCardFile(bytes, entries);
  // A product file starts with a big-endian count, so the same four bytes there would claim
  // 0x54000000 records. A file under four bytes goes to the product parser, which reports it as
  // too short.
  const bool generic = bytes.size() >= 4 &&
                       recfile::Get32(bytes.data()) == recfile::kHeaderSize;
  return generic ? ReadGenericFile(bytes, entries, error)
                 : ReadProductFile(bytes, entries, error);
}

void CDesktopRecordDiff::Match(const std::vector<Entry>& before,
                               const std::vector<Entry>& after, bool cards,
                               Counts* counts) {
  // One flag per entry on each side. A set flag means the entry is paired and later passes must
  // leave it alone, so the passes have to run from the surest match to the weakest.
  std::vector<bool> had(before.size(), false), has(after.size(), false);
  const auto pair = [&](size_t i, size_t j) {
    had[i] = true;
    has[j] = true;
    if (before[i].content != after[j].content) ++counts->changed;
  };
  // The unique ID first.
  std::map<uint32_t, std::deque<size_t>> by_id;
  // Positions are queued per ID in file order, so repeated IDs pair first with first, and a
  // surplus one stays unpaired.
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].id != 0) by_id[before[i].id].push_back(i);
  }
  for (size_t j = 0; j < after.size(); ++j) {
    auto it = by_id.find(after[j].id);
    if (after[j].id == 0 || it == by_id.end() || it->second.empty()) continue;
    pair(it->second.front(), j);
    it->second.pop_front();
  }
  // Then the same content: a card, or a record that got its ID now.
  std::map<std::string, std::deque<size_t>> by_content;
  for (size_t i = 0; i < before.size(); ++i) {
    // In a record file only old records without an ID may match by content. One that had an ID and
    // lost it from the new file counts as deleted, even if a new record holds the same content.
    if (!had[i] && (cards || before[i].id == 0)) {
      by_content[before[i].content].push_back(i);
    }
  }
  for (size_t j = 0; j < after.size(); ++j) {
    if (has[j]) continue;
    auto it = by_content.find(after[j].content);
    if (it == by_content.end() || it->second.empty()) continue;
    pair(it->second.front(), j);
    it->second.pop_front();
  }
  if (cards) {
    // A card whose first text stayed, else one at the same place, is the
    // same card changed.
    std::map<std::string, std::deque<size_t>> by_key;
    for (size_t i = 0; i < before.size(); ++i) {
      if (!had[i]) by_key[before[i].key].push_back(i);
    }
    for (size_t j = 0; j < after.size(); ++j) {
      if (has[j]) continue;
      auto it = by_key.find(after[j].key);
      if (it == by_key.end()) continue;
      while (!it->second.empty() && had[it->second.front()]) {
        it->second.pop_front();
      }
      if (it->second.empty()) continue;
      pair(it->second.front(), j);
      it->second.pop_front();
    }
    // The place is compared only as far as both lists reach, and only where both entries are still
    // free.
    for (size_t j = 0; j < after.size() && j < before.size(); ++j) {
      if (!has[j] && !had[j]) pair(j, j);
    }
  }
  // Unpaired entries are the additions and deletions, so before minus deleted always equals after
  // minus added.
  for (bool b : has) counts->added += b ? 0 : 1;
  for (bool b : had) counts->deleted += b ? 0 : 1;
}

bool CDesktopRecordDiff::Compare(platform::Env* env, const std::string& before,
                                 const std::string& after, Counts* counts,
                                 std::string* error) {
  *counts = Counts();
  std::vector<Entry> old_entries, new_entries;
  std::string reason;
  // The reason goes to a local string first, so the final message can say which of the two files
  // failed.
  if (!Read(env, before, &counts->existed, &counts->cards, &old_entries,
            &reason)) {
    *error = "the file as it is cannot be read: " + reason;
    return false;
  }
  // This read sets the card flag again, and Match uses this later value, so both paths should
  // carry the same extension.
  if (!Read(env, after, &counts->exists, &counts->cards, &new_entries,
            &reason)) {
    *error = "the file as the HotSync leaves it cannot be read: " + reason;
    return false;
  }
  counts->before = old_entries.size();
  counts->after = new_entries.size();
  Match(old_entries, new_entries, counts->cards, counts);
  return true;
}

}  // namespace hotsync

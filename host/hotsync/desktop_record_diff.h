// CDesktopRecordDiff: what a HotSync did to one desktop record file, told
// by comparing the file as it was with the file as the HotSync left it.
// Both are read as bytes and never opened for writing.
//
// The formats are the conduit's own: a path whose last extension is "kkt"
// (lower case) is Dudozod's card file; any other is a record file, the
// generic desktop record file when it begins with that format's header
// size (84, little-endian), else the product record file. Records of the
// two record formats are matched by their unique ID; a record the handheld
// had not seen yet (ID 0) is matched by its content with the record that
// got an ID in the HotSync. Cards have no ID: a card is matched by its
// content, else by its first text, else by its place in the file.
//
// Bookkeeping that every HotSync rewrites (the modified and pending marks)
// is no change of a record.
#ifndef HOST_HOTSYNC_DESKTOP_RECORD_DIFF_H_
#define HOST_HOTSYNC_DESKTOP_RECORD_DIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace hotsync {

class CDesktopRecordDiff {
 public:
  struct Counts {
    bool existed = false;  // the file was there before
    bool exists = false;   // and is there after
    bool cards = false;    // a card file: its entries are cards, not records
    size_t before = 0;     // records (cards) before and after
    size_t after = 0;
    size_t added = 0;
    size_t changed = 0;
    size_t deleted = 0;
  };

  // True for a file of a database's records: .dat, .ARC and .kkt, in
  // either case. Backups (.BAK, .kkt.bak) are byte copies of these and
  // are not.
  static bool IsRecordFile(const std::string& path);

  // Compares the file at before with the file at after. An absent file
  // holds nothing. False and *error, naming which of the two and why, when
  // one of them is there but cannot be read or is not in its format:
  // nothing is counted then.
  static bool Compare(platform::Env* env, const std::string& before,
                      const std::string& after, Counts* counts,
                      std::string* error);

 private:
  // One record or card as far as a comparison needs it.
  struct Entry {
    uint32_t id = 0;      // 0: none (a card, or a record new on the desktop)
    std::string content;  // everything that counts as the record's content
    std::string key;      // a card's first text
  };
  static bool Read(platform::Env* env, const std::string& path, bool* exists,
                   bool* cards, std::vector<Entry>* entries,
                   std::string* error);
  static bool ReadCardFile(const std::vector<uint8_t>& bytes,
                           std::vector<Entry>* entries);
  static bool ReadGenericFile(const std::vector<uint8_t>& bytes,
                              std::vector<Entry>* entries,
                              std::string* error);
  static bool ReadProductFile(const std::vector<uint8_t>& bytes,
                              std::vector<Entry>* entries,
                              std::string* error);
  static void Match(const std::vector<Entry>& before,
                    const std::vector<Entry>& after, bool cards,
                    Counts* counts);
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_DESKTOP_RECORD_DIFF_H_

// CDudozodDesktopDb: the desktop file manager of the Dudozod flash-card
// databases. It keeps CDesktopDb's open, load and save flow and replaces
// the file format: a path whose last extension is "kkt" (lower case) is
// Dudozod's card file (card_file.h), every other path a product record
// file (product_record_file.h). Both carry card records (card_record.h).
//
// A failed open is logged with activity 22 for a card file and -1 for any
// other file, switch 0.
#ifndef PRODUCT_DUDOZOD_DESKTOP_DB_H_
#define PRODUCT_DUDOZOD_DESKTOP_DB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/desktop_db.h"

class CCardFile;

class CDudozodDesktopDb : public CDesktopDb {
 public:
  CDudozodDesktopDb(CSyncLog* log, int32_t flags, const char* db_name,
                    const char* file_name, const char* directory,
                    int32_t sync_mode);
  ~CDudozodDesktopDb() override;

  // Replaced operations of CDesktopDb, in slot order.
  int32_t OpenWithMode(int32_t open_mode) override;
  int32_t StoreFile() override;
  int32_t RetrieveFile() override;

  // Copies the requested fields of the database header; null pointers are
  // skipped. Without a header nothing is stored. Always 0.
  virtual int32_t GetDbInfo(uint16_t* db_flags, uint32_t* db_type,
                            uint32_t* creator, uint16_t* version,
                            uint32_t* mod_number, uint32_t* created,
                            uint32_t* modified, uint32_t* backed_up);

  // True when the last "." of path is followed by exactly "kkt".
  static bool IsCardFilePath(const std::string& path);

  // Logs a failed replace of a companion file as this class logs a failed
  // open (hides CDesktopDb's, for the backup written over this class).
  void LogFailedReplace(const std::string& path, int32_t error);

  // The card file's previous version: its path with ".bak" appended.
  static std::string PreviousVersionPath(const std::string& path) {
    return path + ".bak";
  }

 protected:
  int32_t ReadCardFile();
  int32_t WriteCardFile();
  int32_t ReadProductFile();
  int32_t WriteProductFile();

 private:
  // Name, type DATA, creator MInd, version 1, record count, no sort block.
  void FillHeader(uint32_t record_count);
  // Sets the 292-byte application-information block: category area and
  // settings; area and settings may be null for zeros.
  int32_t SetProductAppInfo(const char* name, const uint8_t* area,
                            const uint8_t* settings);
  // The category area and settings to write (zeros where the block does
  // not hold them).
  void ProductAppInfo(uint8_t* area, uint8_t* settings) const;
  // Before a file's records are read into an empty store: its record
  // array at once at the size the inserts would reach. 0 or 4354.
  int32_t ReserveSlots(uint32_t records, uint64_t file_size);
  // Reads what remains of the open file into bytes. 0 or a read code.
  int32_t ReadWholeFile(std::vector<uint8_t>* bytes);
  // Finds the previous version for a write of the card file: a copy of
  // the card file as it stands (made now, at the previous version's path)
  // or, when there is no card file yet, an existing copy. 0, or 4384 when
  // the card file exists and could not be copied.
  int32_t TakePreviousVersion(bool card_file_exists, CCardFile* card_file);
};

#endif  // PRODUCT_DUDOZOD_DESKTOP_DB_H_

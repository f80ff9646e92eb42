// CDudozodSyncDriver: the sync driver of the Dudozod flash-card program.
// It pairs the handheld database named after Dudozod's card file (whose
// path the registry gives) with that card file and copies it as a whole in
// the direction of the side that changed since the last HotSync operation;
// every other handheld database is synchronized with a product record file
// (.dat) in the user directory; and desktop files marked for installation
// are copied to the handheld after the handheld's own databases.
#ifndef PRODUCT_DUDOZOD_SYNC_DRIVER_H_
#define PRODUCT_DUDOZOD_SYNC_DRIVER_H_

#include <cstdint>
#include <string>

#include "sync/sync_driver.h"

class CNameList;
class CDudozodDecisionFile;
namespace platform {
struct FileInfo;
}

// Where Dudozod keeps the path of its card file (HKEY_LOCAL_MACHINE).
constexpr char kCardPathKey[] = "Software\\Rorizuviz\\Dudozod";
constexpr char kCardPathValue[] = "Rudoze-DB";
constexpr uint32_t kCardPathSize = 512;
// OpenConduit's option flags: categories and application information.
constexpr uint32_t kProductOptionFlags = 3;
constexpr int32_t kVerbose = 4;

class CDudozodSyncDriver : public CSyncDriver {
 public:
  CDudozodSyncDriver(const SyncSession* session, uint32_t option_flags);
  ~CDudozodSyncDriver() override;

  // Replaced operations of CSyncDriver, in slot order.
  int32_t Run() override;
  int32_t CopyHandheldToDesktop() override;
  int32_t CopyDesktopToHandheld() override;
  int32_t OpenHandheldDb() override;
  int32_t OpenDesktopDb() override;
  int32_t OpenBothDbs() override;
  int32_t OpenBackupFile() override;
  CDesktopDb* CreateArchiveFile(const char* file_name) override;

  // The card database only: chooses mode 4 (the card file changed), 5 (the
  // handheld database changed) or 6 (nothing to do, or no way to tell) from
  // the last HotSync time, the paired file's time and the handheld
  // database's time. Only in modes 0 and 1.
  void DecideDirection();

  // Views for tests.
  const char* card_path() const { return card_path_; }
  int32_t verbose() const { return verbose_; }
  uint8_t card_db() const { return card_db_; }

  // The text after the last separator (else after the last colon, else
  // the whole path), the part before it, and the stem's length: the
  // position of the last "." in the name, the whole name without one.
  static std::string CardFileName(const std::string& path);
  static std::string CardDirectory(const std::string& path);
  static size_t CardStemLength(const std::string& name);

 private:
  // Reads the card path from the registry; puts its file name on the
  // install list when the extension is ".kkt". A missing value is no card
  // file (0); one that exists but cannot be read or does not fit is 4373,
  // after a line naming the value and the reason.
  int32_t ReadCardPath(CNameList* install);
  // Puts the marked *.dat files of the user directory on the install list.
  void ScanUserDirectory(CNameList* install);
  // Removes the first install-list entry equal to name; true when one was.
  bool CrossOff(CNameList* install, const char* name);
  // The install phase: every entry left is copied to the handheld.
  int32_t InstallAll(CNameList* install);
  // One database's dispatch, with the copy that follows a mode change;
  // a refusal found before it is the turn's result.
  int32_t DispatchProduct();
  int32_t DispatchProductMode();
  // Sets the session's local file name; false when it does not fit.
  bool SetLocalName(const std::string& name);
  // True when the local file name is the card file's name.
  bool LocalIsCardFile() const;
  // The path of the desktop file the current local name is paired with.
  std::string PairedPath() const;
  void Verbose(const char* format, const char* text);
  void CloseAll();
  // Looks at a desktop file before anything opens it. 0 with *absent set
  // when there is none (not found); 4373, after a failed-open line, when
  // it cannot be looked at or is no regular file (a FIFO would block the
  // open, a folder or device is no desktop file).
  int32_t ExamineDesktopFile(const std::string& path, bool* absent,
                             platform::FileInfo* info);
  void LogRefusal(const std::string& path, const std::string& reason);
  // Before a card-format file overwrites the handheld: a file of 1 to 837
  // bytes, or one with a card entry whose short-text length is above 32,
  // is no card file; and a direction taken from the times alone never
  // empties a handheld database with records. 0, or 4373 after a
  // failed-open line naming the file and the reason.
  int32_t CheckCardFileForCopy(const std::string& path);
  // The records of the current handheld database (0 when there is none).
  int32_t CountHandheldRecords(uint32_t* count);

  // The decisions kept in the user directory (dudozod_decision_file.h),
  // for the databases whose direction DecideDirection takes.
  bool TracksDecision() const;
  // Reads the file; 4373 after a line naming it when it cannot be read.
  int32_t LoadDecisions(CDudozodDecisionFile* decisions);
  // Marks the current database's copy to the handheld as under way, before
  // the handheld is rewritten; 4384 after a line when it cannot be kept.
  int32_t MarkCopyUnderWay();
  // Keeps the time of a decision carried out (after the saves) and clears
  // the mark; 4384 after a line when it cannot be kept.
  int32_t KeepDecision();
  // The desktop clock in the local time base DecideDirection compares.
  static int64_t LocalNow();

  char card_path_[kCardPathSize];
  uint8_t card_db_ = 0;
  int32_t verbose_ = 0;
  // Set when DecideDirection could not examine the paired file: the turn
  // fails with it instead of being dispatched.
  int32_t refused_ = 0;
  // Set when DecideDirection chose mode 4 from the times alone (not from
  // the user's action or an unfinished copy); one database's turn long.
  bool decided_on_times_ = false;
  // During the install phase: the entry being installed is the card file.
  bool installing_ = false;
  bool installing_card_ = false;
};

#endif  // PRODUCT_DUDOZOD_SYNC_DRIVER_H_

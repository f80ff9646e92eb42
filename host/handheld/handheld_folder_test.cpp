/*
 * Runs the folder on real temporary directories and compares what it reports with the files that
 * are really there. Where a test must count reads, trace calls or make an operation fail, a
 * wrapping env stands between the folder and the system, while the hhtest helpers are called
 * without it. The two fault tests share a pattern: arm a fault at the n-th operation, run, disarm,
 * check, and stop at the first n that no operation reached. As a folder object remembers its last
 * listing, some tests make a second object, either to change files behind the first one's back or
 * to start with nothing remembered.
 */
#include "host/handheld/handheld_folder.h"

#include <gtest/gtest.h>

#include "host/handheld/big_endian.h"
#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/handheld/pdb_codec.h"
#include "host/handheld/pdb_format.h"
#include "platform/env_wrapper.h"
#include "platform/fault_injection_env.h"

namespace hh {
namespace {

// A small record database with one record. The marker fills its data, so that two databases of the
// same name can be told apart by content.
CPalmDatabase Db(const std::string& name, uint8_t marker) {
  CPalmDatabase db;
  db.name = name;
  db.type = 0x44415441;
  db.creator = 0x56764564;
  db.records.push_back({0x10, 0, 1, {marker, marker}});
  return db;
}

TEST(HandheldFolder, SafeStemRefusesWhatFileSystemsRefuse) {
  // Two rows show the order of the steps. ".." first becomes "._", as the second dot is replaced,
  // and then "__", as a leading dot is. In "../../etc/passwd" the second ".." stays "._", because
  // it is not at the start. "COM" is left alone: without a digit it is no device name.
  struct Case {
    const char* name;
    const char* stem;
  } const kCases[] = {
      {"MemoDB", "MemoDB"},
      {"Cards 1", "Cards 1"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {"..", "__"},
      {"../../etc/passwd", "__%2F._%2Fetc%2Fpasswd"},
      {"x..y", "x._y"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com3", "_Com3"},
      {"COM", "COM"},
      {"tab\there", "tab%09here"},
      {"50% off", "50%25 off"},
      {"caf\xE9", "caf%E9"},
      {"what?*:<>|\"", "what%3F%2A%3A%3C%3E%7C%22"},
      {" lead", "_lead"},
      {"trail.", "trail_"},
      {"", "_"},
  };
  for (const Case& c : kCases) {
    // The stem is compared as text, since one side is a std::string; the name is printed to show
    // which row failed.
    EXPECT_EQ(c.stem, CHandheldFolder::SafeStem(c.name)) << c.name;
  }
}

// A listing keeps what it decoded, but never shows a file as it was before
// a change: written through the folder, from outside, or removed.
TEST(HandheldFolder, ListingFollowsEveryChangeOfTheFiles) {
  hhtest::TempDir dir("listing");
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  ASSERT_EQ(kOk, folder.Store(Db("One", 1), "a.pdb", nullptr));
  ASSERT_EQ(kOk, folder.Store(Db("Two", 2), "b.pdb", nullptr));
  // Puts a listing into one string, "file=name/count " for each entry in order, so that one
  // comparison covers names, counts, order and missing or extra files.
  auto names = [&folder]() {
    std::vector<FolderEntry> entries;
    EXPECT_EQ(kOk, folder.List(&entries, nullptr, nullptr));
    std::string text;
    for (const FolderEntry& e : entries) {
      text += e.file_name + "=" + e.header.name + "/" +
              std::to_string(e.entry_count) + " ";
    }
    return text;
  };
  EXPECT_EQ("a.pdb=One/1 b.pdb=Two/1 ", names());
  // The same again, now with both files remembered from the first listing: the short way must give
  // the same answer.
  EXPECT_EQ("a.pdb=One/1 b.pdb=Two/1 ", names());

  // The hard case for the remembered entries: "Uno" is as long as "One" and the record is the
  // same, so the size does not change, and the write time may not either. The new name shows
  // because Store drops the entry.
  CPalmDatabase renamed = Db("Uno", 1);
  ASSERT_EQ(kOk, folder.Store(renamed, "a.pdb", nullptr));
  EXPECT_EQ("a.pdb=Uno/1 b.pdb=Two/1 ", names());

  // Another folder object stands for another program writing the files.
  CHandheldFolder other(platform::Env::Current(), dir.path());
  // Here the first folder is not told of the write, so only size and time can give it away. The
  // second record makes the file larger, so the test does not hang on how fine the clock is.
  CPalmDatabase grown = Db("Dos", 2);
  grown.records.push_back({0x11, 0, 1, {7}});
  ASSERT_EQ(kOk, other.Store(grown, "b.pdb", nullptr));
  EXPECT_EQ("a.pdb=Uno/1 b.pdb=Dos/2 ", names());

  // Also unknown to the first folder, which still remembers a.pdb; the entry must not come back,
  // because List goes by the names it has just scanned.
  ASSERT_EQ(kOk, other.Remove("a.pdb", nullptr));
  EXPECT_EQ("b.pdb=Dos/2 ", names());
  // A new file joins one that is still remembered: both must appear, in order of file name.
  ASSERT_EQ(kOk, other.Store(Db("Tres", 3), "c.pdb", nullptr));
  EXPECT_EQ("b.pdb=Dos/2 c.pdb=Tres/1 ", names());
}

// The file names are set to mislead: "Cards.pdb" holds "Other", and it sorts before the file that
// holds "Cards", so a search by file name or one that takes the first file would fail.
TEST(HandheldFolder, FindsDatabasesByHeaderNameNotFileName) {
  hhtest::TempDir dir("find");
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  ASSERT_EQ(kOk, folder.Store(Db("Cards", 1), "unrelated.pdb", nullptr));
  ASSERT_EQ(kOk, folder.Store(Db("Other", 2), "Cards.pdb", nullptr));

  FolderEntry entry;
  ASSERT_EQ(kOk, folder.Find("Cards", &entry, nullptr));
  EXPECT_EQ("unrelated.pdb", entry.file_name);
  EXPECT_EQ(1u, entry.entry_count);
  // The letter case of a database name counts, unlike that of a file name's extension.
  EXPECT_EQ(kNotFound, folder.Find("cards", &entry, nullptr));

  CPalmDatabase loaded;
  ASSERT_EQ(kOk, folder.Load(entry.file_name, &loaded, nullptr));
  // Marker 1 proves that the entry's file name leads to the right database.
  EXPECT_EQ(std::vector<uint8_t>({1, 1}), loaded.records[0].data);
}

TEST(HandheldFolder, ListReportsUnreadableFilesAndKeepsThem) {
  hhtest::TempDir dir("list");
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  ASSERT_EQ(kOk, folder.Store(Db("Good", 1), "good.pdb", nullptr));
  // Three bytes cannot hold a header, so this file must be reported. The text file below has
  // another extension and must appear in neither list.
  hhtest::WriteBytes(dir.File("broken.pdb"), {1, 2, 3});
  hhtest::WriteBytes(dir.File("notes.txt"), {'x'});

  std::vector<FolderEntry> entries;
  std::vector<std::string> unreadable;
  ASSERT_EQ(kOk, folder.List(&entries, &unreadable, nullptr));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("Good", entries[0].header.name);
  ASSERT_EQ(1u, unreadable.size());
  // Position 0 means that the line starts with the file name; the reason after it is left open.
  EXPECT_EQ(0u, unreadable[0].find("broken.pdb: "));
  EXPECT_EQ(3u, hhtest::ReadBytes(dir.File("broken.pdb")).size());
}

// Counts the bytes read from the files it opens.
class ReadCountingEnv : public platform::EnvWrapper {
 public:
  explicit ReadCountingEnv(platform::Env* target) : EnvWrapper(target) {}
  int32_t OpenFile(const std::string& path, platform::FileAccess access,
                   platform::FileDisposition disposition,
                   platform::File** result) override {
    // Opened through the base class first; only a file that did open is wrapped, and a failure
    // passes on its code with a null result.
    platform::File* file = nullptr;
    const int32_t code =
        EnvWrapper::OpenFile(path, access, disposition, &file);
    *result = code == 0 ? new Counted(file, &read_) : nullptr;
    return code;
  }
  uint64_t read() const { return read_; }

 private:
  // Adds to the env's total through a pointer, so the env must outlive the files it opened.
  class Counted : public platform::FileWrapper {
   public:
    Counted(platform::File* file, uint64_t* read)
        : FileWrapper(file), read_(read) {}
    int32_t Read(void* buffer, uint32_t n, uint32_t* got) override {
      // Counts what was delivered, not what was asked for: a read at the end of a file may give
      // less than n.
      const int32_t code = FileWrapper::Read(buffer, n, got);
      *read_ += *got;
      return code;
    }

   private:
    uint64_t* read_;
  };
  // The sum over all files since the env was made; nothing sets it back, so a test must look at it
  // before it reads more.
  uint64_t read_ = 0;
};

// A listing says of every file what a load says: the same header and count
// of a database, the load's reason for a file that is none.
TEST(HandheldFolder, ListingGivesTheVerdictOfALoad) {
  hhtest::TempDir dir("verdicts");
  const std::vector<hhtest::NamedFile> files = hhtest::GoodAndBadDatabaseFiles();
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    // Counting from 100 gives every number three digits, so that name order is also index order;
    // "f10" would sort before "f9". The loop below relies on this.
    names.push_back("f" + std::to_string(100 + i) +
                    (files[i].what == "OnBoard.prc" ? ".prc" : ".pdb"));
    hhtest::WriteBytes(dir.File(names.back()), files[i].bytes);
  }
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  std::vector<FolderEntry> entries;
  std::vector<std::string> unreadable;
  ASSERT_EQ(kOk, folder.List(&entries, &unreadable, nullptr));
  // Positions in the two lists. Both lists follow name order, so each file's verdict must be the
  // next one in its list.
  size_t listed = 0, refused = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    CPalmDatabase loaded;
    std::string why;
    // A full load is the measure: what it accepts must be the next entry, what it refuses the next
    // unreadable line, with the same reason.
    const int32_t load = folder.Load(names[i], &loaded, &why);
    if (load == kOk) {
      // Stops the test before an index past the end when the listing has too few entries.
      ASSERT_LT(listed, entries.size()) << files[i].what;
      const FolderEntry& e = entries[listed++];
      EXPECT_EQ(names[i], e.file_name) << files[i].what;
      EXPECT_EQ(loaded.name, e.header.name) << files[i].what;
      EXPECT_EQ(loaded.type, e.header.type) << files[i].what;
      EXPECT_EQ(loaded.attributes, e.header.attributes) << files[i].what;
      EXPECT_EQ(loaded.modification_date, e.header.modification_date);
      EXPECT_EQ(loaded.app_info, e.header.app_info) << files[i].what;
      EXPECT_EQ(loaded.sort_info, e.header.sort_info) << files[i].what;
      // A database has either records or resources, so one of the two sizes is 0 and the sum is
      // the entry count.
      EXPECT_EQ(loaded.records.size() + loaded.resources.size(),
                e.entry_count)
          << files[i].what;
    } else {
      EXPECT_EQ(kCorrupt, load) << files[i].what;
      ASSERT_LT(refused, unreadable.size()) << files[i].what;
      EXPECT_EQ(names[i] + ": " + why, unreadable[refused++]) << files[i].what;
    }
  }
  // Nothing may be left over: an entry that no load confirmed would show here.
  EXPECT_EQ(entries.size(), listed);
  EXPECT_EQ(unreadable.size(), refused);
  // Guards against a set of files so small or one-sided that the loop would prove little.
  EXPECT_GE(listed, 8u);
  EXPECT_GE(refused, 8u);
}

// A listing reads a database's header, entry list and blocks, not its
// records.
TEST(HandheldFolder, ListingReadsNoRecords) {
  hhtest::TempDir dir("read");
  CPalmDatabase db = Db("Large", 1);
  db.has_app_info = true;
  db.app_info.assign(300, 5);
  // With the record from Db this makes 3001. Their data is about 300,000 bytes, while the entry
  // list, at 8 bytes an entry, is about 24,000.
  for (uint32_t i = 0; i < 3000; ++i) {
    db.records.push_back({0x100 + i, 0, 0, std::vector<uint8_t>(100, 9)});
  }
  ReadCountingEnv env(platform::Env::Current());
  CHandheldFolder folder(&env, dir.path());
  ASSERT_EQ(kOk, folder.Store(db, "large.pdb", nullptr));
  const uint64_t size = hhtest::ReadBytes(dir.File("large.pdb")).size();
  std::vector<FolderEntry> entries;
  ASSERT_EQ(kOk, folder.List(&entries, nullptr, nullptr));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(3001u, entries[0].entry_count);
  EXPECT_EQ(db.app_info, entries[0].header.app_info);
  // The file is about 324,000 bytes, so the limit is about 40,500: room for the header, the entry
  // list and the 300-byte block, but far too little for the records. It must be checked before the
  // load below, which reads the whole file through the same env.
  EXPECT_LT(env.read(), size / 8);
  CPalmDatabase loaded;
  ASSERT_EQ(kOk, folder.Load("large.pdb", &loaded, nullptr));
  EXPECT_EQ(3001u, loaded.records.size());
}

// A file that cannot be read fails the listing; it is never taken for a
// file that holds no database, and a read cut short changes nothing.
TEST(HandheldFolder, ListingUnderEveryFaultFailsOrListsAsWithout) {
  hhtest::TempDir dir("list-faults");
  // Gives the listing a long entry list to read, 801 entries, beside a broken file whose message
  // must also survive the faults.
  CPalmDatabase db = Db("Large", 1);
  for (uint32_t i = 0; i < 800; ++i) {
    db.records.push_back({0x100 + i, 0, 0, std::vector<uint8_t>(20, 9)});
  }
  ASSERT_EQ(kOk, CHandheldFolder(platform::Env::Current(), dir.path())
                     .Store(db, "large.pdb", nullptr));
  hhtest::WriteBytes(dir.File("broken.pdb"), {1, 2, 3});
  // Both lists in one string, the unreadable lines in brackets, so that a database that moved from
  // one list to the other is noticed.
  auto text = [](const std::vector<FolderEntry>& entries,
                 const std::vector<std::string>& unreadable) {
    std::string all;
    for (const FolderEntry& e : entries) {
      all += e.file_name + "=" + e.header.name + "/" +
             std::to_string(e.entry_count) + " ";
    }
    for (const std::string& line : unreadable) all += "[" + line + "] ";
    return all;
  };
  std::vector<FolderEntry> entries;
  std::vector<std::string> unreadable;
  ASSERT_EQ(kOk, CHandheldFolder(platform::Env::Current(), dir.path())
                     .List(&entries, &unreadable, nullptr));
  // The listing without faults, by which every listing that reports success is judged.
  const std::string expected = text(entries, unreadable);

  platform::FaultInjectionEnv env(platform::Env::Current());
  for (bool short_transfer : {false, true}) {
    for (uint64_t n = 1;; ++n) {
      // A new object for each n: one that had listed before would skip the decoding, and the
      // faults would no longer reach those reads.
      CHandheldFolder folder(&env, dir.path());
      env.Arm(n, 5, platform::FaultInjectionEnv::Mode::kOnce, short_transfer);
      std::string error;
      // List clears the entries itself but only adds to the unreadable lines, so those of the last
      // round must go first.
      unreadable.clear();
      const int32_t status = folder.List(&entries, &unreadable, &error);
      const bool faulted = env.faults() > 0;
      env.Disarm();
      // Success is allowed even when a fault struck, for instance when a short read was carried on
      // or a file could not be examined and was decoded anyway. The result must then be complete.
      if (status == kOk) {
        EXPECT_EQ(expected, text(entries, unreadable)) << "n=" << n;
      } else {
        EXPECT_EQ(kIoError, status) << "n=" << n;
        EXPECT_FALSE(error.empty()) << "n=" << n;
      }
      // No fault means that n is past the last operation of a listing, so all of them have been
      // tried.
      if (!faulted) break;
    }
  }
}

// The database files are the .pdb and .prc files in any letter case, found
// in one scan of the folder.
TEST(HandheldFolder, ListingFindsDatabaseFilesInOneScan) {
  hhtest::TempDir dir("scan");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(Db("One", 1), &bytes, nullptr));
  // Each name tests one edge: mixed and upper case, an extension that goes on after "pdb", a
  // temporary file's ending, and a name that ends in "pdb" without the dot. All hold the same
  // valid database, so only the name can keep one out.
  for (const char* name : {"a.pdb", "B.PDB", "c.Prc", "d.pdbx", "e.txt",
                           "f.pdb.tmp", "gpdb", "h.PRC"}) {
    hhtest::WriteBytes(dir.File(name), bytes);
  }
  platform::FaultInjectionEnv env(platform::Env::Current());
  CHandheldFolder folder(&env, dir.path());
  // Forgets earlier calls, so that the scans counted below are those of this one listing.
  env.ClearTrace();
  std::vector<FolderEntry> entries;
  ASSERT_EQ(kOk, folder.List(&entries, nullptr, nullptr));
  std::string names;
  for (const FolderEntry& e : entries) names += e.file_name + " ";
  // Byte order puts capitals first, so "B.PDB" comes before "a.pdb". The four share one database
  // name, and List keeps them all.
  EXPECT_EQ("B.PDB a.pdb c.Prc h.PRC ", names);
  size_t scans = 0;
  for (const std::string& call : env.trace()) {
    // 13 is the length of "ListDirectory"; only the start is compared, as more text may follow it
    // in the trace.
    scans += call.compare(0, 13, "ListDirectory") == 0 ? 1 : 0;
  }
  EXPECT_EQ(1u, scans);
}

// A whole read into memory not filled first gives what the read into a
// vector gives: the bytes, or the same result and message.
TEST(HandheldFolder, BothWholeReadsGiveTheSameBytesAndMessages) {
  hhtest::TempDir dir("whole");
  std::vector<uint8_t> large(200000);
  for (size_t i = 0; i < large.size(); ++i) {
    // The 256 values of each run are all different, because 7 is odd, so a piece put at a wrong
    // offset shows unless it is off by a multiple of 256.
    large[i] = static_cast<uint8_t>(i * 7);
  }
  hhtest::WriteBytes(dir.File("large"), large);
  hhtest::WriteBytes(dir.File("empty"), {});
  // The plain case and the two edges: a file of no bytes must succeed with size 0, and a missing
  // one must fail with the same code and text from both functions.
  for (const char* name : {"large", "empty", "missing"}) {
    std::vector<uint8_t> vector_bytes;
    FileBytes file_bytes;
    std::string vector_error, file_error;
    const int32_t a = ReadWholeFile(platform::Env::Current(), dir.File(name),
                                    &vector_bytes, &vector_error);
    const int32_t b = ReadWholeFile(platform::Env::Current(), dir.File(name),
                                    &file_bytes, &file_error);
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(vector_error, file_error) << name;
    EXPECT_EQ(vector_bytes,
              std::vector<uint8_t>(file_bytes.data.get(),
                                   file_bytes.data.get() + file_bytes.size))
        << name;
  }
}

TEST(HandheldFolder, NewFileNamesAreSafeAndUnique) {
  hhtest::TempDir dir("names");
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  std::string name;
  ASSERT_EQ(kOk, folder.NewFileName("Cards", false, &name, nullptr));
  EXPECT_EQ("Cards.pdb", name);
  // Asking for a name reserves nothing; this store is what makes "Cards.pdb" taken for the next
  // call.
  ASSERT_EQ(kOk, folder.Store(Db("Cards", 1), name, nullptr));
  ASSERT_EQ(kOk, folder.NewFileName("Cards", false, &name, nullptr));
  EXPECT_EQ("Cards-2.pdb", name);
  // The extension is part of the compared name, so a resource database can still have "Cards"
  // without a number.
  ASSERT_EQ(kOk, folder.NewFileName("Cards", true, &name, nullptr));
  EXPECT_EQ("Cards.prc", name);
  // The dots become "__" and the separator "%2F", so the name cannot lead out of the folder.
  ASSERT_EQ(kOk, folder.NewFileName("../x", false, &name, nullptr));
  EXPECT_EQ("__%2Fx.pdb", name);
  // A crash's temporary file takes no name; installing over it leaves the
  // database under its own name and no temporary file.
  hhtest::WriteBytes(dir.File("Notes.pdb.tmp"), {1, 2, 3});
  ASSERT_EQ(kOk, folder.NewFileName("Notes", false, &name, nullptr));
  EXPECT_EQ("Notes.pdb", name);
  // Kept apart from the handheld's folder, so that the list of names at the end shows only what
  // the folder itself wrote.
  hhtest::TempDir source("names_source");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(Db("Notes", 3), &bytes, nullptr));
  hhtest::WriteBytes(source.File("n.pdb"), bytes);
  ASSERT_EQ(kOk, folder.Install(source.File("n.pdb"), &name, nullptr));
  // The leftover "Notes.pdb.tmp" is gone because the install used that same name for its own
  // temporary file and then put it in place of "Notes.pdb".
  EXPECT_EQ(std::vector<std::string>({"Cards.pdb", "Notes.pdb"}), dir.Names());
}

TEST(HandheldFolder, InstallReplacesTheDatabaseOfTheSameName) {
  hhtest::TempDir dir("install");
  hhtest::TempDir source("install_source");
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  // A file name unlike the database name, to show which of the two Install goes by.
  ASSERT_EQ(kOk, folder.Store(Db("Cards", 1), "mine.pdb", nullptr));

  std::vector<uint8_t> bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(Db("Cards", 7), &bytes, nullptr));
  hhtest::WriteBytes(source.File("new.pdb"), bytes);
  std::string name;
  ASSERT_EQ(kOk, folder.Install(source.File("new.pdb"), &name, nullptr));
  EXPECT_EQ("Cards", name);
  // Replaced under its old file name and byte for byte: the seed in these bytes needed no raising.
  EXPECT_EQ(bytes, hhtest::ReadBytes(dir.File("mine.pdb")));
  EXPECT_EQ(std::vector<std::string>({"mine.pdb"}), dir.Names());

  // A resource database of the same name takes the record database's place.
  CPalmDatabase resource_db;
  resource_db.name = "Cards";
  // This attribute bit marks a resource database, so the install below meets a database of the
  // same name but of the other kind.
  resource_db.attributes = 0x0001;
  resource_db.resources.push_back({0x636F6465, 1, {9}});
  std::vector<uint8_t> resource_bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(resource_db, &resource_bytes, nullptr));
  hhtest::WriteBytes(source.File("tool.prc"), resource_bytes);
  ASSERT_EQ(kOk, folder.Install(source.File("tool.prc"), &name, nullptr));
  // The new kind takes a new file name, made from the database name, and "mine.pdb" is removed
  // after it.
  EXPECT_EQ(std::vector<std::string>({"Cards.prc"}), dir.Names());
  ASSERT_EQ(kOk, folder.Install(source.File("new.pdb"), &name, nullptr));
  // The way back: since "mine.pdb" is gone, the file is now named after the database.
  EXPECT_EQ(std::vector<std::string>({"Cards.pdb"}), dir.Names());
  EXPECT_EQ(bytes, hhtest::ReadBytes(dir.File("Cards.pdb")));

  // Too short to decode, so Install returns before it looks for a file to replace, and the stored
  // database stays as it was.
  hhtest::WriteBytes(source.File("bad.pdb"), {0, 1});
  std::string error;
  EXPECT_EQ(kCorrupt, folder.Install(source.File("bad.pdb"), &name, &error));
  EXPECT_EQ(bytes, hhtest::ReadBytes(dir.File("Cards.pdb")));
}

// A database whose file names a seed at or below its record IDs (other
// tools write seed 0 or 1) is installed with a seed above them, so that
// the handheld's next new record cannot take an ID in use.
TEST(HandheldFolder, InstallRaisesASeedThatIsNotAboveTheIdsInUse) {
  hhtest::TempDir dir("install_seed");
  hhtest::TempDir source("install_seed_source");
  CHandheldFolder folder(platform::Env::Current(), dir.path());
  // The records below have IDs 5 and 6, so 7 is the lowest seed that will do. 0, 1 and 6 are
  // raised to it, 6 because it equals an ID in use; 7 and 0x400 are kept.
  struct Case {
    uint32_t seed;
    uint32_t written;
  } cases[] = {{1, 7}, {6, 7}, {0, 7}, {7, 7}, {0x400, 0x400}};
  for (const Case& c : cases) {
    CPalmDatabase db = Db("Seeded", 1);
    db.records = {{5, 0, 0, {1}}, {6, 0, 0, {2}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(kOk, CPdbCodec::Encode(db, &bytes, nullptr));
    Put32(bytes.data() + kPdbOffSeed, c.seed);  // as the other tool wrote it
    hhtest::WriteBytes(source.File("seeded.pdb"), bytes);
    std::string name;
    // The first round creates "Seeded.pdb" and the later ones replace it, which is why the load
    // can use a fixed name.
    ASSERT_EQ(kOk, folder.Install(source.File("seeded.pdb"), &name, nullptr));
    CPalmDatabase installed;
    ASSERT_EQ(kOk, folder.Load("Seeded.pdb", &installed, nullptr));
    EXPECT_EQ(c.written, installed.unique_id_seed) << c.seed;
    // Raising the seed must not harm the rest of the file.
    EXPECT_EQ(2u, installed.records.size());
  }
}

// Fails the n-th file operation of a store, n = 1, 2, ... until none fails:
// the file holds the old database or the new one, never a mix, and no
// temporary file is left behind.
TEST(HandheldFolder, StoreIsAtomicUnderEveryFault) {
  hhtest::TempDir dir("atomic");
  platform::FaultInjectionEnv env(platform::Env::Current());
  CHandheldFolder folder(&env, dir.path());
  ASSERT_EQ(kOk, folder.Store(Db("Cards", 1), "cards.pdb", nullptr));
  const std::vector<uint8_t> old_bytes = hhtest::ReadBytes(dir.File("cards.pdb"));
  CPalmDatabase next = Db("Cards", 2);
  // Makes the new file much longer than the old one and different in content, so that a mix of the
  // two would match neither.
  next.records[0].data.assign(5000, 2);
  std::vector<uint8_t> new_bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(next, &new_bytes, nullptr));

  for (bool short_transfer : {false, true}) {
    for (uint64_t n = 1;; ++n) {
      // Puts the old file back before the fault is armed, so that each round starts alike and this
      // write is not counted among the operations.
      hhtest::WriteBytes(dir.File("cards.pdb"), old_bytes);
      env.Arm(n, 5, platform::FaultInjectionEnv::Mode::kOnce, short_transfer);
      std::string error;
      const int32_t status = folder.Store(next, "cards.pdb", &error);
      const bool faulted = env.faults() > 0;
      env.Disarm();
      // Read after the fault is disarmed and without the env, so it shows what is really on the
      // disk.
      const std::vector<uint8_t> now = hhtest::ReadBytes(dir.File("cards.pdb"));
      // The reported result and the file must agree: success means the new bytes, even if a fault
      // struck on the way, and failure means the old ones.
      if (status == kOk) {
        EXPECT_EQ(new_bytes, now) << "n=" << n;
      } else {
        EXPECT_EQ(old_bytes, now) << "n=" << n;
        EXPECT_FALSE(error.empty());
      }
      // Holds after failures too: the temporary file must be gone whichever operation failed.
      EXPECT_EQ(std::vector<std::string>({"cards.pdb"}), dir.Names())
          << "n=" << n;
      if (!faulted) break;
    }
  }
}

}  // namespace
}  // namespace hh

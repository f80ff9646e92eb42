/*
 * Exercises the default Env against the real file system, clock, environment variables, library
 * loader and registry, then reads back what each call did. Tests built on EnvTest work in a folder
 * named after the test and pass data through WriteAll and ReadAll, which use the same Env. An open
 * file refuses a second open, so a File must be deleted before its contents can be checked. Calls
 * return 0 for success, and failures are sorted with IsNotFound, IsAlreadyExists or
 * IsValueTooLarge, not by number. Clock and registry tests steer the Env through process-wide
 * variables such as HOTSYNC_NOW, TZ and HOTSYNC_HOME, so a setting can outlast its test.
 */
#include "platform/env.h"

#include "platform/env_wrapper.h"
#include "platform/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// Without VV_BINARY_DIR this is the working directory. The library test looks for "bin" and
// "CMakeCache.txt" below it, so a run by hand has to start in the build folder.
std::string BinaryDir() {
  std::string dir;
  if (!Env::Default()->GetVariable("VV_BINARY_DIR", &dir)) dir = ".";
  return dir;
}

// Gives each test a folder of its own, so tests of different names can run at the same time. Two
// runs of the same test would share the folder.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = Env::Default();
    const ::testing::TestInfo* test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    // env_ and dir_ must both be set before Clean, which lists dir_ through env_. The test
    // WriteReadSeekSize, for example, gets "tmp-env-WriteReadSeekSize".
    dir_ = BinaryDir() + Sep() + "tmp-env-" + test->name();
    // The seam removes files only, so an emptied folder of an earlier
    // run is reused.
    Clean();
    FileInfo info;
    // Any failure counts as a missing folder here; if the cause was another one, the assertion on
    // CreateDirectory is what reports it.
    if (env_->GetFileInfo(dir_, &info) != 0) {
      ASSERT_EQ(0, env_->CreateDirectory(dir_));
    }
  }
  void TearDown() override { Clean(); }

  std::string Sep() const { return std::string(1, PathSeparator()); }
  std::string Path(const std::string& name) const { return dir_ + Sep() + name; }

  // Empties one level only: files inside subfolders stay, so tests that make subfolders have to
  // cope with leftovers from an earlier run.
  void Clean() {
    std::vector<std::string> names;
    // On a first run the folder does not exist and the listing fails, which leaves nothing to do.
    // Results of RemoveFile are dropped because a listed name may be a subfolder.
    if (env_->ListDirectory(dir_, "*", &names) == 0)
      for (const std::string& n : names) (void)env_->RemoveFile(Path(n));
  }

  // Replaces the whole file. A failed ASSERT leaves only this helper, not the calling test, which
  // then goes on and fails at its own checks. Empty data still goes through Write, which must
  // accept a count of 0.
  void WriteAll(const std::string& path, const std::string& data) {
    File* f = nullptr;
    ASSERT_EQ(0, env_->OpenFile(path, FileAccess::kWrite,
                                FileDisposition::kCreateAlways, &f));
    uint32_t put = 0;
    ASSERT_EQ(0, f->Write(data.data(), static_cast<uint32_t>(data.size()), &put));
    EXPECT_EQ(data.size(), put);
    EXPECT_EQ(0, f->Sync());
    // Deleting the File closes it and ends its exclusive hold; otherwise the next open of the same
    // path would be refused.
    delete f;
  }
  // ASSERT needs a void function, so a failed open is reported as a marker string. That keeps an
  // unreadable file apart from an empty one, which gives "".
  std::string ReadAll(const std::string& path) {
    File* f = nullptr;
    if (env_->OpenFile(path, FileAccess::kRead, FileDisposition::kOpenExisting,
                       &f) != 0)
      return "<unreadable>";
    std::string data;
    // Deliberately small, so that contents take several reads: the 12 bytes of "old contents"
    // arrive as 7, then 5, then 0.
    char buffer[7];
    for (;;) {
      uint32_t got = 0;
      // A read error ends the loop just as the end of the file does, and shows up only as
      // shortened data in the caller's comparison.
      if (f->Read(buffer, sizeof buffer, &got) != 0 || got == 0) break;
      data.append(buffer, got);
    }
    delete f;
    return data;
  }

  Env* env_ = nullptr;
  std::string dir_;
};

TEST_F(EnvTest, WriteReadSeekSize) {
  WriteAll(Path("a.dat"), "hello, world");
  File* f = nullptr;
  ASSERT_EQ(0, env_->OpenFile(Path("a.dat"), FileAccess::kReadWrite,
                              FileDisposition::kOpenExisting, &f));
  uint64_t size = 0;
  EXPECT_EQ(0, f->Size(&size));
  EXPECT_EQ(12u, size);
  // The position counts from the start of the file: "hello, " takes bytes 0 to 6, so 5 of the 12
  // bytes remain.
  EXPECT_EQ(0, f->Seek(7));
  char buffer[16] = {};
  uint32_t got = 0;
  // Asking for 16 bytes with 5 left is a success with a short count, not an error.
  EXPECT_EQ(0, f->Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(5u, got);
  EXPECT_EQ("world", std::string(buffer, got));
  // At the end of the file a read succeeds with a count of 0; the loop in ReadAll depends on this
  // to stop.
  EXPECT_EQ(0, f->Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(0u, got);
  delete f;
}

TEST_F(EnvTest, DispositionsCreateTruncateAndRefuse) {
  // Starts null, so the check below shows that the refused open hands out no File that would have
  // to be deleted.
  File* f = nullptr;
  int32_t rc = env_->OpenFile(Path("none"), FileAccess::kRead,
                              FileDisposition::kOpenExisting, &f);
  EXPECT_NE(0, rc);
  EXPECT_EQ(nullptr, f);
  EXPECT_TRUE(env_->IsNotFound(rc));

  WriteAll(Path("x"), "old contents");
  // Create-new on an existing name must fail before it touches the contents. The error must also
  // differ from "not found", since the name is there.
  rc = env_->OpenFile(Path("x"), FileAccess::kWrite,
                      FileDisposition::kCreateNew, &f);
  EXPECT_NE(0, rc);
  EXPECT_FALSE(env_->IsNotFound(rc));
  EXPECT_EQ("old contents", ReadAll(Path("x")));

  // The shorter text proves the truncation: if create-always kept the old 12 bytes and wrote over
  // the first 3, the result would be "new contents".
  WriteAll(Path("x"), "new");
  EXPECT_EQ("new", ReadAll(Path("x")));
}

// One open of a file shuts out every kind of second open tried here, including a reader beside a
// reader.
TEST_F(EnvTest, EveryOpenIsExclusiveReadersIncluded) {
  WriteAll(Path("locked"), "keep me");
  File* holder = nullptr;
  ASSERT_EQ(0, env_->OpenFile(Path("locked"), FileAccess::kRead,
                              FileDisposition::kOpenExisting, &holder));
  // The last case is the dangerous one: create-always would destroy the data if it truncated
  // before finding the file held.
  const struct {
    FileAccess access;
    FileDisposition disposition;
  } kCases[] = {
      {FileAccess::kRead, FileDisposition::kOpenExisting},
      {FileAccess::kReadWrite, FileDisposition::kOpenExisting},
      {FileAccess::kWrite, FileDisposition::kCreateAlways},
  };
  for (const auto& c : kCases) {
    File* second = nullptr;
    int32_t rc = env_->OpenFile(Path("locked"), c.access, c.disposition, &second);
    EXPECT_NE(0, rc);
    EXPECT_EQ(nullptr, second);
    EXPECT_FALSE(env_->IsNotFound(rc));
    EXPECT_FALSE(env_->ErrorText(rc).empty());
  }
  // Must come before ReadAll, whose own open would otherwise be refused and return "<unreadable>".
  delete holder;
  // A refused create-always must not have truncated the file.
  EXPECT_EQ("keep me", ReadAll(Path("locked")));
}

TEST_F(EnvTest, CopyKeepsTimeAndHonoursFailIfExists) {
  WriteAll(Path("src"), "payload");
  // 2001-09-09 01:46:40 UTC as a FILETIME.
  const uint64_t when = 116444736000000000ull + 1000000000ull * 10000000ull;
  // The sum is 126444736000000000 ticks of 100 ns. Giving the source a time long past makes a
  // copied time distinguishable from the moment the copy was written.
  ASSERT_EQ(0, env_->SetFileTime(Path("src"), when));
  ASSERT_EQ(0, env_->CopyFileOver(Path("src"), Path("dst"), false));
  EXPECT_EQ("payload", ReadAll(Path("dst")));
  FileInfo info;
  ASSERT_EQ(0, env_->GetFileInfo(Path("dst"), &info));
  EXPECT_EQ(when, info.last_write);
  EXPECT_EQ(7u, info.size);
  EXPECT_FALSE(info.is_directory);

  WriteAll(Path("dst"), "other");
  // With fail_if_exists set, an existing target is refused and stays as it was; the same call with
  // false then replaces it.
  EXPECT_NE(0, env_->CopyFileOver(Path("src"), Path("dst"), true));
  EXPECT_EQ("other", ReadAll(Path("dst")));
  EXPECT_EQ(0, env_->CopyFileOver(Path("src"), Path("dst"), false));
  EXPECT_EQ("payload", ReadAll(Path("dst")));

  // A missing source must be noticed before the target is opened for writing, or "payload" would
  // be lost.
  int32_t rc = env_->CopyFileOver(Path("missing"), Path("dst"), false);
  EXPECT_TRUE(env_->IsNotFound(rc));
  EXPECT_EQ("payload", ReadAll(Path("dst")));

  // A target someone holds open is refused and keeps its contents; so does
  // a source someone holds open.
  WriteAll(Path("src"), "newer");
  File* holder = nullptr;
  ASSERT_EQ(0, env_->OpenFile(Path("dst"), FileAccess::kRead,
                              FileDisposition::kOpenExisting, &holder));
  EXPECT_NE(0, env_->CopyFileOver(Path("src"), Path("dst"), false));
  // The holder goes before each ReadAll, since the check itself needs to open the file.
  delete holder;
  EXPECT_EQ("payload", ReadAll(Path("dst")));
  ASSERT_EQ(0, env_->OpenFile(Path("src"), FileAccess::kRead,
                              FileDisposition::kOpenExisting, &holder));
  EXPECT_NE(0, env_->CopyFileOver(Path("src"), Path("dst"), false));
  delete holder;
  EXPECT_EQ("payload", ReadAll(Path("dst")));
  // Nothing but the two files is left behind.
  std::vector<std::string> names;
  ASSERT_EQ(0, env_->ListDirectory(dir_, "*", &names));
  // Listing order is not part of what is tested, so names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"dst", "src"}), names);
}

TEST_F(EnvTest, ReplacePutsSourceInPlaceOfTarget) {
  WriteAll(Path("new.tmp"), "second");
  WriteAll(Path("file"), "first");
  ASSERT_EQ(0, env_->ReplaceFile(Path("new.tmp"), Path("file")));
  EXPECT_EQ("second", ReadAll(Path("file")));
  FileInfo info;
  // The source name must be gone afterwards: this is a move, not a copy.
  EXPECT_TRUE(env_->IsNotFound(env_->GetFileInfo(Path("new.tmp"), &info)));
  // Replacing onto a name that does not exist yet is a plain rename.
  WriteAll(Path("b.tmp"), "third");
  ASSERT_EQ(0, env_->ReplaceFile(Path("b.tmp"), Path("fresh")));
  EXPECT_EQ("third", ReadAll(Path("fresh")));
}

// A target that another open holds stays as it is and the source keeps
// its name: Windows refuses the rename over a file opened with share mode
// 0, and the native build refuses it over a locked file the same way.
TEST_F(EnvTest, ReplaceRefusesATargetThatAnOpenHolds) {
  // Both kinds of access must block the replace. In the second round "held" still contains
  // "replacement" from the first, and WriteAll resets it to "kept".
  for (FileAccess access : {FileAccess::kRead, FileAccess::kReadWrite}) {
    WriteAll(Path("held"), "kept");
    WriteAll(Path("held.new"), "replacement");
    File* holder = nullptr;
    ASSERT_EQ(0, env_->OpenFile(Path("held"), access,
                                FileDisposition::kOpenExisting, &holder));
    const int32_t rc = env_->ReplaceFile(Path("held.new"), Path("held"));
    EXPECT_NE(0, rc);
    // Both names exist, so "not found" would mislead a caller into treating the refusal as a
    // missing file.
    EXPECT_FALSE(env_->IsNotFound(rc));
    EXPECT_FALSE(env_->ErrorText(rc).empty());
    delete holder;
    EXPECT_EQ("kept", ReadAll(Path("held")));
    EXPECT_EQ("replacement", ReadAll(Path("held.new")));
    // Once released, the same replace goes through.
    ASSERT_EQ(0, env_->ReplaceFile(Path("held.new"), Path("held")));
    EXPECT_EQ("replacement", ReadAll(Path("held")));
  }
}

TEST_F(EnvTest, RenameNoReplaceNeverReplaces) {
  WriteAll(Path("first.new"), "complete");
  ASSERT_EQ(0, env_->RenameNoReplace(Path("first.new"), Path("first")));
  EXPECT_EQ("complete", ReadAll(Path("first")));
  FileInfo info;
  EXPECT_TRUE(env_->IsNotFound(env_->GetFileInfo(Path("first.new"), &info)));

  // A file that someone made meanwhile stays, and so does the source.
  WriteAll(Path("first.new"), "late");
  const int32_t rc = env_->RenameNoReplace(Path("first.new"), Path("first"));
  EXPECT_NE(0, rc);
  // A caller can tell a lost race for the name from other failures by this answer alone.
  EXPECT_TRUE(env_->IsAlreadyExists(rc));
  EXPECT_FALSE(env_->IsNotFound(rc));
  EXPECT_EQ("complete", ReadAll(Path("first")));
  EXPECT_EQ("late", ReadAll(Path("first.new")));
  // Also when the file someone made is empty or held open.
  WriteAll(Path("empty"), "");
  File* holder = nullptr;
  ASSERT_EQ(0, env_->OpenFile(Path("empty"), FileAccess::kRead,
                              FileDisposition::kOpenExisting, &holder));
  // Even while the file is held open the answer has to be "already exists", not a locking error.
  EXPECT_TRUE(env_->IsAlreadyExists(
      env_->RenameNoReplace(Path("first.new"), Path("empty"))));
  delete holder;
  EXPECT_EQ("", ReadAll(Path("empty")));
  // Repeated after the release: an empty file still occupies its name.
  EXPECT_TRUE(env_->IsAlreadyExists(
      env_->RenameNoReplace(Path("first.new"), Path("empty"))));
  EXPECT_EQ("", ReadAll(Path("empty")));
  // Here the source is missing and the target name is free, so the failure must not pass for an
  // occupied name.
  EXPECT_FALSE(env_->IsAlreadyExists(
      env_->RenameNoReplace(Path("absent.new"), Path("absent"))));
}

TEST_F(EnvTest, ListDirectoryMatchesWholeNamesIgnoringCase) {
  for (const char* n : {"one.dat", "TWO.DAT", "three.dat.bak", "four.kkt",
                        "longer.data"})
    WriteAll(Path(n), "x");
  FileInfo info;
  // Clean does not remove folders, so "sub" may be left over from an earlier run.
  if (env_->GetFileInfo(Path("sub"), &info) != 0) {
    ASSERT_EQ(0, env_->CreateDirectory(Path("sub")));
  }
  // Expected names stand in the byte order of std::sort, where capitals come before small letters.
  // The cases require "*.dat" to skip both "longer.data" and "three.dat.bak", "t*" to find
  // "TWO.DAT", and "*.*" to match "sub" although it has no dot.
  const struct {
    const char* pattern;
    std::vector<std::string> expected;
  } kCases[] = {
      {"*.dat", {"TWO.DAT", "one.dat"}},
      {"*.kkt", {"four.kkt"}},
      {"t*", {"TWO.DAT", "three.dat.bak"}},
      {"*.none", {}},
      {"*.data", {"longer.data"}},
      {"*", {"TWO.DAT", "four.kkt", "longer.data", "one.dat", "sub",
             "three.dat.bak"}},
      {"*.*", {"TWO.DAT", "four.kkt", "longer.data", "one.dat", "sub",
               "three.dat.bak"}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> names;
    // A pattern that matches nothing, such as "*.none", is a success with an empty list; only a
    // folder that cannot be listed is an error.
    ASSERT_EQ(0, env_->ListDirectory(dir_, c.pattern, &names)) << c.pattern;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(c.expected, names) << c.pattern;
  }
  ASSERT_EQ(0, env_->GetFileInfo(Path("sub"), &info));
  EXPECT_TRUE(info.is_directory);
  std::vector<std::string> names;
  EXPECT_NE(0, env_->ListDirectory(Path("absent"), "*", &names));
}

TEST_F(EnvTest, RemoveAndNotFound) {
  WriteAll(Path("gone"), "x");
  // The first removal succeeds and the second reports "not found", so a caller can accept a file
  // that is already gone.
  EXPECT_EQ(0, env_->RemoveFile(Path("gone")));
  int32_t rc = env_->RemoveFile(Path("gone"));
  EXPECT_TRUE(env_->IsNotFound(rc));
  // A missing folder on the way is "path not found" on Windows.
  File* f = nullptr;
  rc = env_->OpenFile(Path("no") + Sep() + "such", FileAccess::kRead,
                      FileDisposition::kOpenExisting, &f);
  EXPECT_TRUE(env_->IsNotFound(rc));
  // Success must not be classed as an error, so callers may pass a result on without testing it
  // for 0 first.
  EXPECT_FALSE(env_->IsNotFound(0));
  // A folder opens as no file, and is not "not found" either.
  rc = env_->OpenFile(dir_, FileAccess::kRead, FileDisposition::kOpenExisting, &f);
  EXPECT_NE(0, rc);
  EXPECT_EQ(nullptr, f);
  EXPECT_FALSE(env_->IsNotFound(rc));
  std::string cwd;
  EXPECT_EQ(0, env_->GetCurrentDirectory(&cwd));
  EXPECT_FALSE(cwd.empty());
}

TEST_F(EnvTest, RemoveEmptyDirectoryLeavesAnythingThatHoldsSomething) {
  const std::string folder = Path("folder");
  FileInfo info;
  // The folder can survive a run that stopped before the end of this test, so it is created only
  // when missing.
  if (env_->GetFileInfo(folder, &info) != 0) {
    ASSERT_EQ(0, env_->CreateDirectory(folder));
  }
  const std::string inside = folder + Sep() + "kept";
  WriteAll(inside, "data");
  EXPECT_NE(0, env_->RemoveEmptyDirectory(folder));
  EXPECT_EQ("data", ReadAll(inside));
  // A plain file is no directory, and stays.
  EXPECT_NE(0, env_->RemoveEmptyDirectory(inside));
  EXPECT_EQ("data", ReadAll(inside));
  // The folder can go only once its one file is gone, so this order matters.
  ASSERT_EQ(0, env_->RemoveFile(inside));
  EXPECT_EQ(0, env_->RemoveEmptyDirectory(folder));
  EXPECT_TRUE(env_->IsNotFound(env_->GetFileInfo(folder, &info)));
  EXPECT_TRUE(env_->IsNotFound(env_->RemoveEmptyDirectory(folder)));
}

TEST(EnvClock, HotsyncNowFixesTheClock) {
  Env* env = Env::Default();
  ASSERT_EQ(0, env->SetVariable("HOTSYNC_NOW", "1000000000"));
  EXPECT_EQ(1000000000, env->NowUnix());
  // An empty HOTSYNC_NOW counts as unset and brings the real clock back, which is later than the
  // fixed value.
  ASSERT_EQ(0, env->SetVariable("HOTSYNC_NOW", ""));
  EXPECT_GT(env->NowUnix(), 1700000000);
}

TEST(EnvClock, TimeZoneFromTz) {
  Env* env = Env::Default();
  // TZ strings count hours west of UTC, so the sign flips: "CET-1" is 1 hour east, +3600, and
  // "EST5" is 5 hours west, -18000. None of them names a daylight saving rule, so the instant
  // asked for does not change the offset.
  const struct {
    const char* tz;
    int32_t offset;
  } kCases[] = {{"UTC0", 0}, {"CET-1", 3600}, {"EST5", -18000}, {"JST-9", 32400}};
  for (const auto& c : kCases) {
    ASSERT_EQ(0, env->SetVariable("TZ", c.tz));
    EXPECT_EQ(c.offset, env->LocalOffset(1000000000)) << c.tz;
  }
  ASSERT_EQ(0, env->SetVariable("TZ", "UTC0"));
  std::string text;
  ASSERT_TRUE(env->CTimeText(1000000000, &text));
  // Each build answers with its own C library's ctime(): Microsoft's
  // writes the day of the month with two digits.
#if defined(VV_WINDOWS)
  EXPECT_EQ("Sun Sep 09 01:46:40 2001\n", text);
#else
  EXPECT_EQ("Sun Sep  9 01:46:40 2001\n", text);
#endif
  ASSERT_EQ(0, env->SetVariable("TZ", "CET-1"));
  // 365 days after the epoch is midnight UTC on the first day of 1971, as 1970 is no leap year;
  // "CET-1" adds one hour.
  ASSERT_TRUE(env->CTimeText(3600 * 24 * 365, &text)) << text;
#if defined(VV_WINDOWS)
  EXPECT_EQ("Fri Jan 01 01:00:00 1971\n", text);
#else
  EXPECT_EQ("Fri Jan  1 01:00:00 1971\n", text);
#endif
}

// Times the Windows C runtime refuses (0, those before 1970) read on both
// builds as the native C library writes them.
TEST(EnvClock, TimesTheWindowsRuntimeRefuses) {
  Env* env = Env::Default();
  std::string old_tz;
  // TZ belongs to the whole process, so its value is saved here and put back at the end. One that
  // was unset comes back as an empty string.
  const bool had_tz = env->GetVariable("TZ", &old_tz);
  const struct {
    const char* tz;
    // Signed, with -1 a valid time, one second before the epoch, and not an error mark. The cases
    // go down to -2147483648, the lowest 32-bit time.
    int64_t time;
    const char* text;
  } kCases[] = {
      {"UTC0", 0, "Thu Jan  1 00:00:00 1970\n"},
      {"UTC0", -1, "Wed Dec 31 23:59:59 1969\n"},
      {"UTC0", -2147483648ll, "Fri Dec 13 20:45:52 1901\n"},
      {"EST5", 0, "Wed Dec 31 19:00:00 1969\n"},
      {"CET-1", -86400ll * 365, "Wed Jan  1 01:00:00 1969\n"},
      {"JST-9", -86400ll * 300, "Fri Mar  7 09:00:00 1969\n"},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(0, env->SetVariable("TZ", c.tz));
    std::string text;
    // The zone is applied before the date is worked out: time 0 under "EST5" falls at 19:00 on the
    // day before.
    EXPECT_TRUE(env->CTimeText(c.time, &text)) << c.tz << " " << c.time;
    EXPECT_EQ(c.text, text) << c.tz << " " << c.time;
  }
  (void)env->SetVariable("TZ", had_tz ? old_tz : "");
}

TEST(EnvProcess, VariablesAndCommandLine) {
  Env* env = Env::Default();
  std::string value;
  EXPECT_FALSE(env->GetVariable("VV_SURELY_NOT_SET", &value));
  // The value holds a space and an equals sign, so it comes back whole only if the name ends at
  // the first "=".
  ASSERT_EQ(0, env->SetVariable("VV_PLATFORM_PROBE", "a b=c"));
  ASSERT_TRUE(env->GetVariable("VV_PLATFORM_PROBE", &value));
  EXPECT_EQ("a b=c", value);
  std::string line = env->CommandLine();
  // Only a part is searched for, because the path and quoting around the program name depend on
  // how it was started.
  EXPECT_NE(std::string::npos, line.find("platform_env_test")) << line;
}

TEST(EnvLibrary, LoadsByPathAndFindsExports) {
  Env* env = Env::Default();
  std::string path = BinaryDir() + PathSeparator() + "bin" + PathSeparator() +
                     VV_SAMPLE_LIBRARY;
  Library* library = nullptr;
  ASSERT_EQ(0, env->LoadLibrary(path, &library)) << path;
  // The pointer type must carry the same calling convention as the export; with a different one on
  // 32-bit Windows, caller and callee would disagree about the stack.
  typedef int32_t(VV_CDECL * Answer)();
  Answer answer = reinterpret_cast<Answer>(library->Symbol("VvSampleAnswer"));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(42, answer());
  EXPECT_EQ(nullptr, library->Symbol("NoSuchExport"));
  // answer points into the library, so it must not be called from here on.
  delete library;
  // Windows reports a missing library as "module not found" (126).
  int32_t rc = env->LoadLibrary(path + ".missing", &library);
  EXPECT_NE(0, rc);
  // library still held the deleted pointer before this call, so the check proves that a failed
  // load sets the result to null.
  EXPECT_EQ(nullptr, library);
  // A file that is no library is there, just not loadable.
  std::string text_file = BinaryDir() + PathSeparator() + "CMakeCache.txt";
  // The build folder's CMake cache serves as a file that surely exists and is plain text.
  rc = env->LoadLibrary(text_file, &library);
  EXPECT_NE(0, rc);
  EXPECT_FALSE(env->IsNotFound(rc));
  EXPECT_EQ(nullptr, library);
}

// Runs where a value has been written to the system registry first
// (VV_REGISTRY_PROBE, set by the Windows build's test of this).
TEST(EnvRegistry, ReadsAStringValueWithinCapacity) {
  Env* env = Env::Default();
  std::string probe;
  if (!env->GetVariable("VV_REGISTRY_PROBE", &probe)) GTEST_SKIP() << "no probe value";
  const std::string key = "Software\\VvPlatformProbe";
  const std::string value = "C:\\cards\\My Cards.kkt";  // 21 characters
  std::string text;
  ASSERT_EQ(0, env->ReadRegistryString(key, "Probe", 256, &text));
  EXPECT_EQ(value, text);
  // Capacity includes the terminating null: 21 characters need 22, so 22 is just enough and 21
  // fails.
  EXPECT_EQ(0, env->ReadRegistryString(key, "Probe", 22, &text));
  EXPECT_EQ(value, text);
  // A marker that shows a refused read leaves the caller's string untouched.
  text = "kept";
  EXPECT_NE(0, env->ReadRegistryString(key, "Probe", 21, &text));
  EXPECT_EQ("kept", text);
  EXPECT_NE(0, env->ReadRegistryString(key, "Absent", 256, &text));
}

TEST(EnvRegistry, AbsentKeyIsAnError) {
  std::string text;
  EXPECT_NE(0, Env::Default()->ReadRegistryString(
                   "Software\\VvNoSuchVendor\\NoSuchProduct", "Nothing", 256,
                   &text));
}

#if !defined(VV_WINDOWS)
// The stand-in registry of the HotSync home: "[key]" sections with
// "name=value" lines, value to the end of the line.
TEST_F(EnvTest, RegistryFileOfTheHotSyncHome) {
  // The first section holds the same name as a decoy, so a search that ignored sections would
  // return "wrong". Line ends are mixed on purpose: the "\r" must not become part of a value.
  WriteAll(Path("registry.ini"),
           "[Software\\Other]\nRudoze-DB=wrong\n"
           "[Software\\Rorizuviz\\Dudozod]\r\n"
           "Rudoze-DB=/home/u/cards/My Cards.kkt\r\n"
           "Empty=\n");
  ASSERT_EQ(0, env_->SetVariable("HOTSYNC_HOME", dir_));
  const struct {
    const char* key;
    const char* value;
    // Counts the terminating null as well: the path has 26 characters, so 27 succeeds and 26
    // fails. An empty value fits in 1.
    uint32_t capacity;
    bool found;
    const char* text;
  } kCases[] = {
      {"Software\\Rorizuviz\\Dudozod", "Rudoze-DB", 256, true,
       "/home/u/cards/My Cards.kkt"},
      {"software\\rorizuviz\\dudozod", "rudoze-db", 256, true,
       "/home/u/cards/My Cards.kkt"},
      {"Software\\Rorizuviz\\Dudozod", "Rudoze-DB", 27, true,
       "/home/u/cards/My Cards.kkt"},
      {"Software\\Rorizuviz\\Dudozod", "Rudoze-DB", 26, false, ""},
      {"Software\\Rorizuviz\\Dudozod", "Empty", 1, true, ""},
      {"Software\\Rorizuviz\\Dudozod", "Missing", 256, false, ""},
      {"Software\\Rorizuviz", "Rudoze-DB", 256, false, ""},
  };
  for (const auto& c : kCases) {
    // Set anew for each case, so that the empty value is seen to be really stored and not just
    // left over.
    std::string text = "unchanged";
    int32_t rc = env_->ReadRegistryString(c.key, c.value, c.capacity, &text);
    EXPECT_EQ(c.found, rc == 0) << c.key << " " << c.value << " " << c.capacity;
    if (c.found) {
      EXPECT_EQ(c.text, text);
    }
  }
  (void)env_->SetVariable("HOTSYNC_HOME", dir_ + Sep() + "absent");
  // HOTSYNC_HOME now names a folder that does not exist, so the lookup has to fail although the
  // file written above is still there.
  std::string text;
  EXPECT_NE(0, env_->ReadRegistryString("Software\\Rorizuviz\\Dudozod",
                                        "Rudoze-DB", 256, &text));
}

// Absent, too large and unreadable are three answers: no file or no value
// is "not found"; a file that cannot be read or parsed is another error.
TEST_F(EnvTest, RegistryFileTellsAbsentFromUnreadable) {
  // The four outcomes a caller has to tell apart; the switch below turns each into checks on the
  // result.
  enum Answer { kFound, kNotFound, kTooLarge, kError };
  const struct {
    const char* content;  // null: no file; "": a folder in its place
    // "abc" needs 4 with its terminating null, so 3 gives kTooLarge. The "broken line" case
    // follows the wanted value and still expects an error, so a reader may not stop at the first
    // match.
    uint32_t capacity;
    Answer answer;
  } kCases[] = {
      {nullptr, 256, kNotFound},
      {"[K]\nOther=1\n", 256, kNotFound},
      {"[Other]\nV=1\n", 256, kNotFound},
      {"; a comment\n\n[K]\nV=abc\n", 256, kFound},
      {"[K]\nV=abc\n", 3, kTooLarge},
      {"[K]\nV=abc\nbroken line\n", 256, kError},
      {"V=abc\n[K]\nV=abc\n", 256, kError},
      {"[K\nV=abc\n", 256, kError},
      {"[K]\n=abc\n", 256, kError},
      {"", 256, kError},
  };
  int n = 0;
  for (const auto& c : kCases) {
    // A home of its own for each case (kept from an earlier run: the seam
    // removes no folders).
    const std::string home = dir_ + Sep() + "home" + std::to_string(++n);
    FileInfo info;
    if (env_->GetFileInfo(home, &info) != 0) {
      ASSERT_EQ(0, env_->CreateDirectory(home));
    }
    ASSERT_EQ(0, env_->SetVariable("HOTSYNC_HOME", home));
    const std::string path = home + Sep() + "registry.ini";
    // The null test comes first because content[0] may be read only when there is a string.
    if (c.content != nullptr && c.content[0] == '\0') {
      if (env_->GetFileInfo(path, &info) != 0) {
        ASSERT_EQ(0, env_->CreateDirectory(path));
      }
    } else if (c.content != nullptr) {
      WriteAll(path, c.content);
    }
    std::string text;
    const int32_t rc = env_->ReadRegistryString("K", "V", c.capacity, &text);
    // A std::string must not be built from a null pointer, so the case without a file gets a label
    // of its own.
    const std::string what = c.content == nullptr ? "(none)" : c.content;
    switch (c.answer) {
      case kFound:
        EXPECT_EQ(0, rc) << what;
        EXPECT_EQ("abc", text);
        break;
      case kNotFound:
        EXPECT_TRUE(rc != 0 && env_->IsNotFound(rc)) << what << " " << rc;
        break;
      case kTooLarge:
        EXPECT_TRUE(rc != 0 && IsValueTooLarge(rc)) << what << " " << rc;
        break;
      case kError:
        // Defined by exclusion: a failure that is neither of the other two, whatever its number.
        EXPECT_TRUE(rc != 0 && !env_->IsNotFound(rc) && !IsValueTooLarge(rc))
            << what << " " << rc;
        break;
    }
    (void)env_->RemoveFile(path);
  }
}
#endif

// Shows the intended use of EnvWrapper: one call is overridden and the rest reach the default Env.
class FixedClockEnv : public EnvWrapper {
 public:
  FixedClockEnv() : EnvWrapper(Env::Default()) {}
  int64_t NowUnix() override { return 7; }
};

TEST(CurrentEnv, TestsInstallAndRestoreTheirEnv) {
  EXPECT_EQ(Env::Default(), Env::Current());
  FixedClockEnv fixed;
  // fixed lives on the stack, so Env must be reset before the test returns, or Env::Current would
  // point at a dead object.
  Env::SetForTesting(&fixed);
  EXPECT_EQ(7, Env::Current()->NowUnix());
  // Null stands for the default Env, so no caller has to remember the previous one.
  Env::SetForTesting(nullptr);
  EXPECT_EQ(Env::Default(), Env::Current());
}

}  // namespace
}  // namespace platform

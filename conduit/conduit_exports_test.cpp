// Loads the conduit library as the HotSync Manager does and asks it for its
// name, version and information.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "conduit/host_records.h"
#include "platform/env.h"
#include "platform/exports.h"

namespace {

// These must match the exports in calling convention and parameters. Symbol's result is cast to
// them, so the compiler cannot notice a difference.
typedef int32_t(VV_CDECL* GetNameFn)(char*, uint32_t);
typedef uint32_t(VV_CDECL* GetVersionFn)();
typedef int32_t(VV_CDECL* GetInfoFn)(int32_t, void*, void*, uint32_t*);

// Loads the library once for the whole suite and looks the three exports up again before each
// test. The library handle and the load error are static because they are shared by the tests,
// while the function pointers belong to one test.
class ConduitExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::Env* env = platform::Env::Default();
    std::string dir;
    // Without the variable the library is sought in bin beside the working directory, so the test
    // then depends on where it is started.
    if (!env->GetVariable("VV_BINARY_DIR", &dir)) dir = "..";
    char sep = platform::PathSeparator();
    std::string path = dir + sep + "bin" + sep + VV_CONDUIT_FILE;
    load_error_ = env->LoadLibrary(path, &library_);
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so a load that left library_ null needs no check here.
    delete library_;
    library_ = nullptr;
  }
  void SetUp() override {
    // SetUpTestSuite only records the error. A failed assertion here keeps the test body from
    // running and stops before library_ is used for the lookups.
    ASSERT_EQ(0, load_error_) << VV_CONDUIT_FILE;
    get_name_ = reinterpret_cast<GetNameFn>(library_->Symbol("GetConduitName"));
    get_version_ =
        reinterpret_cast<GetVersionFn>(library_->Symbol("GetConduitVersion"));
    get_info_ = reinterpret_cast<GetInfoFn>(library_->Symbol("GetConduitInfo"));
    ASSERT_NE(nullptr, get_name_);
    ASSERT_NE(nullptr, get_version_);
    ASSERT_NE(nullptr, get_info_);
  }

  static platform::Library* library_;
  static int32_t load_error_;
  GetNameFn get_name_ = nullptr;
  GetVersionFn get_version_ = nullptr;
  GetInfoFn get_info_ = nullptr;
};

platform::Library* ConduitExports::library_ = nullptr;
// Starts as a failure, so SetUp passes only after a load has returned 0.
int32_t ConduitExports::load_error_ = -1;

TEST_F(ConduitExports, NameFromStringResourceOne) {
  char buffer[64];
  EXPECT_EQ(0, get_name_(buffer, sizeof buffer));
  EXPECT_STREQ("VavavadEdadure", buffer);
  // Only the low 16 bits of the capacity count: 0x10020 is 0x20.
  char big[0x40];
  // The fill makes writes visible: with a limit of 5 the text and its terminator take bytes 0 to
  // 4, and byte 5 must still be 'Z'.
  std::memset(big, 'Z', sizeof big);
  EXPECT_EQ(0, get_name_(big, 0x10020));
  EXPECT_STREQ("VavavadEdadure", big);
  // 0x10005 is 5: four characters and the terminator.
  std::memset(big, 'Z', sizeof big);
  EXPECT_EQ(0, get_name_(big, 0x10005));
  EXPECT_STREQ("Vava", big);
  EXPECT_EQ('Z', big[5]);
  // 0x10000 is 0: nothing can be loaded.
  EXPECT_EQ(-1, get_name_(big, 0x10000));
  EXPECT_EQ(-1, get_name_(nullptr, 64));
}

TEST_F(ConduitExports, VersionIs258) {
  EXPECT_EQ(258u, get_version_());
  EXPECT_EQ(258u, get_version_());
}

// Several rows break two rules at once to show which check wins: kind 7 with a null buffer must
// give 4209, not the 4208 of an unknown kind.
TEST_F(ConduitExports, InfoChecksInOrder) {
  ConduitNameRequest good = {1, 80, 0, 0, {}};
  ConduitNameRequest short_size = {1, 79, 0, 0, {}};
  ConduitNameRequest bad_version = {2, 80, 0, 0, {}};
  const uint32_t kUntouched = 0xA5A5A5A5u;
  const struct {
    const char* what;
    int32_t kind;
    void* request;
    bool buffer;
    bool size_pointer;
    uint32_t size;
    int32_t result;
  } kCases[] = {
      {"null buffer first", 7, nullptr, false, true, 4, 4209},
      {"null buffer before null size", 0, &good, false, false, 4, 4209},
      {"null size", 1, nullptr, true, false, 4, 4215},
      {"kind 0 without request", 0, nullptr, true, true, 64, 4212},
      {"kind 0 size 79", 0, &short_size, true, true, 64, 4213},
      {"kind 0 version 2", 0, &bad_version, true, true, 64, 4213},
      {"kind 0 no room", 0, &good, true, true, 0, 4214},
      {"kind 1 size 8", 1, nullptr, true, true, 8, 4211},
      {"kind 2 size 3", 2, nullptr, true, true, 3, 4211},
      {"kind 3", 3, nullptr, true, true, 4, 4208},
      {"kind -1", -1, nullptr, true, true, 4, 4208},
  };
  for (const auto& c : kCases) {
    // Sixteen words are 64 bytes, the size that the kind 0 rows claim.
    uint32_t buffer[16];
    for (uint32_t& b : buffer) b = kUntouched;
    uint32_t size = c.size;
    EXPECT_EQ(c.result, get_info_(c.kind, c.request, c.buffer ? buffer : nullptr,
                                  c.size_pointer ? &size : nullptr))
        << c.what;
    // A refused request must leave both the answer buffer and the caller's size as they were.
    EXPECT_EQ(kUntouched, buffer[0]) << c.what;
    EXPECT_EQ(c.size, size) << c.what;
  }
}

TEST_F(ConduitExports, InfoAnswers) {
  ConduitNameRequest request = {1, 80, 11, 22, "Ann"};
  char name[64];
  uint32_t size = sizeof name;
  EXPECT_EQ(0, get_info_(0, &request, name, &size));
  EXPECT_STREQ("VavavadEdadure", name);
  EXPECT_EQ(sizeof name, size);  // the output size is left as it was
  // Room for 6 bytes takes five characters and the terminator; a shortened name still counts as
  // success.
  size = 6;
  EXPECT_EQ(0, get_info_(0, &request, name, &size));
  EXPECT_STREQ("Vavav", name);

  // Starting from all ones shows that kind 1 writes its value; kind 2 then has to replace that
  // value with 0.
  uint32_t value = 0xFFFFFFFFu;
  size = 4;
  EXPECT_EQ(0, get_info_(1, nullptr, &value, &size));
  EXPECT_EQ(0x10000000u, value);
  EXPECT_EQ(0, get_info_(2, nullptr, &value, &size));
  EXPECT_EQ(0u, value);
  EXPECT_EQ(4u, size);
}

}  // namespace

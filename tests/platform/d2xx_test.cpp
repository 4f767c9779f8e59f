/*
 * Runs the D2XX wrapper against stub builds of the library, so no real device is needed. A test
 * picks a build by name before Load, steers the stub through environment variables, and can read
 * the stub's call log to see which requests reached it. The situations covered are a library that
 * is absent, one that lacks an entry point, and a complete one listing devices. The chosen name
 * and the environment outlive a single test, so the fixture resets them afterwards.
 */
#include "platform/d2xx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace platform::d2xx;

namespace {

const std::string kStubFolder = KESTRUM_BINARY_DIR "/tests/peers/ftd2xx_stub";

// Points the library name at one of our stub builds, and the stub at a call log.
class D2xx : public ::testing::Test {
 protected:
  // With no count override the stub reports as many devices as its list names, so one listed
  // device gives a count of 1.
  void SetUp() override {
    ::setenv("KESTRUM_D2XX_STUB_LOG", m_log.c_str(), 1);
    ::unsetenv("KESTRUM_D2XX_STUB_COUNT");
  }
  void TearDown() override {
    // The name is kept outside the Library objects, so without this the next test would start with
    // the stub's path.
    SetLibraryName(kLibraryName);
    ::unsetenv("KESTRUM_D2XX_STUB_LOG");
    ::unsetenv("KESTRUM_D2XX_STUB_DEVICES");
    ::unsetenv("KESTRUM_D2XX_STUB_COUNT");
  }
  // Reads the log afresh at each call. A log that does not exist yet gives an empty string, so a
  // search in it finds nothing.
  std::string Calls() {
    std::ifstream in(m_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempFolder m_tmp;
  // Must stay below m_tmp: members are initialised in the order they are declared, and this path
  // is built from the folder.
  std::string m_log{m_tmp / "d2xx-calls.log"};
};

}  // namespace

TEST_F(D2xx, MissingLibraryMakesEveryCallFail) {
  SetLibraryName("libftd2xx-absent.so");
  Library library;
  EXPECT_FALSE(library.Load());
  Handle h = nullptr;
  uint32_t done = 0;
  Dcb dcb;
  Timeouts t;
  EXPECT_EQ(library.OpenEx("KestrumConnect", kOpenByDescription, &h), kMissing);
  EXPECT_EQ(library.Open(0, &h), kMissing);
  EXPECT_EQ(library.ListDevices(&done, nullptr, kListNumberOnly), kMissing);
  EXPECT_EQ(library.CloseHandle(h), kMissing);
  EXPECT_EQ(library.PurgeComm(h, kPurgeRxClear), kMissing);
  // The Dcb only lends its first byte as a buffer here.
  EXPECT_EQ(library.ReadFile(h, &dcb, 1, &done), kMissing);
  EXPECT_EQ(library.WriteFile(h, &dcb, 1, &done), kMissing);
  EXPECT_EQ(library.SetupComm(h, 1, 1), kMissing);
  EXPECT_EQ(library.GetCommState(h, &dcb), kMissing);
  EXPECT_EQ(library.SetCommState(h, &dcb), kMissing);
  EXPECT_EQ(library.SetCommTimeouts(h, &t), kMissing);
  EXPECT_EQ(library.EscapeCommFunction(h, kSetDtr), kMissing);
  // Starts with an entry so that the check below proves a failed listing empties the caller's
  // list.
  std::vector<std::string> list{"stale"};
  EXPECT_FALSE(ListDescriptions(library, 10, list));
  EXPECT_TRUE(list.empty());
}

TEST_F(D2xx, MissingEntryPointFailsAloneAndUnloadForgetsTheRest) {
  SetLibraryName(kStubFolder + "/partial/libftd2xx.so");
  ::setenv("KESTRUM_D2XX_STUB_DEVICES", "KestrumConnect", 1);
  Library library;
  ASSERT_TRUE(library.Load());
  Timeouts t;
  // Load succeeded although this entry point is absent from the partial build, so the gap shows
  // only when the function is called.
  EXPECT_EQ(library.SetCommTimeouts(nullptr, &t), kMissing);
  uint32_t count = 0;
  EXPECT_EQ(library.ListDevices(&count, nullptr, kListNumberOnly), kOk);
  EXPECT_EQ(count, 1u);
  library.Unload();
  EXPECT_EQ(library.ListDevices(&count, nullptr, kListNumberOnly), kMissing);
}

// The descriptions are asked one device at a time, never more than the
// library counts, so neither a long list nor a count that disagrees with the
// list can make it write or read past a buffer.
TEST_F(D2xx, DescriptionsAreAskedByIndexUpToTheCount) {
  SetLibraryName(kStubFolder + "/full/libftd2xx.so");
  Library library;
  ASSERT_TRUE(library.Load());
  std::string twelve;
  // Joins the names with bars, as the stub expects its list: "Device 0|Device 1|" and so on up to
  // "Device 11".
  for (int i = 0; i < 12; ++i) twelve += (i ? "|" : "") + std::string("Device ") + std::to_string(i);
  // Comes back as 63 characters, since the field's last byte holds the terminating null.
  const std::string long70(70, 'L');  // longer than the library's 64-byte field
  struct Case {
    const char* why;
    std::string devices;
    // Null leaves the count to follow the device list.
    const char* reportedCount;
    std::size_t max;
    std::vector<std::string> expected;
    const char* neverAsked = "ListDevices all";
  } cases[] = {
      {"none present", "", nullptr, 10, {}},
      {"two devices", "A|KestrumConnect", nullptr, 10, {"A", "KestrumConnect"}},
      {"twelve devices, ten asked",
       twelve,
       nullptr,
       10,
       {"Device 0", "Device 1", "Device 2", "Device 3", "Device 4", "Device 5", "Device 6", "Device 7",
        "Device 8", "Device 9"}},
      {"count below the list: the rest is never asked",
       "A|KestrumConnect",
       "1",
       10,
       {"A"},
       "ListDevices index 1"},
      {"count above the list: stops at the first missing index", "A", "3", 10, {"A"}},
      {"description cut to the field", long70, nullptr, 10, {std::string(63, 'L')}},
  };
  for (const auto& c : cases) {
    ::setenv("KESTRUM_D2XX_STUB_DEVICES", c.devices.c_str(), 1);
    if (c.reportedCount != nullptr)
      ::setenv("KESTRUM_D2XX_STUB_COUNT", c.reportedCount, 1);
    else
      ::unsetenv("KESTRUM_D2XX_STUB_COUNT");
    // The log would otherwise still hold earlier cases: the two-device case asks for index 1,
    // which the later case with a count of 1 must not do.
    fs::remove(m_log);
    std::vector<std::string> list;
    EXPECT_TRUE(ListDescriptions(library, c.max, list)) << c.why;
    EXPECT_EQ(list, c.expected) << c.why;
    EXPECT_EQ(Calls().find("ListDevices all"), std::string::npos) << c.why;
    EXPECT_EQ(Calls().find(c.neverAsked), std::string::npos) << c.why;
  }
}

// The vehicle-unit download worker against the simulated unit
// (tests/peers/vusim) on a pseudo-terminal: what it stores, what it keeps in
// the error file and the download log, its states and the main frame's
// progress.

#include "download/vu_download_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/vu_file.h"
#include "download/store_download.h"
#include "platform/d2xx.h"
#include "platform/ports.h"
#include "store/imports.h"
#include "store/pomrick.h"
#include "tests/download/device_fixture.h"
#include "tests/store/store_fixture.h"
#include "tests/support/card_elements.h"
#include "tests/support/fake_main_frame.h"
#include "tests/support/fixture_volumes.h"
#include "tests/support/peer_process.h"
#include "tests/support/private_tree.h"
#include "tests/support/stored_name.h"
#include "tests/support/thread_count.h"
#include "tests/support/vu_unit_data.h"

namespace {

using namespace VuDownload;
using testsupport::Bytes;
using testsupport::FilesIn;
using testsupport::ReadBytes;

constexpr const char* kSimulator = KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim";
constexpr int kCom = 7;
constexpr uint32_t kDay = 86400;
constexpr uint32_t kFirst = testsupport::kSixDaysFirst;
constexpr uint32_t kLast = testsupport::kSixDaysLast;
constexpr uint32_t kFirstDay = testsupport::kSixDaysFirstDay;

std::string Text(int n) { return g_TextTable.GetText(n); }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class VuWorkerTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitProgramGlobals();
    CreateStoreFolders();
    m_linkPath = (m_dir / "vu-line").string();
    m_simLog = (m_dir / "vusim.log").string();
    m_blocks = (m_dir / "blocks").string();
    std::filesystem::create_directories(m_blocks);
    MapCom(kCom, m_linkPath);
    Set("Port", kCom);
    CVuDownloadWorker::Timing timing;
    timing.cardTickMs = 10;
    m_worker = CVuDownloadWorker::Create(timing);
  }

  void TearDown() override {
    if (m_worker) {
      EXPECT_TRUE(m_worker->Stop(std::chrono::seconds(20)));
    }
    m_worker.reset();
    m_sim.Stop();
    DeviceTest::TearDown();
  }

  void Set(const char* key, int value) {
    ASSERT_TRUE(platform::ini::WriteInt("VUDOWNLOAD", key, value, g_SettingsFile));
  }

  void StartUnit(const testsupport::VuUnitData& data, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"--link", m_linkPath, "--log", m_simLog};
    const std::vector<std::string> blocks = data.SimulatorOptions(m_blocks);
    args.insert(args.end(), blocks.begin(), blocks.end());
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(m_sim.Start(kSimulator, args));
  }

  // A unit with only the given data (a card, a block).
  void StartCardUnit(std::vector<std::string> options) {
    std::vector<std::string> args = {"--link", m_linkPath, "--log", m_simLog};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(m_sim.Start(kSimulator, args));
  }

  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = (m_dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Waits for the worker's end; false when it did not come in time.
  bool WaitForEnd(int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (m_worker->IsWorkerStarted()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string SimLog() const { return ReadText(m_simLog); }
  std::string DownloadLog() const { return ReadText(DownloadLogPath()); }
  CVuDownloadWorker::Row Row(int r) const { return m_worker->GetView().rows[r]; }
  bool TempFileLeft() const { return std::filesystem::exists(TempFilePath()); }

  ScopedEnv m_root{"KESTRUM_DATA_ROOT", (m_dir / "data").string()};
  FakeMainFrame m_frame;
  testsupport::PeerProcess m_sim;
  std::shared_ptr<CVuDownloadWorker> m_worker;
  std::string m_linkPath;
  std::string m_simLog;
  std::string m_blocks;
};

// ---- the days a download asks for ----------------------------------------------

TEST(VuDayRangeTest, DaysFromTheDownloadablePeriod) {
  struct Case {
    const char* what;
    const char* first;
    const char* last;
    bool latest;
    int latestDays;
    const char* firstDay;
    int days;
  };
  const Case cases[] = {
      {"latest 92 of 400 days: cut to midnight", "2023-05-27T09:00:00Z", "2024-06-30T15:00:00Z", true, 92,
       "2024-03-30T00:00:00Z", 93},
      {"all: the last day counts though its time of day is earlier", "2024-06-25T10:00:00Z",
       "2024-06-30T08:00:00Z", false, 92, "2024-06-25T00:00:00Z", 6},
      {"latest over a shorter period: the whole period", "2024-06-25T10:00:00Z", "2024-06-30T08:00:00Z", true,
       92, "2024-06-25T00:00:00Z", 6},
      {"latest 0 days: the last day alone", "2024-06-25T10:00:00Z", "2024-06-30T08:00:00Z", true, 0,
       "2024-06-30T00:00:00Z", 1},
      {"last before first: one day", "2024-06-25T10:00:00Z", "2024-06-20T08:00:00Z", false, 92,
       "2024-06-25T00:00:00Z", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DayRange range = ComputeDayRange(testsupport::GoldenTime(c.first), testsupport::GoldenTime(c.last),
                                           c.latest, c.latestDays);
    EXPECT_EQ(range.first, static_cast<uint32_t>(testsupport::GoldenTime(c.firstDay)));
    EXPECT_EQ(range.Days(), c.days);
    EXPECT_EQ(range.last % kDay, 0u);
  }
}

// ---- complete downloads ----------------------------------------------------------

struct WholeCase {
  const char* name;
  Choice choice;
  int baudSetting;
  int latestDays;
  int speedSetting;
  uint32_t from;  // first day downloaded
  bool speed;     // detailed speed downloaded
  int daysAsked;
  const char* baudLine;
  int speedBlocks = 3;  // minutes of detailed speed the unit holds
};

class VuWorkerWholeTest : public VuWorkerTest, public ::testing::WithParamInterface<WholeCase> {};

// The unit's blocks arrive in one file in the vehicle-unit folder, byte for
// byte, and it reads as a vehicle-unit download; days without data give no
// block, and no day of the range is left out.
TEST_P(VuWorkerWholeTest, StoresTheUnitsBlocksByteForByte) {
  const WholeCase& c = GetParam();
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 3, 5}, "TEST-REG-1", c.speedBlocks);
  StartUnit(data);
  Set("BaudRate", c.baudSetting);
  Set("LatestDownloadDays", c.latestDays);
  Set("DownloadSpeedData", c.speedSetting);

  const int64_t started = std::time(nullptr);
  m_worker->StartVuDownload(c.choice);
  ASSERT_TRUE(WaitForEnd()) << DownloadLog();
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog() << SimLog();

  const std::vector<std::string> stored = FilesIn(GetVUDataDirectory());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], m_worker->GetStoredPath());
  EXPECT_TRUE(testsupport::HasTemplateName(stored[0], started, std::time(nullptr)));
  const Bytes file = ReadBytes(stored[0]);
  EXPECT_EQ(file, data.File(c.from, c.speed));
  CVU_File vu;
  EXPECT_TRUE(vu.Parse(file.data(), file.size()));
  EXPECT_EQ(vu.m_bHasSpeed, c.speed);
  std::string registration;
  ASSERT_TRUE(vu.GetRegistrationNumber(registration));
  EXPECT_EQ(registration, "TEST-REG-1");

  // Every day asked for at its midnight, the last one too.
  const std::string sim = SimLog();
  EXPECT_EQ(Count(sim, "request 36 02"), static_cast<std::size_t>(c.daysAsked)) << sim;
  char lastDay[32];
  std::snprintf(lastDay, sizeof lastDay, "request 36 02 %02X %02X %02X %02X", (kLast / kDay * kDay) >> 24,
                ((kLast / kDay * kDay) >> 16) & 0xFF, ((kLast / kDay * kDay) >> 8) & 0xFF,
                (kLast / kDay * kDay) & 0xFF);
  EXPECT_NE(sim.find(lastDay), std::string::npos) << sim;
  EXPECT_EQ(sim.find("request 36 04") != std::string::npos, c.speed);
  EXPECT_EQ(sim.find("ignored"), std::string::npos) << sim;
  // The session ends with the exit and the stop.
  EXPECT_NE(sim.find("request 37"), std::string::npos) << sim << DownloadLog();
  EXPECT_NE(sim.find("request 82"), std::string::npos) << sim << DownloadLog();

  EXPECT_FALSE(TempFileLeft());
  EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(false)));
  EXPECT_EQ(Row(0).value, "TEST-REG-1");
  EXPECT_EQ(Row(3).name, Text(1272));
  EXPECT_EQ(Row(4).name, "");
  EXPECT_EQ(m_worker->GetView().cancelText, Text(1282));
  EXPECT_FALSE(m_worker->GetView().downloading);

  const std::string log = DownloadLog();
  EXPECT_NE(log.find(c.baudLine), std::string::npos) << log;
  EXPECT_NE(log.find("Overview for vehicle reg TEST-REG-1"), std::string::npos) << log;
  EXPECT_NE(log.find("Activities for 2024 06 30 downloaded successfully"), std::string::npos) << log;
  EXPECT_NE(log.find("----- VU download complete -----"), std::string::npos) << log;
  EXPECT_EQ(log.find("Download Error"), std::string::npos) << log;

  // The main frame's bar moved forward within its range and was hidden at the end.
  const auto progress = m_frame.CallsOf("ReportVuProgress");
  ASSERT_GE(progress.size(), 3u);
  int last = -1;
  for (const auto& call : progress) {
    if (call.b <= 0) continue;
    EXPECT_LE(call.a, call.b);
    EXPECT_GE(call.a, last);
    last = call.a;
  }
  // Full at the end, before it is hidden.
  EXPECT_EQ(progress[progress.size() - 2].a, progress[progress.size() - 2].b);
  EXPECT_EQ(progress.back().a, 0);
  EXPECT_EQ(progress.back().b, -1);
  EXPECT_EQ(m_frame.CallsOf("SetVuStatusText").back().text, Text(63));
  EXPECT_EQ(m_frame.CallsOf("StartStatusTimer").size(), 1u);
  EXPECT_EQ(m_frame.CallsOf("StopStatusTimer").size(), 1u);
  const auto balloons = m_frame.CallsOf("ShowTrayBalloon");
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].text, Text(1272));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, VuWorkerWholeTest,
    ::testing::Values(
        WholeCase{"all", Choice::All, 5, 92, 1, 0, true, 6, "VU communication started at 115200 baud"},
        // a speed code outside 1-5 counts as 5
        WholeCase{"all_baud_9", Choice::All, 9, 92, 1, 0, true, 6, "VU communication started at 115200 baud"},
        // an hour of speed data: a transfer of several seconds at 9600 baud
        WholeCase{"all_9600", Choice::All, 1, 92, 1, 0, true, 6, "VU communication started at 9600 baud", 60},
        WholeCase{"latest_2_days", Choice::Latest, 5, 2, 1, kFirstDay + 3 * kDay, true, 3,
                  "VU communication started at 115200 baud"},
        // without the speed data for the latest days the events end the download
        WholeCase{"latest_without_speed", Choice::Latest, 5, 2, 0, kFirstDay + 3 * kDay, false, 3,
                  "VU communication started at 115200 baud"},
        WholeCase{"overview_choice", Choice::OverviewOnly, 5, 92, 0, 0, true, 6,
                  "VU communication started at 115200 baud"}),
    [](const auto& info) { return std::string(info.param.name); });

// The speed transition has no answer, and a unit may miss it: the upload
// request then goes unanswered at the new speed. The line goes back to the
// old speed, where the unit still answers, and the transition goes out
// again; when that one is missed too, the download stays at the old speed.
// Either way it completes, without an error dump.
struct SpeedDropCase {
  const char* name;
  const char* fault;
  const char* baudLine;
  bool changed;  // the unit went to 115200
};

class VuWorkerSpeedDropTest : public VuWorkerTest, public ::testing::WithParamInterface<SpeedDropCase> {};

TEST_P(VuWorkerSpeedDropTest, TheDownloadStillCompletes) {
  const SpeedDropCase& c = GetParam();
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 3}, "TEST-REG-1");
  StartUnit(data, {"--fault", c.fault});
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd(90)) << DownloadLog();
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog() << SimLog();
  EXPECT_EQ(ReadBytes(m_worker->GetStoredPath()), data.File());

  const std::string sim = SimLog();
  EXPECT_EQ(Count(sim, "request 87 02 03"), 2u) << sim;
  EXPECT_EQ(Count(sim, "ignored fault"), c.changed ? 1u : 2u) << sim;
  // (The unit logs frames it ignored for their speed as "ignored speed ...".)
  EXPECT_EQ(Count(sim, "speed 115200") > Count(sim, "ignored speed 115200"), c.changed) << sim;
  const std::string log = DownloadLog();
  EXPECT_NE(log.find(c.baudLine), std::string::npos) << log;
  EXPECT_EQ(log.find("Download Error"), std::string::npos) << log;
  EXPECT_EQ(Row(3).name, Text(1272));
}

INSTANTIATE_TEST_SUITE_P(Drops, VuWorkerSpeedDropTest,
                         ::testing::Values(SpeedDropCase{"once", "kind=ignore,sid=87,byte=02",
                                                         "VU communication started at 115200 baud", true},
                                           SpeedDropCase{"always", "kind=ignore,sid=87,byte=02,times=0",
                                                         "VU communication started at 9600 baud", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Transfers the unit has no data for leave no block and no success line.
TEST_F(VuWorkerTest, AnswersWithoutDataWriteNoBlock) {
  auto data = testsupport::MakeVuUnitData(kFirst, kLast, {2}, "TEST-REG-1");
  testsupport::VuUnitData served = data;
  StartUnit(data, {"--fault", "kind=negative,sid=36,trtp=5,code=FA", "--fault",
                   "kind=negative,sid=36,trtp=3,code=FA"});
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog();
  testsupport::VuFileBuilder expected;
  expected.Block(0x01, data.overview).Block(0x02, data.days[0].data).Block(0x04, data.speed);
  EXPECT_EQ(ReadBytes(m_worker->GetStoredPath()), expected.Data());
  const std::string log = DownloadLog();
  EXPECT_EQ(log.find(Text(1214)), std::string::npos) << log;
  EXPECT_EQ(log.find(Text(1212)), std::string::npos) << log;
  EXPECT_EQ(Count(log, "<- No data available"), 7u)
      << log;  // five empty days, the technical data, the events
}

// Two starts in a row make one download.
TEST_F(VuWorkerTest, ASecondStartWhileRunningDoesNothing) {
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0}, "TEST-REG-1");
  StartUnit(data);
  m_worker->StartVuDownload(Choice::All);
  m_worker->StartVuDownload(Choice::All);
  m_worker->StartCardDownload();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Complete);
  EXPECT_EQ(Count(SimLog(), "request 81"), 1u);
  EXPECT_EQ(FilesIn(GetVUDataDirectory()).size(), 1u);
}

// ---- incomplete ends ---------------------------------------------------------------

enum class Action { None, PullInActivities };

struct EndCase {
  const char* name;
  std::vector<std::string> faults;
  Action action;
  Outcome outcome;
  std::size_t dumps;      // error dumps in the log (-1: any)
  std::size_t savedDays;  // days in the error file beyond overview and technical data (-1: any)
  bool events;            // the events block is in the error file
  const char* status;     // what the status row ends with: the first cause (nullptr: not checked)
};

class VuWorkerEndTest : public VuWorkerTest, public ::testing::WithParamInterface<EndCase> {};

// Whatever but the user ends a download early, what came is in the error
// file, the temporary file is gone and nothing is stored; time-outs leave
// the error dump in the log. The status row names the first cause, and the
// registration stays beside its VIN.
TEST_P(VuWorkerEndTest, KeepsWhatCameInTheErrorFile) {
  const EndCase& c = GetParam();
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 2, 3, 4, 5}, "TEST-REG-1");
  StartUnit(data, c.faults);
  m_worker->StartVuDownload(Choice::All);
  if (c.action != Action::None) {
    // Once the second day is in.
    ASSERT_TRUE(
        WaitFor([&] { return DownloadLog().find("Activities for 2024 06 26") != std::string::npos; }));
    if (c.action == Action::PullInActivities) m_sim.Stop();
  }
  ASSERT_TRUE(WaitForEnd(90));
  EXPECT_EQ(m_worker->GetOutcome(), c.outcome) << DownloadLog();
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  EXPECT_FALSE(TempFileLeft());
  ASSERT_TRUE(std::filesystem::exists(ErrorFilePath(false)));

  // The error file is the download so far: a beginning of the whole file.
  const Bytes saved = ReadBytes(ErrorFilePath(false));
  const Bytes whole = data.File();
  ASSERT_LE(saved.size(), whole.size());
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), whole.begin()));
  CVU_File vu;
  vu.Parse(saved.data(), saved.size());
  EXPECT_TRUE(vu.m_bHasOverview);
  if (c.savedDays != static_cast<std::size_t>(-1)) {
    EXPECT_EQ(vu.m_ActivityBlocks.size(), c.savedDays);
  }
  EXPECT_EQ(vu.m_bHasEventsFaults, c.events);

  const std::string log = DownloadLog();
  if (c.dumps != static_cast<std::size_t>(-1)) {
    EXPECT_EQ(Count(log, "--------- Download Error ---------"), c.dumps) << log;
  }
  if (c.dumps == 2) {
    // The dump shows the request that went unanswered, first at the speed
    // code of the settings, then one lower.
    EXPECT_NE(log.find("Baudrate=5\nLast message Sent:  80 ee f0 06 36 02 "), std::string::npos) << log;
    EXPECT_NE(log.find("Baudrate=4\n"), std::string::npos) << log;
  }
  if (c.outcome == Outcome::Failed) {
    EXPECT_EQ(Row(4).name, Text(1273));
    EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").size(), 1u);
  }
  if (c.status != nullptr) {
    EXPECT_EQ(Row(5).name, Text(1281));
    EXPECT_EQ(Row(5).value, c.status) << log;
  }
  EXPECT_EQ(Row(0).value, "TEST-REG-1");
  EXPECT_EQ(Row(1).name, Text(115));
  EXPECT_FALSE(m_worker->GetView().downloading);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VuWorkerEndTest,
    ::testing::Values(
        // the days stay silent: the error dump, one retry (slower), then the end
        EndCase{"silence",
                {"--fault", "kind=silence,sid=36,trtp=2,times=0"},
                Action::None,
                Outcome::Failed,
                2,
                0,
                false,
                "Download failed (error -1): the vehicle unit stopped answering"},
        // ... and the retry finds no unit: its connection failure is only the second cause
        EndCase{"silence_then_no_unit",
                {"--fault", "kind=silence,sid=36,trtp=2,times=0", "--fault",
                 "kind=silence,sid=81,skip=1,times=0"},
                Action::None,
                Outcome::Failed,
                2,
                0,
                false,
                "Download failed (error -1): the vehicle unit stopped answering"},
        // a checksum error past the repeats ends the download at once
        EndCase{"checksum",
                {"--fault", "kind=checksum,sid=36,trtp=3,times=0"},
                Action::None,
                Outcome::Failed,
                0,
                6,
                false,
                "Download failed (error -7)"},
        // the unit is pulled out: the first write to the line that has gone
        // fails, and that ends the download at once, without a retry
        EndCase{"pulled",
                {},
                Action::PullInActivities,
                Outcome::Failed,
                0,
                static_cast<std::size_t>(-1),
                false,
                "Download failed (error -6): the port took no data (is the cable still connected?)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A unit that does not answer the connection: the log's error dump with the
// speed code and the frames, one retry at the next lower speed, and no empty
// error file (nothing came).
TEST_F(VuWorkerTest, AConnectionTheUnitDoesNotAnswerIsDumpedAndRetriedOnceSlower) {
  struct Case {
    int setting;
    int first;
    int second;
  };
  for (const Case& c : {Case{9, 5, 4}, Case{1, 1, 1}}) {
    SCOPED_TRACE(c.setting);
    StartUnit(testsupport::MakeVuUnitData(kFirst, kLast, {2}, "TEST-REG-1"),
              {"--fault", "kind=silence,sid=81,times=0"});
    Set("BaudRate", c.setting);
    m_frame.Clear();
    m_worker->StartVuDownload(Choice::All);
    ASSERT_TRUE(WaitForEnd());
    m_sim.Stop();
    EXPECT_EQ(m_worker->GetOutcome(), Outcome::Failed);
    const std::string log = DownloadLog();
    EXPECT_EQ(Count(log, Text(1232) + " (" + Text(1237) + " -1)\n"), 2u) << log;
    const auto dump = [](int code) {
      return "--------- Download Error ---------\n\nBaudrate=" + std::to_string(code) +
             "\nLast message Sent:  81 ee f0 81 e0\n";
    };
    const auto first = log.find(dump(c.first));
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(dump(c.second), first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << "a line of the log ends in a carriage return";
    EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(false)));
    EXPECT_EQ(Row(4).name, Text(1273));
    EXPECT_EQ(Row(0).name, "");
    EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").size(), 1u);
  }
}

// A port that does not open, chosen by its number or found by the search,
// or no download device found at all: the cause is said once, in the log and
// the status row; no error dump of frames that never went, no retry at a
// lower speed, and no empty error file (an earlier failure's is gone too).
TEST_F(VuWorkerTest, NoPortOpenedIsSaidOnceWithoutARetryOrAnEmptyErrorFile) {
  platform::d2xx::SetLibraryName("libftd2xx-absent.so");
  const auto root = m_dir / "root";
  const std::string missing = (m_dir / "no-such-line").string();
  struct Case {
    const char* name;
    int port;
    bool cable;                      // a cable's tty in the device tree (its node missing)
    std::vector<std::string> lines;  // the status lines of the cause, in order
  };
  const std::string cableTty = (root / "dev/ttyUSB0").string();
  const Case cases[] = {
      {"chosen_port",
       kCom,
       false,
       {"COM7 (" + missing + ") could not be opened: No such file or directory",
        Text(1232) + " (" + Text(1237) + " -8)"}},
      {"no_device", -1, false, {Text(1959)}},
      {"no_device_port_0", 0, false, {Text(1959)}},
      {"found_cable_does_not_open",
       -1,
       true,
       {"COM1 (" + cableTty + ") could not be opened: No such file or directory",
        Text(1232) + " (" + Text(1237) + " -8)"}},
  };
  ASSERT_EQ(Text(1959).rfind("No download device found", 0), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sys/class/tty");
    MakeTree(root, c.cable
                       ? std::vector<FakeTty>{{"ttyUSB0", "188:0", "E:ID_MODEL=KestrumConnect\n", nullptr}}
                       : std::vector<FakeTty>{});
    std::filesystem::remove(cableTty);  // the cable's device node is gone
    platform::ports::SetSystemRoot(root.string());
    ASSERT_TRUE(platform::ini::DeleteSection("PORTS", g_SettingsFile));
    MapCom(kCom, missing);
    Set("Port", c.port);
    std::ofstream(ErrorFilePath(false)) << "an earlier failure";
    m_frame.Clear();
    m_worker->StartVuDownload(Choice::All);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_worker->GetOutcome(), Outcome::Failed);
    const std::string log = DownloadLog();
    std::string lines;
    for (const std::string& line : c.lines) lines += line + "\n";
    EXPECT_NE(log.find(lines), std::string::npos) << log;
    EXPECT_EQ(Count(log, c.lines.front()), 1u) << log;
    EXPECT_EQ(Count(log, Text(1232)), c.lines.size() - 1) << log;
    EXPECT_EQ(Count(log, "Download Error"), 0u) << log;
    EXPECT_EQ(Row(5).value, c.lines.front());
    EXPECT_EQ(Row(4).name, Text(1273));
    EXPECT_EQ(Row(0).name, "");
    EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(false)));
    EXPECT_FALSE(TempFileLeft());
  }
  platform::ports::SetSystemRoot("");
}

// After a download that talked to the unit, a port that does not open: the
// log holds nothing of the earlier session's frames, and a number no
// serial device has is said to be none.
TEST_F(VuWorkerTest, APortThatIsNotThereDumpsNothingOfAnEarlierSession) {
  StartUnit(testsupport::MakeVuUnitData(kFirst, kLast, {2}, "TEST-REG-1"));
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog();

  Set("Port", 8);  // no COM8 on this machine
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Failed);
  const std::string log = DownloadLog();
  const std::string port = "COM8 is not a serial port of this computer: no serial device has that number";
  EXPECT_EQ(Count(log, port + "\n"), 1u) << log;
  EXPECT_EQ(Row(5).value, port);
  EXPECT_EQ(log.find("81 ee f0"), std::string::npos) << log;
}

// An overview that cannot be read is asked for again as the link's waits run
// out, and each answer replaces the one before; then the dump and the retry.
TEST_F(VuWorkerTest, AnUnreadableOverviewIsAskedForAgain) {
  StartCardUnit({"--block", "1:600"});
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd(90));
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Failed);
  const std::string log = DownloadLog();
  // Five answers an attempt: the first and four asked for again.
  EXPECT_EQ(Count(log, Text(1229) + "\n"), 10u) << log;
  EXPECT_EQ(Count(log, "--------- Download Error ---------"), 2u) << log;
  const Bytes saved = ReadBytes(ErrorFilePath(false));
  ASSERT_EQ(saved.size(), 602u);
  EXPECT_EQ(saved[0], 0x76);
  EXPECT_EQ(saved[1], 0x01);
  for (std::size_t i = 0; i < 600; ++i) ASSERT_EQ(saved[i + 2], static_cast<uint8_t>(i * 7 + i / 251)) << i;
  EXPECT_FALSE(TempFileLeft());
}

// The user's Cancel stands even when the worker was about to move on.
TEST_F(VuWorkerTest, ACancelIsNotOverwrittenByTheWorkersNextState) {
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1}, "TEST-REG-1");
  StartUnit(data);
  std::atomic<bool> cancelled{false};
  // Cancel as soon as the overview is read, on the worker's own thread, just
  // before it asks for the technical data and sets its next state.
  m_worker->SetObserver([&] {
    if (!cancelled && m_worker->GetView().rows[0].value == "TEST-REG-1") {
      cancelled = true;
      m_worker->Cancel();
    }
  });
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd());
  m_worker->SetObserver({});
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Cancelled);
  EXPECT_EQ(SimLog().find("request 36 02"), std::string::npos) << SimLog();
  EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(false)));
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
}

// The user's Cancel in the middle of the activities: the download stops, the
// status bar says "Cancelled...", not "Ready" (as after a download that went
// well), and no error file is left, not even an earlier failure's (it would
// pass for this download's); nothing is stored, the temporary file is gone.
TEST_F(VuWorkerTest, ACancelledDownloadSaysSoAndLeavesNoErrorFile) {
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 2, 3, 4, 5}, "TEST-REG-1");
  StartUnit(data);
  std::ofstream(ErrorFilePath(false)) << "an earlier failure";
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitFor([&] { return DownloadLog().find("Activities for 2024 06 26") != std::string::npos; }))
      << DownloadLog();
  m_worker->Cancel();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(false)));
  EXPECT_FALSE(TempFileLeft());
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  ASSERT_FALSE(m_frame.CallsOf("SetVuStatusText").empty());
  EXPECT_EQ(m_frame.CallsOf("SetVuStatusText").back().text, Text(96));
  ASSERT_FALSE(m_frame.CallsOf("SetReaderStatusText").empty());
  EXPECT_EQ(m_frame.CallsOf("SetReaderStatusText").back().text, Text(96));
  EXPECT_EQ(m_frame.CallsOf("ShowTrayBalloon").size(), 0u) << "a cancel is no failure";
  EXPECT_FALSE(m_worker->GetView().downloading);
}

// A complete download the store refuses is reported and kept whole in the
// error file.
TEST_F(VuWorkerTest, AFailedStoreIsReportedAndTheDataKept) {
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 5}, "TEST-REG-1");
  if (!MakeReadOnly(GetVUDataDirectory())) GTEST_SKIP() << "cannot make a folder read-only here";
  StartUnit(data);
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd());
  MakeWritable(GetVUDataDirectory());
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::StoreFailed);
  EXPECT_EQ(ReadBytes(ErrorFilePath(false)), data.File());
  EXPECT_FALSE(TempFileLeft());
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  EXPECT_EQ(Row(3).name, "");
  EXPECT_EQ(Row(4).name, Text(1273));
  EXPECT_NE(DownloadLog().find(g_TextTable.FormatText(1285, ErrorFilePath(false))), std::string::npos);
  const auto balloons = m_frame.CallsOf("ShowTrayBalloon");
  ASSERT_FALSE(balloons.empty());
  EXPECT_EQ(balloons.back().text, Text(1233));
}

// ---- a card through the unit -------------------------------------------------------

struct CardCase {
  const char* name;
  enum { Card, Junk, None } content;
  int readMs;
  Outcome outcome;
};

class VuWorkerCardTest : public VuWorkerTest, public ::testing::WithParamInterface<CardCase> {};

// What the unit sends decides: a card download is stored in the card folder
// like a card read in a reader, however fast it came; anything else means no
// card, and what came is kept in the card error file.
TEST_P(VuWorkerCardTest, TheAnswersContentDecides) {
  const CardCase& c = GetParam();
  const Bytes card = testsupport::SmallDriverCard();
  Bytes junk(3000);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 13 + 7);
  std::vector<std::string> options = {"--card-read", std::to_string(c.readMs), "--block", "1:10"};
  if (c.content == CardCase::Card) options.insert(options.end(), {"--card", WriteFile("card.bin", card)});
  if (c.content == CardCase::Junk) options.insert(options.end(), {"--card", WriteFile("junk.bin", junk)});
  StartCardUnit(options);
  m_worker->StartCardDownload();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_worker->GetOutcome(), c.outcome) << DownloadLog();
  EXPECT_FALSE(TempFileLeft());
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  const std::vector<std::string> cards = FilesIn(GetCardDataDirectory());
  if (c.outcome == Outcome::Complete) {
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(ReadBytes(cards[0]), card);
    EXPECT_EQ(Row(3).name, Text(1211));
    EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(true)));
  } else {
    EXPECT_TRUE(cards.empty());
    // What came is kept; when nothing came there is no file to look at.
    if (c.content == CardCase::Junk) {
      ASSERT_TRUE(std::filesystem::exists(ErrorFilePath(true)));
      EXPECT_EQ(ReadBytes(ErrorFilePath(true)), junk);
    } else {
      EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(true)));
    }
    EXPECT_EQ(Row(4).name, c.outcome == Outcome::NoCard ? Text(1284) : Text(1273));
  }
  EXPECT_NE(SimLog().find("request 82"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, VuWorkerCardTest,
                         ::testing::Values(CardCase{"card_after_reading", CardCase::Card, 700,
                                                    Outcome::Complete},
                                           CardCase{"card_at_once", CardCase::Card, 0, Outcome::Complete},
                                           CardCase{"no_card", CardCase::None, 0, Outcome::NoCard},
                                           CardCase{"slow_no_card", CardCase::Junk, 700, Outcome::NoCard},
                                           // the unit reads on and on: the bar's wait runs out
                                           CardCase{"never_ready", CardCase::Card, 600000, Outcome::Failed}),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit that never answers the card request: the dump, and the retry asks
// for the card again (not for the vehicle unit's data).
TEST_F(VuWorkerTest, ACardDownloadIsRetriedAsACardDownload) {
  // The unit leaves its session soon after the last request it took, so the
  // retry finds it at the starting speed.
  StartCardUnit({"--card", WriteFile("card.bin", testsupport::SmallDriverCard()), "--card-read", "0",
                 "--block", "1:10", "--fault", "kind=silence,sid=36,trtp=6,times=0", "--session-timeout",
                 "2500"});
  // The waiting bar at its own pace: the link's time-outs end the wait first.
  m_worker = CVuDownloadWorker::Create();
  m_worker->StartCardDownload();
  ASSERT_TRUE(WaitForEnd(90));
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Failed);
  EXPECT_EQ(Count(DownloadLog(), "--------- Download Error ---------"), 2u);
  const std::string sim = SimLog();
  EXPECT_EQ(Count(sim, "request 36 06"), 10u) << sim;
  EXPECT_EQ(sim.find("request 36 01"), std::string::npos) << sim;
  EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(true))) << "nothing came: no empty error file";
  EXPECT_TRUE(FilesIn(GetCardDataDirectory()).empty());
  EXPECT_FALSE(TempFileLeft());
}

// While the unit reads the card the bar moves one step a tick (never past
// half its range); the first block puts it at 90 of 150, the end at 150.
TEST_F(VuWorkerTest, TheBarMovesWhileTheUnitReadsTheCard) {
  StartCardUnit({"--card", WriteFile("card.bin", testsupport::SmallDriverCard()), "--card-read", "400"});
  m_worker->StartCardDownload();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog() << SimLog();
  std::vector<int> positions;
  for (const auto& call : m_frame.CallsOf("ReportVuProgress"))
    if (call.b == 150) positions.push_back(call.a);
  const auto data = std::find(positions.begin(), positions.end(), 90);
  ASSERT_NE(data, positions.end());
  ASSERT_GT(data - positions.begin(), 5);
  for (auto at = positions.begin(); at != data; ++at) EXPECT_EQ(*at, at - positions.begin() + 1);
  EXPECT_EQ(positions.back(), 150);
}

// ---- the bar and the end ----------------------------------------------------------

// A unit holding a day's worth of detailed speed, as real units do: the bar
// moves with the data, never by more than a twentieth of its range at once,
// and is full when the download is.
TEST_F(VuWorkerTest, TheBarMovesWithTheData) {
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 2, 3, 4, 5}, "TEST-REG-1", 1440);
  StartUnit(data);
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd(120));
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog();
  std::vector<std::pair<int, int>> bar;
  for (const auto& call : m_frame.CallsOf("ReportVuProgress"))
    if (call.b > 0) bar.emplace_back(call.a, call.b);
  ASSERT_GT(bar.size(), 100u);
  const int range = bar.front().second;
  int last = 0;
  int largest = 0;
  for (const auto& [position, r] : bar) {
    EXPECT_EQ(r, range);
    EXPECT_GE(position, last);
    largest = std::max(largest, position - last);
    last = position;
  }
  EXPECT_EQ(last, range);
  EXPECT_LE(largest * 20, range) << "a jump of " << largest << " of " << range;
}

struct StopCase {
  const char* name;
  int baudSetting;
  const char* baudLine;
};

class VuWorkerStopTest : public VuWorkerTest, public ::testing::WithParamInterface<StopCase> {};

// Stopped in the middle of the detailed speed (the unit sending): the worker
// tells the unit (exit and StopCommunication) and is gone within two
// seconds, with its thread; nothing is stored, and as after a Cancel no
// error file is left.
TEST_P(VuWorkerStopTest, EndsWithinTwoSecondsAndTellsTheUnit) {
  const StopCase& c = GetParam();
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1}, "TEST-REG-1", 1440);
  StartUnit(data);
  Set("BaudRate", c.baudSetting);
  const int threads = testsupport::ThreadCount();
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitFor([&] { return DownloadLog().find(Text(1217)) != std::string::npos; }, 60))
      << DownloadLog();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(m_worker->IsWorkerStarted());
  const auto stopAt = std::chrono::steady_clock::now();
  EXPECT_TRUE(m_worker->Stop(std::chrono::seconds(2)));
  const auto took = std::chrono::steady_clock::now() - stopAt;
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_EQ(testsupport::ThreadCount(), threads);
  EXPECT_EQ(m_worker->GetOutcome(), Outcome::Cancelled);
  EXPECT_NE(DownloadLog().find(c.baudLine), std::string::npos);
  const std::string sim = SimLog();
  const auto speed = sim.find("request 36 04");
  ASSERT_NE(speed, std::string::npos) << sim;
  EXPECT_NE(sim.find("request 82", speed), std::string::npos) << sim;
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  EXPECT_FALSE(TempFileLeft());
  EXPECT_FALSE(std::filesystem::exists(ErrorFilePath(false)));
}

INSTANTIATE_TEST_SUITE_P(Speeds, VuWorkerStopTest,
                         ::testing::Values(StopCase{"115200", 5, "VU communication started at 115200 baud"},
                                           StopCase{"9600", 1, "VU communication started at 9600 baud"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the cable on the kernel's own driver ---------------------------------------

// Where the FTDI library is missing, the automatic port choice finds the
// cable as the tty the kernel's driver made for it, by its USB product
// string, and a whole download runs through it: here a fake ttyUSB0 whose
// device node is the simulated unit's line.
TEST_F(VuWorkerTest, AutomaticChoiceFindsTheCableOnTheKernelsTty) {
  platform::d2xx::SetLibraryName("libftd2xx-absent.so");
  const auto root = m_dir / "root";
  MakeTree(root, {{"ttyUSB0", "188:0",
                   "E:ID_MODEL=KestrumConnect\nE:ID_MODEL_FROM_DATABASE=FT232 Serial (UART) IC\n", nullptr}});
  platform::ports::SetSystemRoot(root.string());
  m_linkPath = (root / "dev/ttyUSB0").string();
  ASSERT_TRUE(platform::ini::DeleteSection("PORTS", g_SettingsFile));
  Set("Port", 0);  // automatic
  Set("DownloadSpeedData", 1);

  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 3, 5}, "TEST-REG-1");
  StartUnit(data);
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd()) << DownloadLog();
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog() << SimLog();
  const std::vector<std::string> stored = FilesIn(GetVUDataDirectory());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(ReadBytes(stored[0]), data.File(0, true));
  EXPECT_EQ(platform::ports::ComDevicePath(1, g_SettingsFile), m_linkPath) << "the cable's tty took COM1";
}

// ---- the data root is the user's alone ---------------------------------------

class VuWorkerPrivateTest : public VuWorkerTest, public ::testing::WithParamInterface<mode_t> {
 protected:
  void SetUp() override {
    m_umask = ::umask(GetParam());  // before the data root is made
    VuWorkerTest::SetUp();
  }
  void TearDown() override {
    VuWorkerTest::TearDown();
    ::umask(m_umask);
  }
  mode_t m_umask = 022;
};

// A vehicle-unit download, a card download as the card monitor stores it,
// an import, a send mark (a meta file), a backup to a folder outside and a
// prepared stick: nothing in the data root is open to others and no lock
// file is left there or on the stick, whatever the umask. The backup's
// folders keep the umask's own rules, as folders made there by hand would;
// its files are the user's alone, as every file the program writes.
TEST_P(VuWorkerPrivateTest, NothingInTheDataRootIsOpenToOthers) {
  const mode_t mask = GetParam();
  StartUnit(testsupport::MakeVuUnitData(kFirst, kLast, {0, 1}, "TEST-REG-1"));
  m_worker->StartVuDownload(Choice::All);
  ASSERT_TRUE(WaitForEnd()) << DownloadLog();
  ASSERT_EQ(m_worker->GetOutcome(), Outcome::Complete) << DownloadLog() << SimLog();

  const storetest::Bytes card = storetest::CardFile();
  ASSERT_TRUE(StoreDownloadedFile(card.data(), card.size()));
  const std::filesystem::path source = m_dir / "import";
  std::filesystem::create_directories(source);
  storetest::WriteBytes((source / "OTHER.esm").string(),
                        storetest::CardFile({"JONES", "ANN", "D7654321000001"}));
  CFileStore store;
  unsigned counter = 0, subfolders = 0;
  ASSERT_TRUE(ImportFolderTree(store, source.string(), true, false, false, &counter, 0, 0, nullptr, true,
                               OverwritePolicy::Keep, 1, &subfolders));
  ASSERT_TRUE(store.RebuildIndex());
  ASSERT_GE(store.RecordCount(), 3u);
  ASSERT_TRUE(store.MarkSent(store.GetFirstRecord()->m_nId, true));
  const std::string backups = (m_dir / "backups").string();
  ASSERT_EQ(store.BackupFiles(backups).result, StoreRunResult::Completed);
  FixtureVolumes volumes((m_dir / "sys").string());
  const std::string stick = volumes.AddStick("sdb", "STICK");
  CPomrick pomrick;
  ASSERT_TRUE(pomrick.PrepareStick(stick, ""));

  const std::string root = (m_dir / "data").string();
  EXPECT_EQ(OpenToOthers(root), std::vector<std::string>{});
  EXPECT_EQ(LockFiles(stick), std::vector<std::string>{});
  EXPECT_EQ(LockFiles(backups), std::vector<std::string>{});
  std::size_t checked = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(backups)) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    const mode_t expected = S_ISDIR(st.st_mode) ? 0777 & ~mask : 0600;
    EXPECT_EQ(st.st_mode & 0777, expected) << e.path();
    ++checked;
  }
  EXPECT_GE(checked, 4u) << "the backup's folders and files";
}

INSTANTIATE_TEST_SUITE_P(Umasks, VuWorkerPrivateTest, ::testing::Values(mode_t{022}, mode_t{077}),
                         [](const auto& info) {
                           return "umask_0" + std::to_string(info.param == 022 ? 22 : 77);
                         });

}  // namespace

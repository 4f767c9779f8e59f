// The vehicle-unit link against the simulated unit (tests/peers/vusim) on a
// pseudo-terminal, and its frames as they leave the port.

#include "download/vu_download_link.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/vu_file.h"
#include "platform/serial.h"
#include "tests/download/device_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_sample_blocks.h"

// A write held up on its way back from the kernel, after its byte went out,
// as a busy machine does to a thread: this program's own write(), which the
// libraries linked into it call. Armed by a test, it holds up the one-byte
// write of the given byte, once.
namespace heldwrite {
std::atomic<int> g_byte{-1};
std::atomic<int> g_holdMs{0};
void Arm(uint8_t byte, int holdMs) {
  g_holdMs = holdMs;
  g_byte = byte;
}
}  // namespace heldwrite

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  const ssize_t n = ::syscall(SYS_write, fd, buffer, count);
  int byte = heldwrite::g_byte.load();
  if (n == 1 && byte >= 0 && *static_cast<const uint8_t*>(buffer) == byte &&
      heldwrite::g_byte.compare_exchange_strong(byte, -1))
    std::this_thread::sleep_for(std::chrono::milliseconds(heldwrite::g_holdMs.load()));
  return n;
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kSimulator = KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim";
constexpr int kCom = 7;

std::string SampleFolder() { return testsupport::SampleFolder("vu-gen1-a"); }

void CollectLine(void* user, const std::string& text) {
  static_cast<std::vector<std::string>*>(user)->push_back(text);
}

class VuLinkTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_linkPath = (m_dir / "vu-line").string();
    m_simLog = (m_dir / "vusim.log").string();
    m_link.SetLineCallback(&m_lines, &CollectLine);
  }

  void TearDown() override {
    m_link.ClosePortAndFree();
    m_sim.Stop();
    DeviceTest::TearDown();
  }

  bool HaveSamples() const { return std::filesystem::exists(SampleFolder()); }

  // Starts the unit with the sample data (when present) and the extra options.
  void StartUnit(std::vector<std::string> options, bool samples = true) {
    std::vector<std::string> args = {"--link", m_linkPath, "--log", m_simLog};
    if (samples) args.insert(args.end(), {"--data", SampleFolder()});
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(m_sim.Start(kSimulator, args));
    MapCom(kCom, m_linkPath);
  }

  // Runs one transfer the way the worker polls it; the result and the data.
  int Transfer(uint8_t trtp, uint32_t day, Bytes* data = nullptr) {
    int r = m_link.RequestTransferData(trtp, day);
    if (r != VuLink::kOk) return r;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((r = m_link.ReceiveTransferData()) == VuLink::kKeepPolling) {
      if (std::chrono::steady_clock::now() > giveUp) return 99;  // the link never ended the transfer
      m_link.WaitForData(50);
    }
    if (data != nullptr && m_link.store() != nullptr)
      data->assign(m_link.store(), m_link.store() + m_link.stored_count());
    return r;
  }

  std::string SimLog() const {
    std::ifstream in(m_simLog);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool SawLine(const std::string& text) const {
    return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end();
  }

  std::string m_linkPath;
  std::string m_simLog;
  testsupport::PeerProcess m_sim;
  CVUDownloadLink m_link;
  std::vector<std::string> m_lines;
};

// ---- frames ---------------------------------------------------------------

// A byte held back on a busy machine breaks the frame off and sends it again
// whole: what leaves the port is the frame, after any beginnings of it that
// were broken off.
::testing::AssertionResult SentAsFrame(const std::string& got, const Bytes& frame) {
  const Bytes bytes(got.begin(), got.end());
  if (bytes.size() < frame.size() || !std::equal(frame.begin(), frame.end(), bytes.end() - frame.size()))
    return ::testing::AssertionFailure()
           << "the frame did not come last: " << ::testing::PrintToString(bytes);
  const auto frameAt = bytes.end() - frame.size();
  for (auto at = bytes.begin(); at != frameAt;) {
    const auto next = std::mismatch(at, frameAt, frame.begin(), frame.end()).first;
    if (next == at)
      return ::testing::AssertionFailure()
             << "bytes before the frame are not a beginning of it: " << ::testing::PrintToString(bytes);
    at = next;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(VuLinkTest, RequestsLeaveThePortAsTheProtocolFramesThem) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(kCom, pty.slave_path());
  ASSERT_TRUE(m_link.OpenPort(kCom));
  struct Case {
    const char* what;
    uint8_t sid;
    Bytes data;
    Bytes frame;
  };
  const Case cases[] = {
      {"start communication: length in the format byte", 0x81, {}, {0x81, 0xEE, 0xF0, 0x81, 0xE0}},
      {"start diagnostic session", 0x10, {0x81}, {0x80, 0xEE, 0xF0, 0x02, 0x10, 0x81, 0xF1}},
      {"request upload",
       0x35,
       {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       {0x80, 0xEE, 0xF0, 0x0A, 0x35, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x99}},
      {"request transfer exit, no data", 0x37, {}, {0x80, 0xEE, 0xF0, 0x01, 0x37, 0x96}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_link.Request(c.sid, false, c.data.data(), c.data.size()), 0) << c.what;
    EXPECT_TRUE(SentAsFrame(pty.ReadFromProgram(c.frame.size(), 2000), c.frame)) << c.what;
  }

  // Activities of 2024-01-01 00:00 UTC: the day follows the TRTP high byte first.
  ASSERT_EQ(m_link.RequestTransferData(2, 0x65920080), 0);
  EXPECT_TRUE(SentAsFrame(pty.ReadFromProgram(11, 2000),
                          Bytes{0x80, 0xEE, 0xF0, 0x06, 0x36, 0x02, 0x65, 0x92, 0x00, 0x80, 0x13}));
  EXPECT_TRUE(SawLine("Reading activities for 2024 01 01"));
}

// A byte's write held up past the restart pause: inside the frame, the frame
// is broken off and sent again whole (the unit drops what it has once the
// pause is too long for it); at the last byte, the frame is whole on the line
// and the unit answers it, so it is not sent again over that answer.
struct HeldWriteCase {
  const char* name;
  uint8_t byte;
  bool sentAgain;
};
class VuLinkHeldWriteTest : public VuLinkTest, public ::testing::WithParamInterface<HeldWriteCase> {};

TEST_P(VuLinkHeldWriteTest, AFrameIsSentAgainOnlyWhileItIsIncomplete) {
  const HeldWriteCase& c = GetParam();
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(kCom, pty.slave_path());
  ASSERT_TRUE(m_link.OpenPort(kCom));
  const Bytes frame = {0x81, 0xEE, 0xF0, 0x81, 0xE0};
  heldwrite::Arm(c.byte, 25);
  EXPECT_EQ(m_link.Request(0x81, false, nullptr, 0), 0);
  heldwrite::g_byte = -1;
  const std::string got = pty.ReadFromProgram(frame.size(), 300);
  if (c.sentAgain) {
    EXPECT_GT(got.size(), frame.size());
    EXPECT_TRUE(SentAsFrame(got, frame));
  } else {
    EXPECT_EQ(Bytes(got.begin(), got.end()), frame);
  }
  EXPECT_TRUE(std::any_of(m_lines.begin(), m_lines.end(),
                          [](const std::string& l) { return l.find("held back") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(Write, VuLinkHeldWriteTest,
                         ::testing::Values(HeldWriteCase{"InsideTheFrame", 0xF0, true},
                                           HeldWriteCase{"AtTheLastByte", 0xE0, false}),
                         [](const ::testing::TestParamInfo<HeldWriteCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(VuLinkTest, TheLargestDataFieldFitsAndOneByteMoreIsRefused) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(kCom, pty.slave_path());
  ASSERT_TRUE(m_link.OpenPort(kCom));
  Bytes data(254);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_EQ(m_link.Request(0x36, false, data.data(), data.size()), 0);
  // A byte held back on a busy machine breaks the frame off and sends it
  // again whole: the frame is what came last.
  const std::string got = pty.ReadFromProgram(VuLink::kMaxFrame, 2000);
  ASSERT_GE(got.size(), VuLink::kMaxFrame);
  const Bytes frame(got.end() - VuLink::kMaxFrame, got.end());
  EXPECT_EQ(frame[3], 0xFF);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), frame.begin() + 5));
  EXPECT_EQ(frame.back(), CVUDownloadLink::Checksum(frame.data(), frame.size() - 1));
  EXPECT_EQ(m_link.last_sent_length(), VuLink::kMaxFrame);

  Bytes tooLong(255, 0x11);
  EXPECT_EQ(m_link.Request(0x36, false, tooLong.data(), tooLong.size()), VuLink::kSendFailed);
}

TEST_F(VuLinkTest, AnAnswerIsTakenOnlyWithItsChecksum) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(kCom, pty.slave_path());
  ASSERT_TRUE(m_link.OpenPort(kCom));
  ASSERT_TRUE(pty.WriteToProgram(std::string("\x80\xF0\xEE\x03\xC1\xEA\x8F\x9B", 8)));
  pty.ReadFromProgram(0, 100);
  m_link.WaitForData(500);
  EXPECT_EQ(m_link.ReceiveFrame(), 1);
  EXPECT_EQ(m_link.message_length(), 3u);
  EXPECT_EQ(m_link.message()[0], 0xC1);
  EXPECT_EQ(m_link.last_received_length(), 8u);

  ASSERT_TRUE(pty.WriteToProgram(std::string("\x80\xF0\xEE\x03\xC1\xEA\x8F\x9C", 8)));
  m_link.WaitForData(500);
  EXPECT_EQ(m_link.ReceiveFrame(), VuLink::kChecksum);
}

TEST_F(VuLinkTest, ADamagedAnswerIsAskedForAgainThreeTransmissionsInAll) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(kCom, pty.slave_path());
  ASSERT_TRUE(m_link.OpenPort(kCom));
  std::thread unit([&pty] {
    // Every start-communication request is answered with a bad checksum.
    std::string seen;
    for (int answered = 0; answered < 3;) {
      seen += pty.ReadFromProgram(5, 3000);
      if (seen.size() < 5) return;
      seen.erase(0, 5);
      pty.WriteToProgram(std::string("\x80\xF0\xEE\x03\xC1\xEA\x8F\x00", 8));
      ++answered;
    }
  });
  EXPECT_EQ(m_link.Request(0x81, true, nullptr, 0), VuLink::kChecksum);
  unit.join();
  EXPECT_EQ(std::count(m_lines.begin(), m_lines.end(), "-> Retry"), 2);
}

// ---- downloads --------------------------------------------------------------

struct SpeedCase {
  int speedCode;
  uint32_t baud;
  std::vector<uint8_t> trtps;  // blocks downloaded, in the folder's order
};

class VuLinkDownloadTest : public VuLinkTest, public ::testing::WithParamInterface<SpeedCase> {};

// Every block arrives whole and byte for byte as the unit holds it, and the
// assembled file reads as a vehicle-unit download file.
TEST_P(VuLinkDownloadTest, EveryBlockArrivesWholeAndTheFileParses) {
  if (!HaveSamples()) GTEST_SKIP() << "no sample records at " << SampleFolder();
  const SpeedCase& c = GetParam();
  StartUnit({});
  m_link.set_speed_code(c.speedCode);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  EXPECT_EQ(m_link.device_type(), DownloadDeviceType::PlainComPort);
  EXPECT_EQ(m_link.new_baud_rate(), c.baud);

  Bytes file;
  bool activitiesTaken = false;
  std::size_t blocks = 0;
  for (const testsupport::VuSampleBlock& b : testsupport::LoadVuSampleBlocks(SampleFolder())) {
    if (std::find(c.trtps.begin(), c.trtps.end(), b.trtp) == c.trtps.end()) continue;
    // At the low speed one day stands for all.
    if (b.trtp == VuLink::kTrtpActivities && c.speedCode == 1 && activitiesTaken) continue;
    activitiesTaken |= b.trtp == VuLink::kTrtpActivities;
    Bytes data;
    ASSERT_EQ(Transfer(b.trtp, b.day, &data), VuLink::kComplete) << "TRTP " << int(b.trtp);
    EXPECT_EQ(data, b.data) << "TRTP " << int(b.trtp) << " day " << b.day;
    EXPECT_EQ(m_link.block_count(), b.data.size() + 2 < 255 ? 1u : b.data.size() / 251 + 1);
    file.push_back(0x76);
    file.push_back(b.trtp);
    file.insert(file.end(), data.begin(), data.end());
    ++blocks;
  }
  EXPECT_EQ(m_link.Close(), 0);
  EXPECT_EQ(m_link.store(), nullptr);
  ASSERT_GT(blocks, 2u);

  const std::string log = SimLog();
  EXPECT_NE(log.find("speed " + std::to_string(c.baud)), std::string::npos) << log;
  EXPECT_EQ(log.find("ignored"), std::string::npos) << log;

  CVU_File vu;
  EXPECT_TRUE(vu.Parse(file.data(), file.size()));
  EXPECT_EQ(vu.m_nGeneration, 1);
  EXPECT_TRUE(vu.m_bHasOverview);
  EXPECT_TRUE(vu.m_bHasActivities);
  std::string vin;
  EXPECT_TRUE(vu.GetVIN(vin));
}

INSTANTIATE_TEST_SUITE_P(Speeds, VuLinkDownloadTest,
                         ::testing::Values(SpeedCase{1, 9600, {1, 2, 5}},
                                           // all but the detailed speed, which the bench covers
                                           SpeedCase{5, 115200, {1, 2, 3, 5}}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

TEST_F(VuLinkTest, TheCableIsFoundAndTheLineChangesSpeedThroughIt) {
  StartUnit({"--block", "5:600"}, false);
  StubDevices("KestrumConnect", m_linkPath);
  ASSERT_TRUE(m_link.LoadInterfaceLibrary());
  ASSERT_EQ(m_link.Connect(-1), 0) << SimLog() << StubCalls();
  EXPECT_EQ(m_link.device_type(), DownloadDeviceType::Ft232);
  Bytes data;
  EXPECT_EQ(Transfer(5, 0, &data), VuLink::kComplete);
  EXPECT_EQ(data.size(), 600u);
  EXPECT_NE(SimLog().find("speed 115200"), std::string::npos);
}

TEST_F(VuLinkTest, TheSpeedCodeIsLoweredUntilTheUnitAcceptsOne) {
  StartUnit({"--refuse-speed", "5,4", "--block", "1:100"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  EXPECT_EQ(m_link.new_baud_rate(), 38400u);
  const std::string log = SimLog();
  const auto at5 = log.find("request 87 01 01 05");
  const auto at4 = log.find("request 87 01 01 04");
  const auto at3 = log.find("request 87 01 01 03");
  ASSERT_NE(at3, std::string::npos) << log;
  EXPECT_LT(at5, at4);
  EXPECT_LT(at4, at3);
  EXPECT_NE(log.find("request 87 02 03"), std::string::npos);
  EXPECT_NE(log.find("speed 38400"), std::string::npos);
  EXPECT_EQ(Transfer(1, 0), VuLink::kComplete);
}

TEST_F(VuLinkTest, SpeedChangeFailures) {
  {
    StartUnit({"--refuse-speed", "1,2,3,4,5", "--block", "1:100"}, false);
    EXPECT_EQ(m_link.Connect(kCom), VuLink::kNoSpeed);
    m_link.ClosePortAndFree();
    m_sim.Stop();
  }
  // The port is gone when it is opened again at the new speed.
  StartUnit({"--block", "1:100"}, false);
  static int linkControls;
  linkControls = 0;
  struct Hook {
    static void Line(void* user, const std::string& text) {
      if (text == "-> Sending SID 87" && ++linkControls == 2)
        platform::ini::WriteString("PORTS", "COM7", "/nonexistent/tty", *static_cast<std::string*>(user));
    }
  };
  m_link.SetLineCallback(&g_SettingsFile, &Hook::Line);
  EXPECT_EQ(m_link.Connect(kCom), VuLink::kReopenFailed);
}

TEST_F(VuLinkTest, NoDeviceGivesItsCodeWithoutOpeningAPort) {
  platform::d2xx::SetLibraryName("libftd2xx-absent.so");
  std::filesystem::create_directories(m_dir / "sys");
  platform::ports::SetSystemRoot((m_dir / "sys").string());
  EXPECT_EQ(m_link.Connect(-1), VuLink::kNoDevice);
  EXPECT_FALSE(m_link.port().is_open());
  // A COM port that cannot be opened.
  MapCom(kCom, (m_dir / "absent-tty").string());
  EXPECT_EQ(m_link.Connect(kCom), VuLink::kNoDevice);
}

// ---- failure switches -------------------------------------------------------

// A failure during the connection: the result of Connect.
struct ConnectFault {
  const char* name;
  std::vector<std::string> options;
  int result;
};

class VuLinkConnectFaultTest : public VuLinkTest, public ::testing::WithParamInterface<ConnectFault> {};

TEST_P(VuLinkConnectFaultTest, GivesItsResult) {
  StartUnit(GetParam().options, false);
  m_link.set_speed_code(1);
  EXPECT_EQ(m_link.Connect(kCom), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, VuLinkConnectFaultTest,
    ::testing::Values(
        // every answer damaged, each request sent three times
        ConnectFault{
            "checksum", {"--block", "1:10", "--fault", "kind=checksum,sid=81,times=0"}, VuLink::kChecksum},
        // one damaged answer is asked for again and the connection goes on
        ConnectFault{"checksum_once", {"--block", "1:10", "--fault", "kind=checksum,sid=10"}, VuLink::kOk},
        ConnectFault{
            "partial", {"--block", "1:10", "--fault", "kind=partial,sid=81,times=0"}, VuLink::kPartial},
        ConnectFault{
            "silence", {"--block", "1:10", "--fault", "kind=silence,sid=10,times=0"}, VuLink::kTimeout},
        ConnectFault{
            "negative", {"--block", "1:10", "--fault", "kind=negative,sid=35,code=50"}, VuLink::kNegative},
        // the wait for the upload is extended past the normal time-out
        ConnectFault{
            "pending", {"--block", "1:10", "--fault", "kind=pending,sid=35,delay=2500"}, VuLink::kOk},
        ConnectFault{"unexpected", {"--block", "1:10", "--fault", "kind=other,sid=10"}, VuLink::kUnexpected}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure during a transfer of 1000 bytes (four sub-messages): the result of
// the transfer and, when it ends complete, the data byte for byte.
struct TransferFault {
  const char* name;
  std::string fault;
  int result;
  const char* line;  // a diagnostic line the link must have reported, or null
};

class VuLinkTransferFaultTest : public VuLinkTest, public ::testing::WithParamInterface<TransferFault> {};

TEST_P(VuLinkTransferFaultTest, GivesItsResult) {
  const TransferFault& c = GetParam();
  StartUnit({"--block", "3:1000", "--fault", c.fault}, false);
  m_link.set_speed_code(5);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  Bytes data;
  EXPECT_EQ(Transfer(3, 0, &data), c.result) << SimLog();
  if (c.result == VuLink::kComplete) {
    ASSERT_EQ(data.size(), 1000u);
    for (std::size_t i = 0; i < data.size(); ++i)
      ASSERT_EQ(data[i], static_cast<uint8_t>(i * 7 + i / 251)) << "byte " << i;
  }
  if (c.line != nullptr) {
    EXPECT_TRUE(SawLine(c.line)) << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, VuLinkTransferFaultTest,
    ::testing::Values(
        TransferFault{"checksum_once", "kind=checksum,sid=36,sub=2", VuLink::kComplete, "-> Retry"},
        TransferFault{"checksum_always", "kind=checksum,sid=36,sub=2,times=0", VuLink::kChecksum, nullptr},
        // a frame that stops half-way times out and is asked for again
        TransferFault{"partial_once", "kind=partial,sid=36,sub=3", VuLink::kComplete, "-> Timeout retry"},
        TransferFault{"silence_always", "kind=silence,sid=36,sub=2,times=0", VuLink::kTimeout, "-- Timeout"},
        TransferFault{"counter_once", "kind=counter,sid=36,sub=2", VuLink::kComplete,
                      "<- Unexpected message number, retry"},
        // the last (short) sub-message's counter is checked too
        TransferFault{"last_counter_once", "kind=counter,sid=36,sub=4", VuLink::kComplete,
                      "<- Unexpected message number, retry"},
        TransferFault{"counter_always", "kind=counter,sid=36,sub=2,times=0", VuLink::kUnexpected, nullptr},
        TransferFault{"negative_always", "kind=negative,sid=36,code=22,times=0", VuLink::kNegative,
                      "<- Negative response 22"},
        TransferFault{"negative_once", "kind=negative,sid=36,sub=3,code=10", VuLink::kComplete, "-> Retry"},
        // response pending after an acknowledgement belongs to the transfer
        TransferFault{"pending_after_ack", "kind=pending,sid=36,sub=2,delay=2500", VuLink::kComplete,
                      "<- Extend timeout"},
        TransferFault{"no_data", "kind=negative,sid=36,code=FA", VuLink::kNoData, "<- No data available"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VuLinkTest, ResponsePendingAfterAnAcknowledgementIsNoWrongService) {
  StartUnit({"--block", "3:1000", "--fault", "kind=pending,sid=36,sub=3,delay=300,count=3"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  EXPECT_EQ(Transfer(3, 0), VuLink::kComplete);
  EXPECT_EQ(std::count(m_lines.begin(), m_lines.end(), "<- Extend timeout"), 3);
  EXPECT_FALSE(SawLine("-> Retry"));
  EXPECT_EQ(m_link.last_negative_code(), 0);
}

TEST_F(VuLinkTest, ACounterOutOfOrderIsAnsweredWithTheExpectedNumber) {
  StartUnit({"--block", "3:1000", "--fault", "kind=counter,sid=36,sub=2"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  EXPECT_EQ(Transfer(3, 0), VuLink::kComplete);
  const std::string log = SimLog();
  // Sub-message 2 came with a wrong counter: acknowledged as 2 once more.
  const auto first = log.find("ack 0002");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("ack 0002", first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("ack 0004"), std::string::npos) << log;
}

TEST_F(VuLinkTest, DataBeyondTheStoreFailsTheTransferAndStopsTheUnit) {
  CVUDownloadLink small(1000);
  small.SetLineCallback(&m_lines, &CollectLine);
  StartUnit({"--block", "3:1000", "--block", "5:1004"}, false);
  ASSERT_EQ(small.Connect(kCom), 0);
  // Exactly full is fine.
  ASSERT_EQ(small.RequestTransferData(3, 0), 0);
  int r;
  while ((r = small.ReceiveTransferData()) == 0) small.WaitForData(50);
  EXPECT_EQ(r, VuLink::kComplete);
  EXPECT_EQ(small.stored_count(), 1000u);
  // Four bytes more are not dropped in silence.
  ASSERT_EQ(small.RequestTransferData(5, 0), 0);
  while ((r = small.ReceiveTransferData()) == 0) small.WaitForData(50);
  EXPECT_EQ(r, VuLink::kStoreFull);
  small.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(SimLog().find("ack FFFF"), std::string::npos) << SimLog();
}

TEST_F(VuLinkTest, ResponsePendingForCardDataAllowsThreeMinutes) {
  StartUnit({"--block", "6:600", "--fault", "kind=pending,sid=36,delay=500"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  ASSERT_EQ(m_link.RequestTransferData(6, 0), 0);
  int r;
  while ((r = m_link.ReceiveTransferData()) == 0 && !SawLine("<- Extend timeout")) m_link.WaitForData(50);
  ASSERT_TRUE(SawLine("<- Extend timeout"));
  EXPECT_GE(m_link.deadline() - static_cast<int64_t>(std::time(nullptr)), 180);
  while ((r = m_link.ReceiveTransferData()) == 0) m_link.WaitForData(50);
  EXPECT_EQ(r, VuLink::kComplete);
  EXPECT_EQ(m_link.stored_count(), 600u);
}

// A transfer whose request goes out again (the worker waits on after an
// answer it could not use) starts anew: the answer is not added to the last.
TEST_F(VuLinkTest, ATransferAskedForAgainStartsAnew) {
  StartUnit({"--block", "1:100", "--block", "3:600"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  for (uint8_t trtp : {uint8_t{1}, uint8_t{3}}) {
    SCOPED_TRACE(int(trtp));
    const std::size_t size = trtp == 1 ? 100 : 600;
    ASSERT_EQ(Transfer(trtp, 0), VuLink::kComplete);
    ASSERT_EQ(m_link.stored_count(), size);
    const uint32_t blocks = m_link.block_count();
    // Polling on: the wait runs out, the link sends the request again and
    // the unit answers it again.
    int r;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((r = m_link.ReceiveTransferData()) == VuLink::kKeepPolling &&
           std::chrono::steady_clock::now() < giveUp)
      m_link.WaitForData(50);
    EXPECT_EQ(r, VuLink::kComplete);
    EXPECT_TRUE(SawLine("-> Timeout retry"));
    EXPECT_EQ(m_link.stored_count(), size);
    EXPECT_EQ(m_link.block_count(), blocks);
    for (std::size_t i = 0; i < size; ++i)
      ASSERT_EQ(m_link.store()[i], static_cast<uint8_t>(i * 7 + i / 251)) << "byte " << i;
  }
}

// The session is stopped also when the exit's answer arrives damaged.
TEST_F(VuLinkTest, CloseStopsTheSessionWhateverTheExitsAnswer) {
  StartUnit({"--block", "1:100", "--fault", "kind=checksum,sid=37,times=0"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  EXPECT_EQ(m_link.Close(), VuLink::kChecksum);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string log = SimLog();
  const auto exit = log.find("request 37");
  ASSERT_NE(exit, std::string::npos) << log;
  EXPECT_NE(log.find("request 82", exit), std::string::npos) << log;
  EXPECT_EQ(m_link.store(), nullptr);
}

// Each pause the unit is owed is kept a little longer than its minimum, so a
// unit whose clock measures it a millisecond short still takes every request.
TEST_F(VuLinkTest, AUnitThatMeasuresThePauseShortTakesEveryRequest) {
  StartUnit({"--block", "3:3000", "--p3", "11"}, false);
  ASSERT_EQ(m_link.Connect(kCom), 0) << SimLog();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Transfer(3, 0), VuLink::kComplete);
  const std::string log = SimLog();
  EXPECT_EQ(log.find("ignored"), std::string::npos) << log;
  EXPECT_FALSE(SawLine("-> Timeout retry"));
  EXPECT_EQ(m_link.Close(), 0);
}

// The unit's judge of the pauses between request bytes (asked for by the
// bench): a request whose bytes keep their spacing is taken, one with a
// pause past 20 ms is ignored, and a pause that was the unit's own wait for
// a processor (a higher real-time process holds its core) is not held
// against the request.
struct PauseCase {
  const char* name;
  bool holdUnit;  // a real-time spinner holds the unit's core through the pause
  int pauseMs;    // before the checksum byte
  bool answered;
  const char* logged;  // a line the unit's log must hold
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class VuUnitPauseTest : public VuLinkTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(VuUnitPauseTest, PausesBetweenRequestBytes) {
  const PauseCase& c = GetParam();
  StartUnit({"--block", "3:10", "--p4-max", "20"}, false);
  if (SimLog().find("p4 unchecked") != std::string::npos)
    GTEST_SKIP() << "the unit may not run real-time here";
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (c.holdUnit && cores < 2) GTEST_SKIP() << "needs two cores";

  platform::serial::Port line;
  ASSERT_TRUE(line.Open(m_linkPath));
  ASSERT_TRUE(line.Configure({}));  // 9600 baud, as a session starts

  // The unit on the last core, and this test off it.
  const int unitCore = static_cast<int>(cores - 1);
  cpu_set_t unitSet, others;
  CPU_ZERO(&unitSet);
  CPU_SET(unitCore, &unitSet);
  CPU_ZERO(&others);
  for (int i = 0; i < unitCore; ++i) CPU_SET(i, &others);
  if (c.holdUnit) {
    ASSERT_EQ(::sched_setaffinity(m_sim.pid(), sizeof unitSet, &unitSet), 0);
    ASSERT_EQ(::sched_setaffinity(0, sizeof others, &others), 0);
  }

  const uint8_t start[] = {0x81, 0xEE, 0xF0, 0x81, 0xE0};  // StartCommunicationRequest
  // The spinner is made before the request: a fork between two of its
  // bytes (slow under the sanitizers, on a busy machine) would be a pause of
  // this sender's own, which the unit rightly holds against it.
  pid_t spinner = -1;
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  if (c.holdUnit) {
    spinner = ::fork();
    if (spinner == 0) {
      // Above the unit's priority, on its core, for a little more than the pause.
      sched_param rt{};
      rt.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
      ::sched_setaffinity(0, sizeof unitSet, &unitSet);
      if (::sched_setscheduler(0, SCHED_FIFO, &rt) != 0) ::_exit(1);
      ::close(go[1]);  // the test's end gone (a failed assertion) ends the wait
      char x;
      if (::read(go[0], &x, 1) != 1) ::_exit(1);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.pauseMs + 10);
      (void)!::write(ready[1], "x", 1);
      while (std::chrono::steady_clock::now() < until) {
      }
      ::_exit(0);
    }
    ASSERT_GT(spinner, 0);
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(line.Write(&start[i], 1, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (c.holdUnit) {
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    // The checksum reaches the unit while it waits for its core.
    ASSERT_TRUE(line.Write(&start[4], 1, 100));
    int status = 0;
    ::waitpid(spinner, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the spinner could not run real-time";
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
    ASSERT_TRUE(line.Write(&start[4], 1, 100));
  }
  ::close(go[0]);
  ::close(go[1]);
  ::close(ready[0]);
  ::close(ready[1]);

  std::string answer;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < giveUp) {
    char b[64];
    if (!line.WaitReadable(20)) continue;
    const long n = line.Read(b, sizeof b);
    if (n > 0) answer.append(b, static_cast<std::size_t>(n));
  }
  line.Close();
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int i = 0; i < cores; ++i) CPU_SET(i, &all);
  ::sched_setaffinity(0, sizeof all, &all);

  const std::string log = SimLog();
  EXPECT_EQ(answer.size() >= 5 && static_cast<uint8_t>(answer[4]) == 0xC1, c.answered) << log;
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Judge, VuUnitPauseTest,
                         ::testing::Values(PauseCase{"Spaced", false, 5, true, "request 81"},
                                           PauseCase{"PausedPastTheLimit", false, 30, false, "ignored p4"},
                                           PauseCase{"UnitHeldOffItsCore", true, 30, true, "held back"}),
                         [](const ::testing::TestParamInfo<PauseCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- Bluetooth adapter --------------------------------------------------------

TEST_F(VuLinkTest, TheBluetoothAdapterIsSetUpAndItsSpeedConfirmed) {
  testsupport::PeerProcess adapter;
  const std::string path = (m_dir / "bt-line").string();
  ASSERT_TRUE(adapter.Start(kAdapterPeer, {"--link", path}));
  MapCom(kCom, path);
  m_link.ConfigureBluetoothAdapter(kCom);
  EXPECT_TRUE(m_link.adapter_ready());
  EXPECT_TRUE(SawLine("BlueTooth Device Found: 7 "));
  // The speed change meets the adapter back in data mode.
  adapter.Stop();
  ASSERT_TRUE(adapter.Start(kAdapterPeer, {"--link", path}));
  ASSERT_TRUE(m_link.OpenPort(kCom));
  EXPECT_EQ(m_link.ReconfigureBluetoothBaud(5), 0);
  m_link.ClosePortAndFree();
  adapter.Stop();

  // A modem that only says OK is no adapter: nothing is sent at the speed change.
  ASSERT_TRUE(adapter.Start(kAdapterPeer, {"--link", path, "--mode", "ok-only"}));
  m_link.ConfigureBluetoothAdapter(kCom);
  EXPECT_FALSE(m_link.adapter_ready());
  ASSERT_TRUE(m_link.OpenPort(kCom));
  EXPECT_EQ(m_link.ReconfigureBluetoothBaud(5), 0);
}

}  // namespace

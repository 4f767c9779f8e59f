// The program closed while the "Connect to VU" dialog downloads from the
// simulated vehicle unit (tests/peers/vusim) on a pseudo-terminal: the main
// frame's progress reports never hold the download up, and the close ends
// it within two seconds, telling the unit.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "download/ui/harlox_dlg.h"
#include "platform/ini.h"
#include "resources/resource_ids.h"
#include "tests/shell/ui/shell_test_frame.h"
#include "tests/support/peer_process.h"
#include "tests/support/thread_count.h"
#include "tests/support/vu_unit_data.h"

namespace {

using kestrum::testing::Pump;
using kestrum::testing::PumpUntil;

constexpr const char* kSimulator = KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim";
constexpr int kCom = 7;

struct CloseCase {
  const char* name;
  int baudSetting;
};

class VuCloseTest : public shelltest::ShellFrameTest, public ::testing::WithParamInterface<CloseCase> {
 protected:
  void TearDown() override {
    ShellFrameTest::TearDown();
    m_sim.Stop();
  }
  std::string SimLog() const {
    std::ifstream in(m_simLog);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::PeerProcess m_sim;
  std::string m_simLog = root / "vusim.log";
};

// Connect to VU, Download VU, and the program closed (the window's close)
// while the unit sends its detailed speed: the frame is gone within two
// seconds, the unit got StopCommunication, nothing was stored and no
// worker thread is left.
TEST_P(VuCloseTest, ClosingTheProgramEndsTheDownloadWithinTwoSeconds) {
  const std::string link = root / "vu-line";
  const std::string blocks = root.MakeFolder("blocks");
  ASSERT_TRUE(platform::ini::WriteString("PORTS", "COM" + std::to_string(kCom), link, g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteInt("VUDOWNLOAD", "Port", kCom, g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteInt("VUDOWNLOAD", "BaudRate", GetParam().baudSetting, g_SettingsFile));
  const auto data = testsupport::MakeVuUnitData(testsupport::kSixDaysFirst, testsupport::kSixDaysLast, {0, 1},
                                                "TEST-REG-1", 1440);
  std::vector<std::string> args = {"--link", link, "--log", m_simLog};
  const auto options = data.SimulatorOptions(blocks);
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_TRUE(m_sim.Start(kSimulator, args));

  MakeFrame();
  frame->ShowAtStartUp(false);
  Pump(300);
  wxCommandEvent connect(wxEVT_MENU, WxId(ID_CONNECT_VU));
  frame->ProcessWindowEvent(connect);
  ASSERT_TRUE(PumpUntil([&] { return frame->VuDialog() != nullptr && frame->VuDialog()->IsShown(); }, 5000));
  CHarloxDlg* dialog = frame->VuDialog();
  Pump(500);
  const int threads = testsupport::ThreadCount();
  wxWindow* download = dialog->FindWindow(IDC_VU_DOWNLOAD);
  ASSERT_NE(download, nullptr);
  wxUIActionSimulator sim;
  sim.MouseMove(download->GetScreenRect().GetPosition() + download->GetSize() / 2);
  Pump(100);
  sim.MouseClick();
  ASSERT_TRUE(PumpUntil([&] { return SimLog().find("request 36 04") != std::string::npos; }, 60000))
      << SimLog();
  // The frame's bar shows the download (its reports reach the window).
  ASSERT_TRUE(PumpUntil([&] { return frame->VuProgress().HasWindow(); }, 5000));
  Pump(700);
  ASSERT_TRUE(dialog->IsDownloadRunning());

  const auto closing = std::chrono::steady_clock::now();
  frame->Close();
  ASSERT_TRUE(PumpUntil([&] { return frame.get() == nullptr; }, 15000));
  const auto took = std::chrono::steady_clock::now() - closing;
  EXPECT_LT(took, std::chrono::seconds(2))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  const std::string log = SimLog();
  EXPECT_NE(log.find("request 82", log.find("request 36 04")), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_empty(GetVUDataDirectory()));
  EXPECT_FALSE(std::filesystem::exists(VuDownload::TempFilePath()));
  EXPECT_LE(testsupport::ThreadCount(), threads) << "a worker is left";
  EXPECT_FALSE(host->abandoned);
}

INSTANTIATE_TEST_SUITE_P(Speeds, VuCloseTest, ::testing::Values(CloseCase{"115200", 5}, CloseCase{"9600", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

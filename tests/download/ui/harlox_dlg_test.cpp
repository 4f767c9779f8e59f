// The "Connect to VU" dialog under Xvfb, driven by synthesised mouse input
// against the simulated vehicle unit (tests/peers/vusim) on a pseudo-terminal:
// downloads of all data, of the latest days and of a card through the unit,
// the status page, Cancel, and screenshots.

#include "download/ui/harlox_dlg.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/page_host.h"
#include "core/vu_file.h"
#include "platform/d2xx.h"
#include "platform/ini.h"
#include "platform/ports.h"
#include "resources/resource_ids.h"
#include "support/ui/page_test_support.h"
#include "support/ui/wx_test_env.h"
#include "tests/support/card_elements.h"
#include "tests/support/holding_frame.h"
#include "tests/support/peer_process.h"
#include "tests/support/stored_name.h"
#include "tests/support/temp_folder.h"
#include "tests/support/thread_count.h"
#include "tests/support/vu_unit_data.h"

namespace {

using kestrum::testing::EvaluateInPage;
using kestrum::testing::Pump;
using kestrum::testing::PumpUntil;
using kestrum::testing::SaveScreenshot;
using testsupport::Bytes;
using testsupport::FilesIn;
using testsupport::ReadBytes;

const std::string& kWebData = kestrum::testing::SetUpWebViewTests();

constexpr const char* kSimulator = KESTRUM_BINARY_DIR "/tests/peers/vusim/kestrum_vusim";
constexpr int kCom = 7;
constexpr uint32_t kDay = 86400;
constexpr uint32_t kFirst = testsupport::kSixDaysFirst;
constexpr uint32_t kLast = testsupport::kSixDaysLast;
constexpr uint32_t kFirstDay = testsupport::kSixDaysFirstDay;
// A registration that is markup if anything reads it as such (13 characters).
const std::string kMarkupRegistration = "<b>K&amp;</b>";

std::string Text(int n) { return g_TextTable.GetText(n); }

class HarloxDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    InitProgramGlobals();
    std::filesystem::create_directories(GetVUDataDirectory());
    std::filesystem::create_directories(GetCardDataDirectory());
    m_linkPath = m_tmp / "vu-line";
    m_simLog = m_tmp / "vusim.log";
    m_blocks = m_tmp.MakeFolder("blocks");
    ASSERT_TRUE(
        platform::ini::WriteString("PORTS", "COM" + std::to_string(kCom), m_linkPath, g_SettingsFile));
    Set("Port", kCom);
    Set("LatestDownloadDays", 2);
    m_parent = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(20, 20), wxSize(400, 300));
    m_parent->Show();
    m_dialog = CHarloxDlg::Open(m_parent, nullptr);
    m_dialog->Move(60, 60);
    ASSERT_TRUE(kestrum::testing::WaitForPage(m_dialog->StatusPage()));
    Pump(200);
  }

  void TearDown() override {
    m_frame.Release();
    if (m_parent) m_parent->Destroy();
    Pump(100);
    m_sim.Stop();
  }

  void Set(const char* key, int value) {
    ASSERT_TRUE(platform::ini::WriteInt("VUDOWNLOAD", key, value, g_SettingsFile));
  }

  void StartUnit(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--link", m_linkPath, "--log", m_simLog};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(m_sim.Start(kSimulator, args));
  }
  void StartUnit(const testsupport::VuUnitData& data) { StartUnit(data.SimulatorOptions(m_blocks)); }

  wxWindow* Control(int id) const { return m_dialog->FindWindow(id); }

  void Click(int id) {
    wxWindow* control = Control(id);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsShownOnScreen());
    wxUIActionSimulator sim;
    sim.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    Pump(100);
    sim.MouseClick();
    Pump(100);
  }

  bool WaitForEnd(int ms = 60000) {
    // The download starts at the click: wait for it to run, then to end.
    return PumpUntil([&] { return !m_dialog->Worker().IsWorkerStarted(); }, ms);
  }

  std::string SimLog() const {
    std::ifstream in(m_simLog);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string PageText(const std::string& id) {
    return EvaluateInPage(m_dialog->StatusPage(), "document.getElementById('" + id + "').textContent")
        .value_or("(no answer)");
  }

  TempFolder m_tmp;
  ScopedEnv m_root{"KESTRUM_DATA_ROOT", m_tmp / "data"};
  HoldingFrame m_frame;
  testsupport::PeerProcess m_sim;
  std::string m_linkPath;
  std::string m_simLog;
  std::string m_blocks;
  wxFrame* m_parent = nullptr;
  CHarloxDlg* m_dialog = nullptr;
};

// The dialog as it opens: its texts, the choice from the settings, the
// status page's first line, no progress bar; a COM port needs no cable
// library, so its absence is not reported.
TEST_F(HarloxDlgTest, OpensReadyToDownload) {
  EXPECT_EQ(m_dialog->GetTitle().utf8_string(), Text(1181));
  EXPECT_EQ(Control(IDC_VU_LATEST)->GetLabel().utf8_string(), "Latest Activities (last 2 days)");
  EXPECT_TRUE(static_cast<wxRadioButton*>(Control(IDC_VU_ALL))->GetValue());
  EXPECT_FALSE(Control(IDC_VU_OVERVIEW_ONLY)->IsShown());
  EXPECT_FALSE(Control(IDC_VU_DIAGNOSTICS)->IsShown());
  EXPECT_FALSE(Control(IDC_VU_PROGRESS)->IsShown());
  EXPECT_TRUE(Control(IDC_VU_DOWNLOAD)->IsEnabled());
  EXPECT_EQ(Control(IDC_VU_CANCEL)->GetLabel().utf8_string(), Text(1205));
  EXPECT_EQ(PageText("TITLE"), Text(1278));
  EXPECT_EQ(PageText("NAME2"), Text(1280));
  EXPECT_EQ(PageText("NAME1"), "");
  platform::d2xx::Library library;
  ASSERT_FALSE(library.Load()) << "this test wants a machine without " << platform::d2xx::LibraryName();
  EXPECT_TRUE(m_frame.Messages().empty());
  // The web view paints its first page a little after it has loaded.
  Pump(1500);
  EXPECT_TRUE(SaveScreenshot(m_dialog, "vu_download_dialog_open"));

  // The close box only hides it; the main frame's command shows it again.
  m_dialog->Close();
  Pump(100);
  EXPECT_FALSE(m_dialog->IsShown());
  EXPECT_EQ(CHarloxDlg::Open(m_parent, m_dialog), m_dialog);
  EXPECT_TRUE(m_dialog->IsShown());
}

struct LibraryCase {
  const char* name;
  int port;          // [VUDOWNLOAD] Port
  bool cableOnUsb;   // a USB device described "KestrumConnect"
  bool cableHasTty;  // the kernel made a serial device for it
  bool told;         // the missing library is reported
};

class HarloxLibraryTest : public HarloxDlgTest, public ::testing::WithParamInterface<LibraryCase> {
 protected:
  void TearDown() override {
    platform::ports::SetSystemRoot("");
    HarloxDlgTest::TearDown();
  }
};

// Without the D2XX library "Connect to VU" reports it only when the cable
// chosen can be reached by neither path: plugged in with no serial device
// of the kernel's. Then the box says what to do.
TEST_P(HarloxLibraryTest, TheMissingLibraryIsToldOnlyWhenTheCableNeedsIt) {
  const LibraryCase& c = GetParam();
  namespace fs = std::filesystem;
  const fs::path root = m_tmp.MakeFolder("system");
  platform::d2xx::Library library;
  ASSERT_FALSE(library.Load()) << "this test wants a machine without " << platform::d2xx::LibraryName();
  fs::create_directories(root / "sys/class/tty");
  fs::create_directories(root / "sys/bus/usb/devices");
  if (c.cableOnUsb) {
    const fs::path usb = root / "sys/devices/usb1/1-2";
    fs::create_directories(usb / "1-2:1.0");
    std::ofstream(usb / "product") << "KestrumConnect\n";
    fs::create_directory_symlink(usb, root / "sys/bus/usb/devices/1-2");
    fs::create_directory_symlink(usb / "1-2:1.0", root / "sys/bus/usb/devices/1-2:1.0");
    if (c.cableHasTty) {
      const fs::path port = usb / "1-2:1.0/ttyUSB3";
      fs::create_directories(port);
      fs::create_directories(root / "sys/class/tty/ttyUSB3");
      fs::create_directory_symlink(port, root / "sys/class/tty/ttyUSB3/device");
      std::ofstream(root / "sys/class/tty/ttyUSB3/dev") << "188:3\n";
    }
  }
  platform::ports::SetSystemRoot(root.string());
  Set("Port", c.port);
  m_dialog->Close();
  m_frame.Clear();
  ASSERT_EQ(CHarloxDlg::Open(m_parent, m_dialog), m_dialog);
  Pump(200);
  if (!c.told) {
    EXPECT_TRUE(m_frame.Messages().empty());
    return;
  }
  EXPECT_EQ(m_frame.Messages(),
            std::vector<std::string>{Text(1240) + "\n\n" +
                                     g_TextTable.FormatText(1964, platform::d2xx::LibraryName())});
  EXPECT_NE(m_frame.Messages().front().find("modprobe ftdi_sio"), std::string::npos);
  EXPECT_EQ(m_frame.CallsOf("ShowMessage").front().b, static_cast<int>(MessageIcon::Information));
}

INSTANTIATE_TEST_SUITE_P(Cables, HarloxLibraryTest,
                         ::testing::Values(LibraryCase{"AutomaticWithNoCable", -1, false, false, false},
                                           LibraryCase{"AutomaticWithTheKernelsTty", -1, true, true, false},
                                           LibraryCase{"AutomaticWithNoTty", -1, true, false, true},
                                           LibraryCase{"ComPortWithAnUnboundCable", kCom, true, false,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ThroughDialogCase {
  const char* name;
  int radio;
  uint32_t from;
};

class HarloxDownloadTest : public HarloxDlgTest, public ::testing::WithParamInterface<ThroughDialogCase> {};

// A download through the dialog stores one file in the vehicle-unit folder,
// byte for byte the unit's blocks; the page shows the registration, markup
// and all, as text.
TEST_P(HarloxDownloadTest, StoresTheDownloadAndShowsItOnThePage) {
  const ThroughDialogCase& c = GetParam();
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 3, 4, 5}, kMarkupRegistration);
  StartUnit(data);
  Click(c.radio);
  ASSERT_TRUE(static_cast<wxRadioButton*>(Control(c.radio))->GetValue());
  const int64_t started = std::time(nullptr);
  Click(IDC_VU_DOWNLOAD);
  ASSERT_TRUE(PumpUntil([&] { return !Control(IDC_VU_DOWNLOAD)->IsEnabled(); }, 5000));
  EXPECT_TRUE(Control(IDC_VU_PROGRESS)->IsShown());
  ASSERT_TRUE(WaitForEnd());
  Pump(300);

  ASSERT_EQ(m_dialog->Worker().GetOutcome(), VuDownload::Outcome::Complete);
  const std::vector<std::string> stored = FilesIn(GetVUDataDirectory());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(testsupport::HasTemplateName(stored[0], started, std::time(nullptr)));
  const Bytes file = ReadBytes(stored[0]);
  EXPECT_EQ(file, data.File(c.from));
  CVU_File vu;
  EXPECT_TRUE(vu.Parse(file.data(), file.size()));
  std::string registration;
  ASSERT_TRUE(vu.GetRegistrationNumber(registration));
  EXPECT_EQ(registration, kMarkupRegistration);
  EXPECT_FALSE(std::filesystem::exists(VuDownload::TempFilePath()));
  EXPECT_EQ(platform::ini::ReadInt("VUDOWNLOAD", "Type", -1, g_SettingsFile), c.radio == IDC_VU_ALL ? 0 : 1);

  // The page: the registration as text, no element made of it.
  EXPECT_EQ(PageText("NAME1"), Text(114));
  EXPECT_EQ(PageText("VALUE1"), kMarkupRegistration);
  EXPECT_EQ(EvaluateInPage(m_dialog->StatusPage(), "document.querySelectorAll('b').length"), "0");
  EXPECT_EQ(PageText("NAME2"), Text(115));
  EXPECT_EQ(PageText("VALUE2"), "VIN0000TEST00001");
  EXPECT_EQ(PageText("VALUE3"), "2024 06 30, 08:02:00");
  EXPECT_EQ(PageText("NAME4"), Text(1272));
  EXPECT_EQ(PageText("NAME5"), "");

  // Ready for the next one.
  EXPECT_TRUE(Control(IDC_VU_DOWNLOAD)->IsEnabled());
  EXPECT_TRUE(Control(IDC_VU_DOWNLOAD_CARD)->IsEnabled());
  EXPECT_FALSE(Control(IDC_VU_PROGRESS)->IsShown());
  EXPECT_EQ(Control(IDC_VU_CANCEL)->GetLabel().utf8_string(), Text(1282));
  EXPECT_TRUE(SaveScreenshot(m_dialog, std::string("vu_download_dialog_done_") + c.name));
  // OK hides the dialog.
  Click(IDC_VU_CANCEL);
  EXPECT_FALSE(m_dialog->IsShown());
}

INSTANTIATE_TEST_SUITE_P(Choices, HarloxDownloadTest,
                         ::testing::Values(ThroughDialogCase{"all", IDC_VU_ALL, 0},
                                           ThroughDialogCase{"latest", IDC_VU_LATEST, kFirstDay + 3 * kDay}),
                         [](const auto& info) { return std::string(info.param.name); });

// The automatic port choice with no download device anywhere: the page
// says that none was found, as the first and only cause, at once (no retry).
TEST_F(HarloxDlgTest, WithNoDownloadDeviceThePageSaysNoneWasFound) {
  platform::d2xx::SetLibraryName("libftd2xx-absent.so");
  const std::string root = m_tmp.MakeFolder("no-devices");
  std::filesystem::create_directories(root + "/sys/class/tty");
  platform::ports::SetSystemRoot(root);
  Set("Port", -1);
  Click(IDC_VU_DOWNLOAD);
  ASSERT_TRUE(WaitForEnd(10000));
  Pump(300);
  EXPECT_EQ(m_dialog->Worker().GetOutcome(), VuDownload::Outcome::Failed);
  EXPECT_EQ(PageText("NAME5"), Text(1273));
  EXPECT_EQ(PageText("VALUE6"), Text(1959));
  EXPECT_TRUE(SaveScreenshot(m_dialog, "vu_download_dialog_no_device"));
  EXPECT_FALSE(std::filesystem::exists(VuDownload::ErrorFilePath(false)));
  platform::ports::SetSystemRoot("");
  platform::d2xx::SetLibraryName(platform::d2xx::kLibraryName);
}

// A card in the unit, read through it: stored in the card folder like a card
// read in a reader.
TEST_F(HarloxDlgTest, DownloadsACardThroughTheUnit) {
  const Bytes card = testsupport::SmallDriverCard();
  const std::string cardFile = m_tmp / "card.bin";
  {
    std::ofstream out(cardFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  }
  StartUnit({"--card", cardFile, "--card-read", "1200"});
  Click(IDC_VU_DOWNLOAD_CARD);
  ASSERT_TRUE(WaitForEnd());
  Pump(300);
  ASSERT_EQ(m_dialog->Worker().GetOutcome(), VuDownload::Outcome::Complete);
  const std::vector<std::string> cards = FilesIn(GetCardDataDirectory());
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(ReadBytes(cards[0]), card);
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  EXPECT_EQ(PageText("NAME4"), Text(1211));
  EXPECT_EQ(PageText("NAME1"), "");
  EXPECT_TRUE(SaveScreenshot(m_dialog, "vu_download_dialog_card"));
}

// In the middle of a download: the rows filled so far and the bar; Cancel
// then stops it and hides the dialog, the status bar says "Cancelled...", and
// no error file is left (the user stopped it: nothing went wrong).
TEST_F(HarloxDlgTest, MidDownloadAndCancel) {
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1, 2, 3, 4, 5}, kMarkupRegistration);
  StartUnit(data);
  // Held once the third day is in.
  m_frame.HoldVuAt(6);
  Click(IDC_VU_DOWNLOAD);
  ASSERT_TRUE(PumpUntil([&] { return m_frame.Holding(); }, 30000));
  Pump(500);
  EXPECT_EQ(PageText("VALUE1"), kMarkupRegistration);
  EXPECT_EQ(PageText("NAME6"), Text(1281));
  EXPECT_NE(PageText("VALUE6"), "");
  auto* gauge = static_cast<wxGauge*>(Control(IDC_VU_PROGRESS));
  EXPECT_TRUE(gauge->IsShown());
  EXPECT_GT(gauge->GetValue(), 0);
  EXPECT_FALSE(Control(IDC_VU_DOWNLOAD)->IsEnabled());
  EXPECT_FALSE(Control(IDC_VU_LATEST)->IsEnabled());
  EXPECT_TRUE(Control(IDC_VU_CANCEL)->IsEnabled());
  EXPECT_TRUE(SaveScreenshot(m_dialog, "vu_download_dialog_mid_download"));

  Click(IDC_VU_CANCEL);
  EXPECT_FALSE(m_dialog->IsShown());
  m_frame.Release();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_dialog->Worker().GetOutcome(), VuDownload::Outcome::Cancelled);
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  EXPECT_FALSE(std::filesystem::exists(VuDownload::TempFilePath()));
  EXPECT_FALSE(std::filesystem::exists(VuDownload::ErrorFilePath(false)));
  ASSERT_FALSE(m_frame.CallsOf("SetVuStatusText").empty());
  EXPECT_EQ(m_frame.CallsOf("SetVuStatusText").back().text, Text(96));
  // Shown again, it is ready for the next download.
  CHarloxDlg::Open(m_parent, m_dialog);
  Pump(200);
  EXPECT_TRUE(Control(IDC_VU_DOWNLOAD)->IsEnabled());
  EXPECT_FALSE(Control(IDC_VU_PROGRESS)->IsShown());
}

struct CloseCase {
  const char* name;
  int baudSetting;
};

class HarloxCloseTest : public HarloxDlgTest, public ::testing::WithParamInterface<CloseCase> {};

// The window goes (with its parent, as at the program's end) while the unit
// sends its detailed speed: it waits for the worker two seconds at most, and
// goes; within the program's five seconds of closing the download has
// ended, the unit was told (StopCommunication), nothing was stored and the
// worker's thread is gone. (A quiet machine ends the worker inside the two
// seconds; a busy one, under the sanitizers, may not, and the window does not
// wait for it past them.)
TEST_P(HarloxCloseTest, TheWindowGoingEndsTheDownloadWithinTwoSeconds) {
  Set("BaudRate", GetParam().baudSetting);
  const auto data = testsupport::MakeVuUnitData(kFirst, kLast, {0, 1}, "TEST-REG-1", 1440);
  StartUnit(data);
  const int threads = testsupport::ThreadCount();
  Click(IDC_VU_DOWNLOAD);
  ASSERT_TRUE(PumpUntil([&] { return SimLog().find("request 36 04") != std::string::npos; }, 60000))
      << SimLog();
  Pump(700);
  ASSERT_TRUE(m_dialog->IsDownloadRunning());
  EXPECT_TRUE(SaveScreenshot(m_dialog, std::string("vu_download_dialog_speed_") + GetParam().name));

  wxWeakRef<CHarloxDlg> dialog(m_dialog);
  const auto closing = std::chrono::steady_clock::now();
  m_parent->Destroy();
  m_parent = nullptr;
  m_dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return dialog.get() == nullptr; }, 10000));
  const auto took = std::chrono::steady_clock::now() - closing;
  // The two seconds of the window's wait, and its own going after them.
  EXPECT_LT(took, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
      << SimLog().substr(SimLog().size() > 1500 ? SimLog().size() - 1500 : 0);
  const auto ended = [&] {
    const std::string sim = SimLog();
    return sim.find("request 82", sim.find("request 36 04")) != std::string::npos &&
           testsupport::ThreadCount() <= threads;
  };
  EXPECT_TRUE(PumpUntil(
      ended, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  closing + std::chrono::seconds(5) - std::chrono::steady_clock::now())
                                  .count())))
      << "the worker had not told the unit and ended within five seconds of the close\n"
      << SimLog();
  EXPECT_TRUE(FilesIn(GetVUDataDirectory()).empty());
  EXPECT_FALSE(std::filesystem::exists(VuDownload::TempFilePath()));
}

INSTANTIATE_TEST_SUITE_P(Speeds, HarloxCloseTest,
                         ::testing::Values(CloseCase{"115200", 5}, CloseCase{"9600", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

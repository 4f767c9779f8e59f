// The card status window under Xvfb: what it shows for the monitor's state,
// what its buttons, close box and Escape do, and a real read through pcscd
// with the simulated card, screenshots included.

#include "download/ui/card_status_dlg.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "download/ui/reader_combo.h"
#include "platform/ini.h"
#include "resources/resource_ids.h"
#include "support/card_sim.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"
#include "tests/support/fake_main_frame.h"
#include "tests/support/temp_folder.h"

namespace {

using kestrum::testing::Pump;
using kestrum::testing::PumpUntil;
using kestrum::testing::SaveScreenRect;
using kestrum::testing::SaveScreenshot;

std::string Text(int n) { return g_TextTable.GetText(n); }

// A main frame whose card progress report can be held at a position, so a
// screenshot catches the window in the middle of a read.
class HoldingFrame : public FakeMainFrame {
 public:
  void HoldAt(int position) { m_holdAt = position; }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  bool Holding() const { return m_holding.load(); }
  void ReportCardProgress(int position, int range) override {
    FakeMainFrame::ReportCardProgress(position, range);
    if (m_holdAt < 0 || position < m_holdAt || range <= 0) return;
    std::unique_lock lock(m_mutex);
    m_holding = true;
    m_changed.wait(lock, [&] { return m_released; });
    m_holding = false;
  }

 private:
  std::atomic<int> m_holdAt{-1};
  std::atomic<bool> m_holding{false};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
};

class CardStatusDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    ScopedEnv root("KESTRUM_DATA_ROOT", m_tmp / "data");
    InitProgramGlobals();
    std::filesystem::create_directories(GetCardDataDirectory());
    platform::ini::WriteString("READER", "CURRENT", "Virtual PCD " + cardsim::ReaderSuffix(), g_SettingsFile);
    m_parent = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(40, 40), wxSize(600, 400));
    m_parent->Show();
    m_monitor = std::make_unique<CCardMonitor>();
    m_dialog = new CCardStatusDlg(m_parent, *m_monitor);
    Pump(100);
  }
  void TearDown() override {
    if (m_monitor) m_monitor->StopPolling();
    if (m_parent) m_parent->Destroy();
    Pump(100);
    m_monitor.reset();
  }

  CCardStatus& State() { return m_monitor->Status(); }
  bool Shown() const { return m_dialog->IsShown(); }
  void Click(wxWindow* button) {
    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    Pump(100);
    sim.MouseClick();
  }
  wxWindow* Control(int id) const { return m_dialog->FindWindow(id); }

  TempFolder m_tmp;
  HoldingFrame m_frame;
  wxFrame* m_parent = nullptr;
  std::unique_ptr<CCardMonitor> m_monitor;
  CCardStatusDlg* m_dialog = nullptr;
};

// The window draws the state: caption, texts, the progress bar with Cancel
// while a read runs, the dismiss button once it is over; Hide never shows.
TEST_F(CardStatusDlgTest, ShowsTheStateOfTheRead) {
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(State().Exists());
  EXPECT_EQ(m_dialog->GetTitle().utf8_string(), Text(270));
  EXPECT_EQ(m_dialog->GetShownText(), Text(273));

  State().Show(true);
  State().SetStatusText(Text(1763));
  State().SetProgress(6000, 24959);
  ASSERT_TRUE(PumpUntil([&] { return Shown() && Control(IDC_CARD_STATUS_PROGRESS)->IsShown(); }));
  auto* gauge = static_cast<wxGauge*>(Control(IDC_CARD_STATUS_PROGRESS));
  EXPECT_EQ(gauge->GetRange(), 24959);
  EXPECT_EQ(gauge->GetValue(), 6000);
  EXPECT_EQ(m_dialog->GetRange(), 24959);
  EXPECT_TRUE(Control(IDC_CARD_STATUS_CANCEL)->IsShown());
  EXPECT_EQ(Control(IDC_CARD_STATUS_CANCEL)->GetLabel().utf8_string(), Text(271));
  EXPECT_FALSE(Control(IDC_CARD_STATUS_DISMISS)->IsShown());
  EXPECT_FALSE(Control(IDC_CARD_STATUS_HIDE)->IsShown());
  EXPECT_EQ(m_dialog->GetShownText(), Text(1763));
  SaveScreenshot(m_dialog, "card_status_reading_state");

  // A bar above 65535 takes its whole range.
  State().SetProgress(70000, 120394);
  ASSERT_TRUE(PumpUntil([&] { return gauge->GetRange() == 120394; }));
  EXPECT_EQ(gauge->GetValue(), 70000);

  State().SetProgress(0, -1);
  State().SetStatusText(Text(70));
  State().SetButtonText(Text(464));
  ASSERT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }));
  EXPECT_FALSE(Control(IDC_CARD_STATUS_CANCEL)->IsShown());
  EXPECT_TRUE(Control(IDC_CARD_STATUS_DISMISS)->IsShown());
  EXPECT_EQ(Control(IDC_CARD_STATUS_DISMISS)->GetLabel().utf8_string(), Text(464));
  SaveScreenshot(m_dialog, "card_status_saved");

  // The longest texts wrap inside the window, which stays as wide.
  const int width = m_dialog->GetSize().GetWidth();
  State().SetStatusText(Text(66));
  ASSERT_TRUE(PumpUntil([&] { return m_dialog->GetShownText() == Text(66); }));
  Pump(100);
  EXPECT_EQ(m_dialog->GetSize().GetWidth(), width);
  SaveScreenshot(m_dialog, "card_status_long_text");

  State().Show(false);
  EXPECT_TRUE(PumpUntil([&] { return !Shown(); }));
}

// Wherever the main window stands, the status window opens clear of its
// status bar, so the reader's pane and the service state stay in sight: over
// the window's upper part, higher when the window is short, below it when
// there is no room above; on the screen, with the window manager's frames.
TEST_F(CardStatusDlgTest, OpensClearOfTheMainWindowsStatusBar) {
  const kestrum::testing::ScopedWindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "no openbox on this machine";
  wxStatusBar* bar = m_parent->CreateStatusBar(3);
  m_parent->SetStatusText(wxString::FromUTF8(Text(63)), 0);
  m_parent->SetStatusText(wxString::FromUTF8(Text(48)), 1);
  m_parent->SetStatusText("Auto Card Read: ON", 2);
  const wxRect screen = wxDisplay(0u).GetClientArea();
  struct Case {
    const char* name;
    wxRect frame;
  };
  const Case cases[] = {
      // the bar in the middle of the screen, where a centred window would be
      {"bar_mid_screen", {100, 200, 800, 340}},
      {"large", {100, 60, 900, 700}},
      // at the top, too short to hold the window above its bar
      {"short_at_top", {200, 0, 700, 150}},
      // at the foot of the screen
      {"short_at_foot", {200, screen.GetBottom() - 200, 700, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_parent->SetSize(c.frame);
    m_parent->Raise();
    Pump(300);
    State().SetStatusText(Text(67));
    State().Show(true);
    ASSERT_TRUE(PumpUntil([&] { return Shown(); }));
    Pump(500);  // until the window manager has placed it
    // The window with its caption, which the window manager draws above it.
    wxRect dialog = m_dialog->GetScreenRect();
    const wxRect status = bar->GetScreenRect();
    dialog.y -= 22;
    dialog.height += 22;
    EXPECT_FALSE(dialog.Intersects(status))
        << "dialog " << dialog.x << "," << dialog.y << " " << dialog.width << "x" << dialog.height
        << ", status bar " << status.x << "," << status.y << " " << status.width << "x" << status.height;
    EXPECT_TRUE(screen.Contains(dialog)) << dialog.x << "," << dialog.y;
    // Centred on the main window, and close to it: over it, or just below.
    const wxRect window = m_parent->GetScreenRect();
    EXPECT_NEAR(dialog.x + dialog.width / 2, window.x + window.width / 2, 30);
    EXPECT_LT(std::abs(dialog.y - window.y), window.height + 60) << dialog.y << " " << window.y;
    SaveScreenRect(screen, kestrum::testing::ScreenshotPath(std::string("card_status_placed_") + c.name));
    State().Show(false);
    ASSERT_TRUE(PumpUntil([&] { return !Shown(); }));
  }
}

// Cancel and the dismiss button stop the read and hide the window with
// "Please insert a driver's card..."; the close box only hides it; Escape
// does nothing.
TEST_F(CardStatusDlgTest, ButtonsCloseBoxAndEscape) {
  struct Case {
    const char* label;
    int button;
    bool progress;
  };
  for (const Case c :
       {Case{"Cancel", IDC_CARD_STATUS_CANCEL, true}, Case{"dismiss", IDC_CARD_STATUS_DISMISS, false}}) {
    SCOPED_TRACE(c.label);
    State().SetContinue(true);
    State().Show(true);
    State().SetStatusText(Text(67));
    State().SetProgress(c.progress ? 10 : 0, c.progress ? 100 : -1);
    ASSERT_TRUE(PumpUntil([&] { return Shown() && Control(c.button)->IsShown(); }));
    Pump(200);
    Click(Control(c.button));
    ASSERT_TRUE(PumpUntil([&] { return !Shown(); }));
    EXPECT_FALSE(State().GetContinue());
    EXPECT_TRUE(State().IsUserHidden());
    EXPECT_EQ(State().GetView().statusText, Text(273));
    EXPECT_TRUE(m_monitor->CanReadCard());
  }

  State().SetContinue(true);
  State().Show(true);
  ASSERT_TRUE(PumpUntil([&] { return Shown(); }));
  m_dialog->SetFocus();
  Pump(200);
  wxUIActionSimulator().Char(WXK_ESCAPE);
  Pump(300);
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(State().GetContinue());

  m_dialog->Close();
  ASSERT_TRUE(PumpUntil([&] { return !Shown(); }));
  EXPECT_TRUE(State().GetContinue());  // closing does not cancel a read
  EXPECT_TRUE(State().Exists());       // nor destroy the window
}

// At the end of a read the dismiss button ("OK") takes Enter and Space, as
// the button a window offers does; during the read they went to Cancel,
// which the end hides.
TEST_F(CardStatusDlgTest, EnterAndSpaceAnswerOKAfterARead) {
  const kestrum::testing::ScopedWindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "no openbox: no window takes the keys";
  struct Case {
    const char* what;
    int key;
  };
  for (const Case c : {Case{"Enter", WXK_RETURN}, Case{"Space", WXK_SPACE}}) {
    SCOPED_TRACE(c.what);
    State().SetContinue(true);
    State().SetStatusText(Text(1764));
    State().SetProgress(10, 100);
    State().Show(true);
    ASSERT_TRUE(PumpUntil([&] { return Shown() && Control(IDC_CARD_STATUS_CANCEL)->IsShown(); }));
    m_dialog->Raise();
    ASSERT_TRUE(PumpUntil([&] { return m_dialog->IsActive(); }, 5000)) << "the window never took the keys";
    State().SetProgress(0, -1);
    State().SetStatusText(Text(70));
    State().SetButtonText(Text(464));
    ASSERT_TRUE(PumpUntil([&] { return Control(IDC_CARD_STATUS_DISMISS)->IsShown(); }));
    Pump(200);
    wxUIActionSimulator().Char(c.key);
    ASSERT_TRUE(PumpUntil([&] { return !Shown(); }, 3000)) << c.what << " did nothing";
    EXPECT_FALSE(State().GetContinue());
    EXPECT_EQ(State().GetView().statusText, Text(273));
  }
}

// The end of the road: "Read Card" shows the window, the card in the
// virtual reader is read with the window following the download (caught in
// the middle by a screenshot), the file is stored, and "OK" dismisses it.
TEST_F(CardStatusDlgTest, ReadsACardOnRequest) {
  if (!cardsim::PcscdAvailable()) GTEST_SKIP() << "pcscd with the vpcd virtual reader is not running";
  cardsim::SlotLock lock;
  platform::ini::WriteInt("CARD", "AUTOREAD", 0, g_SettingsFile);
  cardsim::Simulator card({"--generation", "2"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(m_monitor->StartPolling());
  EXPECT_TRUE(m_monitor->CanReadCard());

  m_frame.HoldAt(20000);
  m_monitor->RequestRead();
  ASSERT_TRUE(PumpUntil([&] { return m_frame.Holding(); }, 20000)) << "the read never got far";
  ASSERT_TRUE(PumpUntil([&] { return Control(IDC_CARD_STATUS_PROGRESS)->IsShown(); }));
  Pump(200);
  auto* gauge = static_cast<wxGauge*>(Control(IDC_CARD_STATUS_PROGRESS));
  EXPECT_EQ(gauge->GetRange(), 64934);
  EXPECT_GE(gauge->GetValue(), 20000);
  EXPECT_TRUE(m_monitor->IsReading());
  EXPECT_FALSE(m_monitor->CanReadCard());
  EXPECT_EQ(m_dialog->GetShownText().rfind(Text(67), 0), 0u) << m_dialog->GetShownText();
  SaveScreenshot(m_dialog, "card_status_during_download");
  m_frame.Release();

  ASSERT_TRUE(PumpUntil([&] { return m_dialog->GetShownText() == Text(70); }, 20000));
  ASSERT_TRUE(PumpUntil([&] { return Control(IDC_CARD_STATUS_DISMISS)->IsShown(); }));
  EXPECT_EQ(Control(IDC_CARD_STATUS_DISMISS)->GetLabel().utf8_string(), Text(464));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(GetCardDataDirectory()), {}), 1);
  SaveScreenshot(m_dialog, "card_status_after_download");
  Pump(200);
  Click(Control(IDC_CARD_STATUS_DISMISS));
  EXPECT_TRUE(PumpUntil([&] { return !Shown() && !m_monitor->IsUserReadRequested(); }));
  EXPECT_TRUE(m_monitor->StopPolling());  // before the reader is another test's
}

// The options page's reader list in a real choice control: entries, their
// item data, the selection, and what applying an entry stores.
TEST_F(CardStatusDlgTest, ReaderListOfTheOptionsPage) {
  if (!cardsim::PcscdAvailable()) GTEST_SKIP() << "pcscd with the vpcd virtual reader is not running";
  platform::ini::WriteString("READER", "CURRENT", "Gone Reader", g_SettingsFile);
  auto* choice = new wxChoice(m_parent, wxID_ANY);
  FillReaderCombo(*choice, *m_monitor);
  ASSERT_EQ(choice->GetCount(), 4u);
  EXPECT_EQ(choice->GetString(0).utf8_string(), Text(128));
  EXPECT_EQ(choice->GetString(1).utf8_string(), "Virtual PCD 00 00");
  EXPECT_EQ(choice->GetString(3).utf8_string(), "Gone Reader " + Text(840));
  EXPECT_EQ(choice->GetSelection(), 3);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(choice->GetClientData(3)), 4);

  choice->SetSelection(2);
  EXPECT_TRUE(ApplyReaderChoice(*choice, *m_monitor));
  EXPECT_EQ(platform::ini::ReadString("READER", "CURRENT", "?", g_SettingsFile), "Virtual PCD 00 01");
  EXPECT_TRUE(m_monitor->IsPolling());
  choice->SetSelection(3);
  EXPECT_TRUE(ApplyReaderChoice(*choice, *m_monitor));
  EXPECT_EQ(platform::ini::ReadString("READER", "CURRENT", "?", g_SettingsFile), "Gone Reader");
}

}  // namespace

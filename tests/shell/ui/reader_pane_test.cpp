// The main frame's reader pane while the card reader monitor reads real
// cards through pcscd and the vpcd virtual reader: what the user reads there
// after a cancelled read, and while the smart-card service is gone.

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "download/card_monitor.h"
#include "download/ui/card_status_dlg.h"
#include "platform/ini.h"
#include "resources/resource_ids.h"
#include "shell/ui/main_frame_base.h"
#include "support/card_sim.h"
#include "support/temp_folder.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;

namespace {

std::string Text(int n) { return g_TextTable.GetText(n); }

// The main frame as the program has it: a card download runs while the
// monitor reads.
class ReaderFrame : public CMainFrameBase {
 public:
  ReaderFrame() : CMainFrameBase(nullptr, "Kestrum", wxPoint(20, 20), wxSize(820, 300)) {}

 protected:
  bool IsCardDownloadRunning() const override {
    const CCardMonitor* monitor = g_CardMonitor.load();
    return monitor != nullptr && monitor->IsReading();
  }
  bool IsVuDownloadRunning() const override { return false; }
  MessageAnswer RunMessageBox(wxWindow*, const std::string&, const std::string&, MessageButtons buttons,
                              MessageIcon) override {
    return DefaultAnswer(buttons);
  }
};

class ReaderPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    if (!cardsim::PcscdAvailable()) {
      GTEST_SKIP() << "pcscd with the vpcd virtual reader is not running";
    }
    InitProgramGlobals();
    std::filesystem::create_directories(GetCardDataDirectory());
    platform::ini::WriteString("READER", "CURRENT", "Virtual PCD " + cardsim::ReaderSuffix(), g_SettingsFile);
    platform::ini::WriteInt("CARD", "AUTOREAD", 1, g_SettingsFile);
    frame = new ReaderFrame;
    frame->Show();
    monitor = std::make_unique<CCardMonitor>();
    dialog = new CCardStatusDlg(frame, *monitor);
    ASSERT_TRUE(monitor->StartPolling());
    ASSERT_TRUE(PumpUntil([&] { return frame->m_bCardReaderEmptySeen.load(); }, 20000));
  }
  void TearDown() override {
    if (monitor) {
      EXPECT_TRUE(monitor->StopPolling());
    }
    if (frame) frame->Destroy();
    Pump(50);
    monitor.reset();
  }

  std::string Pane() const { return frame->StatusBar()->GetStatusText(1).utf8_string(); }
  // The pane shows only text for the whole time (the display pumped meanwhile).
  bool PaneStays(const std::string& text, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      Pump(50);
      if (Pane() != text) {
        ADD_FAILURE() << "the pane went from \"" << text << "\" to \"" << Pane() << "\"";
        return false;
      }
    }
    return true;
  }
  // A card whose read stays under way until ReleaseCard: the simulated card
  // is read in a fraction of a second, less than the window takes to show
  // the status window on a slow machine (or under the sanitizers), so a
  // read that is over before the test first looks again would never be
  // seen under way.
  std::unique_ptr<cardsim::Simulator> HeldCard(std::vector<std::string> switches) {
    std::ofstream(hold).put('\n');
    switches.insert(switches.end(), {"--hold", hold});
    return std::make_unique<cardsim::Simulator>(switches);
  }
  void ReleaseCard() { std::filesystem::remove(hold); }
  // A read under way.
  bool ReadUnderWay() {
    return PumpUntil([&] { return monitor->IsReading(); }, 20000);
  }

  cardsim::SlotLock lock;
  TempFolder root;
  const std::string hold = root / "hold";
  ScopedEnv dataRoot{"KESTRUM_DATA_ROOT", root.Path()};
  ReaderFrame* frame = nullptr;
  CCardStatusDlg* dialog = nullptr;
  std::unique_ptr<CCardMonitor> monitor;
};

// Cancel in the status window in the middle of a read: once the read has
// stopped the pane says "Cancelled...", and goes on saying it (the bar's
// end gives the pane no older text back).
TEST_F(ReaderPaneTest, ACancelledReadSaysSoInThePane) {
  const auto card = HeldCard({"--generation", "3"});
  ASSERT_TRUE(card->Inserted());
  ASSERT_TRUE(ReadUnderWay()) << "the pane says \"" << Pane() << "\"";
  // The status window's Cancel (what its button does).
  monitor->Status().OnUserCancel();
  ReleaseCard();
  ASSERT_TRUE(PumpUntil([&] { return !monitor->IsReading(); }, 20000));
  ASSERT_TRUE(PumpUntil([&] { return Pane() == Text(96); }, 3000)) << "the pane says \"" << Pane() << "\"";
  EXPECT_TRUE(SaveScreenshot(frame, "reader_pane_cancelled"));
  EXPECT_TRUE(PaneStays(Text(96), 1500ms));
  EXPECT_TRUE(std::filesystem::is_empty(GetCardDataDirectory()));
}

// [CARD] UpdateLastDownload 1 and the card pulled as its time is written:
// the file is stored, so the status window's button reads OK, and the pane
// says the card was not marked 2 s later and past the idle time ("No Card"
// and "Ready" do not replace it).
TEST_F(ReaderPaneTest, ACardNotMarkedStaysSaidInThePaneAndItsWindowOffersOK) {
  platform::ini::WriteInt("CARD", "UpdateLastDownload", 1, g_SettingsFile);
  cardsim::Simulator card({"--generation", "2", "--remove-at-update"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(PumpUntil([&] { return Pane() == Text(1960); }, 30000)) << "the pane says \"" << Pane() << "\"";
  wxWindow* button = dialog->FindWindow(IDC_CARD_STATUS_DISMISS);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(PaneStays(Text(1960), 2000ms));
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_TRUE(button->IsShown());
  EXPECT_EQ(button->GetLabel().utf8_string(), Text(464));
  EXPECT_TRUE(PaneStays(Text(1960), 5000ms));
  EXPECT_EQ(button->GetLabel().utf8_string(), Text(464));
  EXPECT_TRUE(SaveScreenshot(dialog, "card_status_not_marked"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(GetCardDataDirectory()), {}), 1);
  card.Remove();
  std::this_thread::sleep_for(1500ms);
}

// The card pulled in the middle of its read: the pane and the status window
// say that it was removed and nothing was stored, and go on saying it once
// the reader is empty, past "No Card" and the idle "Ready" (10 s); the
// window's button is OK, the button Enter answers. Dismissed, the window
// goes and the pane keeps its word until the next card, which is read and
// stored as any other.
TEST_F(ReaderPaneTest, ACardPulledMidReadIsSaidUntilTheNextCardAndItsWindowOffersOK) {
  const ScopedWindowManager manager;  // the window takes the keys as it does on a desktop
  cardsim::Simulator card({"--generation", "2", "--remove-after", "40"});
  ASSERT_TRUE(card.Inserted());
  ASSERT_TRUE(PumpUntil([&] { return Pane() == Text(1761); }, 30000)) << "the pane says \"" << Pane() << "\"";
  wxWindow* button = dialog->FindWindow(IDC_CARD_STATUS_DISMISS);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetShownText() == Text(1762) && button->IsShown(); }, 5000))
      << "the window says \"" << dialog->GetShownText() << "\"";
  card.Remove();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    Pump(50);
    ASSERT_EQ(Pane(), Text(1761));
    ASSERT_TRUE(dialog->IsShown());
    ASSERT_EQ(dialog->GetShownText(), Text(1762));
    ASSERT_TRUE(button->IsShown());
    ASSERT_EQ(button->GetLabel().utf8_string(), Text(464));
  }
  EXPECT_TRUE(SaveScreenshot(dialog, "card_status_pulled_mid_read"));
  EXPECT_TRUE(SaveScreenshot(frame, "reader_pane_pulled_mid_read"));
  EXPECT_TRUE(std::filesystem::is_empty(GetCardDataDirectory()));

  // Enter, as the user presses it, to the window as the desktop gives it
  // the keys.
  if (manager.Running()) {
    dialog->Raise();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsActive(); }, 5000)) << "the window never took the keys";
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }, 5000)) << "Enter left the window up";
  } else {
    monitor->Status().OnUserCancel();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }, 5000));
  }
  EXPECT_TRUE(PaneStays(Text(1761), 1500ms));

  cardsim::Simulator next({"--generation", "1"});
  ASSERT_TRUE(next.Inserted());
  EXPECT_TRUE(PumpUntil([&] { return Pane() == Text(70); }, 30000)) << "the pane says \"" << Pane() << "\"";
  next.Remove();
  PumpUntil([&] { return !monitor->IsReading(); });
}

}  // namespace

// pcscd stopped while the monitor waits for a card, and in the middle of a
// read: the pane says the service is not running for as long as it is away,
// never "Ready"; once it is back the pane is "Ready" again, the status window
// no longer speaks of a reader error, and a card is read. Runs alone (CTest runs it serially): every program
// on the machine that uses pcscd sees it go.
class PcscdOutageTest : public ReaderPaneTest {
 protected:
  void SetUp() override {
    if (!cardsim::PcscdOutage::Allowed()) {
      GTEST_SKIP() << "pcscd is stopped only in the private namespace of tools/with-services";
    }
    ReaderPaneTest::SetUp();
  }
  void TearDown() override {
    if (!cardsim::ReaderAvailable()) {
      EXPECT_TRUE(cardsim::PcscdOutage::Start());
    }
    ReaderPaneTest::TearDown();
  }
};

TEST_F(PcscdOutageTest, ThePaneSaysTheServiceIsGoneUntilItIsBack) {
  struct Case {
    const char* when;
    bool midRead;
  };
  for (const Case c : {Case{"waiting for a card", false}, Case{"in the middle of a read", true}}) {
    SCOPED_TRACE(c.when);
    std::unique_ptr<cardsim::Simulator> card;
    if (c.midRead) {
      card = HeldCard({"--generation", "3"});
      ASSERT_TRUE(card->Inserted());
      ASSERT_TRUE(ReadUnderWay());
    }
    ASSERT_TRUE(cardsim::PcscdOutage::Stop());
    ASSERT_TRUE(PumpUntil([&] { return Pane() == Text(1961); }, 20000))
        << "the pane says \"" << Pane() << "\"";
    EXPECT_TRUE(
        SaveScreenshot(frame, c.midRead ? "reader_pane_service_gone_mid_read" : "reader_pane_service_gone"));
    // Ten polling cycles bring "Ready" back when all is well: not now.
    EXPECT_TRUE(PaneStays(Text(1961), 7000ms));
    card.reset();
    ReleaseCard();

    ASSERT_TRUE(cardsim::PcscdOutage::Start());
    ASSERT_TRUE(PumpUntil([&] { return Pane() == Text(63); }, 30000)) << "the pane says \"" << Pane() << "\"";
    // The status window (still up after the read the service took with it)
    // agrees: no reader error while the pane says "Ready".
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetShownText() == Text(273); }, 3000))
        << "the window says \"" << dialog->GetShownText() << "\" and the pane \"" << Pane() << "\"";
    if (c.midRead) {
      EXPECT_TRUE(SaveScreenshot(dialog, "card_status_service_back"));
    }
    cardsim::Simulator again({"--generation", "1"});
    ASSERT_TRUE(again.Inserted());
    EXPECT_TRUE(PumpUntil([&] { return Pane() == Text(70); }, 30000)) << "the pane says \"" << Pane() << "\"";
    again.Remove();
    PumpUntil([&] { return !monitor->IsReading(); });
    for (const auto& f : std::filesystem::directory_iterator(GetCardDataDirectory()))
      std::filesystem::remove(f);
  }
}

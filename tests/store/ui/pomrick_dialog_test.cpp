// The stick prompt on screen: an arriving prepared stick (a fixture volume)
// asks about the import, then, once the import has run, about the backup;
// the answers are given with the mouse.

#include "store/ui/pomrick_dialog.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/text_table.h"
#include "support/ui/wx_test_env.h"
#include "tests/store/store_fixture.h"
#include "tests/store/ui/store_ui_support.h"
#include "tests/support/fixture_volumes.h"

namespace {

using namespace storetest;
using namespace kestrum::testing;
using storeui::Click;
namespace fs = std::filesystem;

// Each test gets a frame and a stick folder with a marker file and empty transfer folders. A test
// arms WhenPromptShows before it announces the stick, because the arrival call returns only after
// the prompt has closed.
class PomrickDialogTest : public StoreTest {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    StoreTest::SetUp();
    m_frame.m_bInTray = false;
    m_window = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(100, 100), wxSize(700, 500));
    m_window->Show();
    m_stick = m_volumes.AddStick("sdb", "STICK");
    std::ofstream(m_stick + "/KestrumVol.ini") << "[GENERAL]\nValid=1\n";
    m_transfer = m_stick + "/Kestrum/Transfers";
    fs::create_directories(m_transfer + "/card");
    Pump();
  }
  void TearDown() override {
    // The watches hold the test's dialog, gone by now.
    m_watches.clear();
    // The watches must be gone before this Pump runs the event loop, or a timer still ticking
    // would call CurrentPrompt on a destroyed dialog. The window is null if SetUp ended before
    // making it.
    if (m_window) m_window->Destroy();
    Pump(50);
  }
  // Runs what(prompt) once the stick dialog's prompt is on screen.
  // A prompt still up 15 s later is closed, so a failing test ends.
  void WhenPromptShows(CPomrickDialog& dialog, std::function<void(CPomrickPrompt*)> what) {
    // Held by pointer, so the address captured below stays valid when a second watch makes the
    // vector grow.
    auto* timer = m_watches.emplace_back(std::make_unique<wxTimer>()).get();
    // One counter holds both phases. From 0 upwards it counts 50 ms ticks spent waiting for a
    // prompt; set to -1000 it means the prompt was found, and 300 more ticks (15 s) bring it to
    // -700.
    auto ticks = std::make_shared<int>(0);
    timer->Bind(wxEVT_TIMER, [timer, ticks, &dialog, what](wxTimerEvent&) {
      CPomrickPrompt* prompt = dialog.CurrentPrompt();
      if (*ticks >= 0 && prompt && prompt->IsShown()) {
        *ticks = -1000;
        // The counter is already negative here, so a tick that arrives while the callback pumps
        // events cannot run it a second time.
        what(prompt);
        return;
      }
      if (++*ticks == -700 && prompt) {
        ADD_FAILURE() << "the prompt was not answered";
        prompt->EndModal(wxID_CANCEL);
      }
      // With no prompt the timer stops after 401 ticks, about 20 s, and reports nothing, so the
      // test has to check for itself that its callback ran.
      if (*ticks == -700 || *ticks > 400) timer->Stop();
    });
    timer->Start(50);
  }

  wxFrame* m_window = nullptr;
  std::vector<std::unique_ptr<wxTimer>> m_watches;
  // Built from the base class's temporary folder, which exists before the members of this class
  // are initialised.
  FixtureVolumes m_volumes{m_tmp / "volumes"};
  std::string m_stick, m_transfer;
};

TEST_F(PomrickDialogTest, ImportPromptThenBackupPromptAnsweredWithTheMouse) {
  WriteBytes(m_transfer + "/V_AB123.ddd", VuFile());
  WriteBytes(m_transfer + "/card/C_SMITH.ddd", CardFile());
  WriteBytes(m_transfer + "/card/C_JONES.ddd",
             CardFile({.surname = "JONES", .cardNumber = "D1234567000002"}));
  CPomrickDialog dialog(m_window, m_store);
  dialog.RegisterArrivalCallback();
  ASSERT_TRUE(m_frame.HasVolumeArrivalHandler());

  bool importAsked = false;
  WhenPromptShows(dialog, [&](CPomrickPrompt* prompt) {
    importAsked = true;
    EXPECT_EQ(prompt->GetTitle(), "Kestrum Import");
    // The count covers both folders: one file in the transfer folder and two in its card
    // subfolder.
    EXPECT_EQ(prompt->Question()->GetLabel(), "Kestrum USB stick detected:\nImport 3 file(s)?");
    EXPECT_EQ(prompt->Automatic()->GetLabel(), "Do this automatically without prompting in future?");
    EXPECT_EQ(prompt->YesButton()->GetLabel(), "Yes");
    EXPECT_EQ(prompt->NoButton()->GetLabel(), "No");
    EXPECT_EQ(prompt->GetBackgroundColour(), wxColour(0xF7, 0xF7, 0xF5));
    EXPECT_TRUE(SaveScreenshot(prompt, "pomrick_import_prompt"));
    Click(prompt->Automatic(), true);
    EXPECT_TRUE(prompt->Automatic()->GetValue()) << "the click ticked the box";
    Click(prompt->YesButton());
  });
  // The frame's device-change handling asks the handler first.
  EXPECT_TRUE(m_frame.ArriveVolume(m_stick));
  EXPECT_TRUE(importAsked);
  // The default is 0, so a 1 can only come from the ticked box having been saved.
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoImportPromptOff", 0, g_SettingsFile), 1);

  // The backup prompt comes once the import has ended.
  bool backupAsked = false;
  // Armed only now, since a watch takes whichever prompt is current and would have answered the
  // import prompt.
  WhenPromptShows(dialog, [&](CPomrickPrompt* prompt) {
    backupAsked = true;
    EXPECT_FALSE(dialog.IsImportRunning());
    EXPECT_EQ(prompt->GetTitle(), "Kestrum Backup Data");
    EXPECT_EQ(prompt->Question()->GetLabel(), "Kestrum USB stick detected:\nBackup all file(s)?");
    EXPECT_FALSE(prompt->Automatic()->GetValue());
    EXPECT_TRUE(SaveScreenshot(prompt, "pomrick_backup_prompt"));
    Click(prompt->NoButton());
  });
  // The flag is set while the prompt is still up, so the wait also needs the prompt to be gone.
  ASSERT_TRUE(PumpUntil([&] { return backupAsked && !dialog.CurrentPrompt(); }, 20000));
  EXPECT_TRUE(dialog.WaitForWorkers(std::chrono::seconds(20)));
  EXPECT_EQ(FilesIn(m_card), (std::vector<std::string>{"C_JONES.ddd", "C_SMITH.ddd"}));
  EXPECT_EQ(FilesIn(m_vu), (std::vector<std::string>{"V_AB123.ddd"}));
  EXPECT_TRUE(FilesIn(m_transfer).empty()) << "imported files leave the stick";
  EXPECT_FALSE(fs::exists(m_stick + "/Kestrum/Backups")) << "No: no backup";
  // The default of -1 tells a saved 0, the box left unticked, from a key never written.
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoBackUpPromptOff", -1, g_SettingsFile), 0);
  const auto balloons = m_frame.CallsOf("ShowTrayBalloon");
  // One balloon for all three files, and none for the refused backup.
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].text, "Files successfully imported");
}

TEST_F(PomrickDialogTest, EscapeClosesThePromptWithoutAnAnswer) {
  platform::ini::WriteInt("POMRICK", "AutoImportIn", 0, g_SettingsFile);
  CPomrickDialog dialog(m_window, m_store);
  WhenPromptShows(dialog, [&](CPomrickPrompt* prompt) {
    // Ticked first, so that there is a choice which Esc has to discard.
    Click(prompt->Automatic(), true);
    // Esc as the dialog gets it (a bare X server gives no window the keyboard).
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(prompt);
    // ProcessEvent runs the handlers before it returns. If Esc did not close the prompt, the watch
    // would fail the test after 15 s.
    prompt->GetEventHandler()->ProcessEvent(escape);
  });
  // The arrival counts as handled even though the prompt got no answer.
  EXPECT_TRUE(dialog.OnVolumeArrival(m_stick));
  EXPECT_EQ(platform::ini::ReadInt("POMRICK", "AutoBackUpPromptOff", -1, g_SettingsFile), -1)
      << "nothing saved";
  EXPECT_FALSE(dialog.IsBackupRunning());
}

TEST_F(PomrickDialogTest, TheHandlerGoesWithTheDialog) {
  {
    CPomrickDialog dialog(m_window, m_store);
    EXPECT_FALSE(dialog.IsRegistered());
    dialog.RegisterArrivalCallback();
    EXPECT_TRUE(m_frame.HasVolumeArrivalHandler());
  }
  EXPECT_FALSE(m_frame.HasVolumeArrivalHandler());
  // With the dialog destroyed at the end of the block, nobody takes the arrival and the frame
  // reports false.
  EXPECT_FALSE(m_frame.ArriveVolume(m_stick));
}

}  // namespace

#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/process.h"
#include "resources/resource_ids.h"
#include "shell/ui/main_frame_base.h"
#include "support/temp_folder.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

// Timer 1 on a clock the test moves.
class FakeTimer : public StatusTimer {
 public:
  void Start(int ms) override { due = ms; }
  void Stop() override { due.reset(); }
  std::optional<int> due;
};

// The frame as the program's main frame will be, with the downloads, the
// message boxes and the programs it starts under the test's control.
class TestFrame : public CMainFrameBase {
 public:
  explicit TestFrame(FakeTimer*& timer)
      : CMainFrameBase(nullptr, "Kestrum", wxPoint(20, 20), wxSize(820, 300), MakeTimer(timer)) {}

  bool cardRunning = false;
  bool vuRunning = false;
  bool realBoxes = false;  // the toolkit's own message boxes, on screen
  using CMainFrameBase::EndModalWindows;
  std::vector<std::string> boxes;
  std::vector<std::vector<std::string>> started;
  bool startForReal = false;  // the programs really start (and are recorded)

 protected:
  bool IsCardDownloadRunning() const override { return cardRunning; }
  bool IsVuDownloadRunning() const override { return vuRunning; }
  MessageAnswer RunMessageBox(wxWindow* owner, const std::string& text, const std::string& caption,
                              MessageButtons buttons, MessageIcon icon) override {
    if (realBoxes) return CMainFrameBase::RunMessageBox(owner, text, caption, buttons, icon);
    boxes.push_back(text);
    return MessageAnswer::Ok;
  }
  bool StartExternalProgram(const std::vector<std::string>& argv,
                            std::function<void(int exitCode)> ended) override {
    started.push_back(argv);
    if (startForReal) return CMainFrameBase::StartExternalProgram(argv, std::move(ended));
    return true;
  }

 private:
  static std::unique_ptr<StatusTimer> MakeTimer(FakeTimer*& out) {
    auto timer = std::make_unique<FakeTimer>();
    out = timer.get();
    return timer;
  }
};

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    frame = new TestFrame(timer);
    frame->Show();
    Pump(200);
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    Pump(50);
    EXPECT_EQ(g_MainFrame.load(), nullptr);
  }
  // Shown in pane 1 now: "card", "vu", "both" or "none".
  std::string Showing() {
    const bool card = frame->CardProgress().IsShown();
    const bool vu = frame->VuProgress().IsShown();
    return card && vu ? "both" : card ? "card" : vu ? "vu" : "none";
  }
  void Tick() {
    ASSERT_TRUE(timer->due.has_value());
    EXPECT_EQ(*timer->due, 3000);
    frame->OnStatusTimer();
    Pump(50);
  }

  FakeTimer* timer = nullptr;
  TestFrame* frame = nullptr;
};

TEST_F(MainFrameTest, IsTheMainFrameWithThreeStatusPanes) {
  EXPECT_EQ(g_MainFrame.load(), static_cast<MainFrameServices*>(frame));
  wxStatusBar* bar = frame->StatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(CommandId(bar->GetId()), IDW_STATUS_BAR);
  EXPECT_EQ(bar->GetFieldsCount(), 3);
  wxRect pane1, pane2;
  bar->GetFieldRect(1, pane1);
  bar->GetFieldRect(2, pane2);
  EXPECT_NEAR(pane1.GetWidth(), 250, 8);
  EXPECT_NEAR(pane2.GetWidth(), 130, 8);
  EXPECT_EQ(frame->m_nStatusPhase.load(), 1);
  EXPECT_TRUE(frame->m_bInTray.load());
}

TEST_F(MainFrameTest, LongStatusMessagesAreShortenedWithTheWholeTextAsTip) {
  const std::string path = "/home/fleet/Kestrum/card/" + std::string(120, 'x') + "/C_20240101_DRIVER.DDD";
  frame->SetStatusMessage(path, false);
  const std::string shown = frame->StatusBar()->GetStatusText(0).utf8_string();
  EXPECT_LT(shown.size(), path.size());
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_EQ(shown.substr(0, 10), path.substr(0, 10));
  EXPECT_EQ(frame->StatusBar()->GetToolTipText().utf8_string(), path);

  frame->SetStatusMessage(path, true);  // a path keeps its file name
  const std::string end = frame->StatusBar()->GetStatusText(0).utf8_string();
  EXPECT_EQ(end.substr(0, 3), "...");
  EXPECT_EQ(end.substr(end.size() - 21), "C_20240101_DRIVER.DDD");

  frame->SetStatusMessage("Ready to read", false);
  EXPECT_EQ(frame->StatusBar()->GetStatusText(0), "Ready to read");
}

// An index rebuild shows its texts only while it runs: a result shown
// before it, or while it ran, is what the pane says once it has ended.
TEST_F(MainFrameTest, ARebuildsTextsGiveWayToTheResultTheyCovered) {
  struct Case {
    const char* name;
    std::function<void()> steps;
    const char* shown;
  };
  const Case cases[] = {
      {"result, then a rebuild",
       [&] {
         frame->SetStatusMessage("Files successfully imported", false);
         frame->SetTransientStatusMessage("Indexing files...");
         frame->SetTransientStatusMessage("Reading File  C_SMITH.ddd");
         frame->EndTransientStatusMessage();
       },
       "Files successfully imported"},
      {"a result while the rebuild runs",
       [&] {
         frame->SetTransientStatusMessage("Indexing files...");
         frame->SetStatusMessage("Card data saved to file", false);
         frame->EndTransientStatusMessage();
       },
       "Card data saved to file"},
      {"a rebuild with nothing before it",
       [&] {
         frame->SetStatusMessage("", false);
         frame->SetTransientStatusMessage("Indexing files...");
         frame->EndTransientStatusMessage();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.steps();
    EXPECT_EQ(frame->StatusBar()->GetStatusText(0).utf8_string(), c.shown);
  }
}

TEST_F(MainFrameTest, ATinyWindowStillGetsItsStatusMessage) {
  frame->SetSize(60, 120);  // far narrower than the three panes
  Pump(100);
  // Pane 0 keeps its 80 pixels; panes 1 and 2 reach past the edge.
  wxRect pane;
  ASSERT_TRUE(frame->StatusBar()->GetFieldRect(0, pane));
  EXPECT_GE(pane.GetWidth(), 70);  // 80 less the field's borders
  frame->SetStatusMessage("Importing 20 files from the stick", false);
  const std::string shown = frame->StatusBar()->GetStatusText(0).utf8_string();
  EXPECT_TRUE(shown.ends_with("...")) << shown;
  EXPECT_LT(shown.size(), std::string("Importing 20 files from the stick").size());
}

TEST_F(MainFrameTest, TwoProgressBarsAlternateInPaneOne) {
  frame->SetReaderStatusText("Reader ready");
  EXPECT_EQ(frame->StatusBar()->GetStatusText(1), "Reader ready");

  frame->StartStatusTimer();  // a vehicle-unit download begins
  frame->vuRunning = true;
  frame->ReportVuProgress(30, 100);
  Pump(50);
  EXPECT_EQ(Showing(), "vu");
  EXPECT_EQ(frame->VuProgress().Gauge()->GetValue(), 30);
  EXPECT_EQ(frame->StatusBar()->GetStatusText(1).utf8_string(), g_TextTable.GetText(1196));
  EXPECT_TRUE(SaveScreenshot(frame, "main_frame_vu_progress"));

  frame->cardRunning = true;  // and a card is put in
  frame->ReportCardProgress(70, 100);
  frame->ReportVuProgress(35, 100);
  Pump(50);
  EXPECT_EQ(Showing(), "card");                            // a new bar shows at once, then waits for its turn
  EXPECT_EQ(frame->VuProgress().Gauge()->GetValue(), 30);  // not shown: not set

  std::vector<std::string> turns;
  for (int i = 0; i < 4; ++i) {
    Tick();
    turns.push_back(Showing());
    if (i == 0) {
      EXPECT_TRUE(SaveScreenshot(frame, "main_frame_card_progress"));
    }
  }
  EXPECT_EQ(turns, (std::vector<std::string>{"card", "vu", "card", "vu"}));
  EXPECT_EQ(frame->CardProgress().Gauge()->GetValue(), 70);
  EXPECT_EQ(frame->VuProgress().Gauge()->GetValue(), 35);

  // Both finish: the bars go and the pane gets its text back.
  frame->cardRunning = frame->vuRunning = false;
  frame->ReportCardProgress(0, -1);
  frame->ReportVuProgress(0, -1);
  frame->StopStatusTimer();
  Pump(50);
  EXPECT_EQ(Showing(), "none");
  EXPECT_FALSE(timer->due.has_value());
  EXPECT_EQ(frame->StatusBar()->GetStatusText(1), "Reader ready");
}

TEST_F(MainFrameTest, TheBarFollowsThePaneWhenTheWindowIsResized) {
  frame->cardRunning = true;
  frame->ReportCardProgress(10, 50);
  Pump(50);
  const PaneRect before = frame->CardProgress().LastRect();
  frame->SetSize(1000, 300);
  Pump(200);
  const PaneRect after = frame->CardProgress().LastRect();
  EXPECT_GT(after.left, before.left);  // pane 1 moved right with the window
  EXPECT_EQ(after.Width(), before.Width());
  wxRect pane;
  frame->StatusBar()->GetFieldRect(1, pane);
  EXPECT_LE(after.right, pane.GetRight() + 1);
  EXPECT_GT(after.top, pane.GetTop());  // a tenth in from the top
}

// A worker's reports never wait for the user-interface thread, which may
// itself be waiting for that worker: they are posted, and reach the bar in
// their order once the thread is free.
TEST_F(MainFrameTest, ProgressFromAWorkerNeverWaitsForTheUserInterface) {
  frame->cardRunning = true;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i <= 100; i += 20) frame->ReportCardProgress(i, 100);
    frame->SetStatusMessage("Card read", false);
    done = true;
  });
  // This thread is busy (it serves nothing) while the worker reports.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (!done.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load()) << "the worker waited for the user-interface thread";
  worker.join();
  Pump(50);
  EXPECT_EQ(frame->CardProgress().Gauge()->GetValue(), 100);
  EXPECT_EQ(frame->StatusBar()->GetStatusText(0), "Card read");
}

TEST_F(MainFrameTest, BalloonsOnlyWhileInTheTray) {
  std::vector<std::string> balloons;
  frame->Tray().SetBalloonSink(
      [&](const std::string& title, const std::string& text, BalloonIcon icon, int seconds) {
        balloons.push_back(title + "|" + text + "|" + std::to_string(static_cast<int>(icon)) + "|" +
                           std::to_string(seconds));
        return true;
      });
  g_MessageCaption = "Kestrum";
  frame->m_bInTray = false;
  frame->ShowTrayBalloon("shown window", BalloonKind::Information);
  frame->m_bInTray = true;
  frame->ShowTrayBalloon("Card downloaded", BalloonKind::Information);
  frame->ShowTrayBalloon("Card failed", BalloonKind::Error);
  EXPECT_EQ(balloons, (std::vector<std::string>{"Kestrum|Card downloaded|1|10", "Kestrum|Card failed|3|10"}));
}

TEST_F(MainFrameTest, UserGuideFallsBackToEnglishOrSaysItIsMissing) {
  TempFolder dir, desktop;
  ScopedEnv folder("KESTRUM_PROGRAM_FOLDER", dir.Path() + "/");
  // A desktop of its own: no PDF viewer is anyone's default there.
  ScopedEnv data("XDG_DATA_HOME", desktop.Path() + "/data");
  ScopedEnv config("XDG_CONFIG_HOME", desktop.Path() + "/config");
  ScopedEnv dirs("XDG_DATA_DIRS", desktop.Path() + "/system");
  ScopedEnv configDirs("XDG_CONFIG_DIRS", desktop.Path() + "/system");
  frame->OpenUserGuide("Navigate");
  ASSERT_EQ(frame->boxes.size(), 1u);
  EXPECT_EQ(frame->boxes[0], g_TextTable.GetText(570));
  EXPECT_TRUE(frame->started.empty());

  dir.WriteFile("kestrum_en.pdf", "%PDF-1.4");
  frame->OpenUserGuide("Reports");
  ASSERT_EQ(frame->started.size(), 1u);
  EXPECT_EQ(frame->started[0], (std::vector<std::string>{"xdg-open", dir.Path() + "/kestrum_en.pdf"}));

  // With a viewer that takes a named destination as the desktop's default,
  // that viewer opens the guide at the destination.
  // The desktop names a default only when its program is there.
  const std::string viewer = desktop.WriteFile("bin/evince", "#!/bin/sh\n");
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  desktop.WriteFile("data/applications/viewer.desktop",
                    "[Desktop Entry]\nType=Application\nExec=" + viewer + " %U\n");
  ASSERT_TRUE(platform::process::RunProgram({"xdg-mime", "default", "viewer.desktop", "application/pdf"})
                  .Succeeded());
  frame->OpenUserGuide("Options");
  ASSERT_EQ(frame->started.size(), 2u);
  EXPECT_EQ(frame->started[1],
            (std::vector<std::string>{viewer, "--named-dest=Options", dir.Path() + "/kestrum_en.pdf"}));
}

// The desktop's opener with no PDF viewer on the machine ends after a while
// with "no method available" on stderr: the user is told, with the guide's
// place. A stand-in on PATH fails as it does; a viewer that opens says
// nothing, and an opener that is not there at all is told like no viewer.
TEST_F(MainFrameTest, UserGuideWithNoPdfViewerSaysSoWithTheGuidesPath) {
  TempFolder dir, desktop, bin;
  ScopedEnv folder("KESTRUM_PROGRAM_FOLDER", dir.Path() + "/");
  ScopedEnv data("XDG_DATA_HOME", desktop.Path() + "/data");
  ScopedEnv config("XDG_CONFIG_HOME", desktop.Path() + "/config");
  ScopedEnv dirs("XDG_DATA_DIRS", desktop.Path() + "/system");
  ScopedEnv configDirs("XDG_CONFIG_DIRS", desktop.Path() + "/system");
  const std::string guide = dir.WriteFile("kestrum_en.pdf", "%PDF-1.4");
  frame->startForReal = true;
  struct Case {
    const char* opener;  // the stand-in's script; null: no opener on PATH
    bool told;
  };
  const Case cases[] = {
      {"#!/bin/sh\nsleep 1\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n", true},
      {"#!/bin/sh\nexit 0\n", false},
      {nullptr, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(bin.Path() + "/xdg-open");
    if (c.opener != nullptr) {
      const std::string opener = bin.WriteFile("xdg-open", c.opener);
      std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    ScopedEnv path("PATH", bin.Path() + (c.opener != nullptr ? ":/usr/bin:/bin" : ""));
    frame->boxes.clear();
    const std::size_t starts = frame->started.size();
    frame->OpenUserGuide("Reports");
    ASSERT_EQ(frame->started.size(), starts + 1);
    EXPECT_EQ(frame->started.back(), (std::vector<std::string>{"xdg-open", guide}));
    if (c.told) {
      ASSERT_TRUE(PumpUntil([&] { return !frame->boxes.empty(); }, 20000)) << "the user is told";
      EXPECT_EQ(frame->boxes, (std::vector<std::string>{g_TextTable.FormatText(577, guide)}));
    } else {
      Pump(1500);
      EXPECT_TRUE(frame->boxes.empty());
    }
  }
}

TEST_F(MainFrameTest, VolumeHandlerDisplayFramesAndMenuTexts) {
  EXPECT_FALSE(frame->OfferArrivedVolume("/media/stick"));
  std::string seen;
  frame->SetVolumeArrivalHandler([&](const std::string& mount) {
    seen = mount;
    return true;
  });
  EXPECT_TRUE(frame->OfferArrivedVolume("/media/stick"));
  EXPECT_EQ(seen, "/media/stick");
  frame->SetVolumeArrivalHandler({});
  EXPECT_FALSE(frame->HasVolumeArrivalHandler());

  auto* display = new wxFrame(nullptr, wxID_ANY, "display");
  frame->AddDisplayFrame(display);
  frame->AddDisplayFrame(display);
  frame->RemoveDisplayFrame(display);
  EXPECT_TRUE(frame->DisplayFrames().empty());
  display->Destroy();

  frame->SetMenuBar(CMainFrameBase::CreateMainMenuBar());
  frame->TranslateMenu();
  wxMenuBar* bar = frame->GetMenuBar();
  EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), g_TextTable.GetText(590));
  EXPECT_EQ(bar->GetMenuLabel(2).utf8_string(), g_TextTable.GetText(593));
  EXPECT_EQ(bar->FindItem(WxId(ID_READ_CARD))->GetItemLabel().utf8_string(), g_TextTable.GetText(605));
  EXPECT_EQ(bar->GetMenu(0)->FindItemByPosition(7)->GetItemLabel().utf8_string(), g_TextTable.GetText(597));
  EXPECT_EQ(bar->FindItem(WxId(ID_APP_ABOUT))->GetItemLabel().utf8_string(), g_TextTable.GetText(609));
}

// A short message under a window manager: the box is wide enough for its
// whole caption on its frame (openbox cuts a longer one in the middle, as
// "Kestru…nloader").
TEST_F(MainFrameTest, AShortMessageBoxShowsItsWholeCaption) {
  using namespace std::chrono_literals;
  const ScopedWindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "no openbox on this machine";
  frame->realBoxes = true;
  const std::string caption = "Kestrum downloader";
  wxRect box;
  wxTimer look;
  int looks = 0;
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const auto found = platform::process::RunProgram(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"}, 5s);
    const std::string id = found.output.substr(0, found.output.find('\n'));
    if (id.empty()) {
      // Never found: the box is ended all the same, and the test fails below.
      if (++looks > 50) {
        look.Stop();
        frame->EndModalWindows();
      }
      return;
    }
    Pump(300);  // the box has taken its width
    const auto geometry =
        platform::process::RunProgram({"xdotool", "getwindowgeometry", "--shell", id}, 5s).output;
    const auto value = [&](const std::string& key) {
      const auto at = geometry.find(key + "=");
      return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    box = wxRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    // The frame's title bar is above the window itself.
    SaveScreenRect(wxRect(box.x - 10, std::max(0, box.y - 40), box.width + 20, box.height + 50),
                   ScreenshotPath("message_box_caption"));
    look.Stop();
    frame->EndModalWindows();
  });
  look.Start(200);
  frame->ShowMessage("File sent successfully", MessageButtons::Ok, MessageIcon::Information, true, caption);
  look.Stop();
  ASSERT_GT(box.width, 0) << "the box was not found";
  wxScreenDC dc;
  wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  bold.MakeBold();
  dc.SetFont(bold);
  // The caption, the frame's icon and its three buttons.
  EXPECT_GE(box.width, dc.GetTextExtent(caption).x + 80) << "the caption is cut";
}

}  // namespace

namespace {

// The frame's own message boxes, as the program shows them.
class BoxFrame : public CMainFrameBase {
 public:
  BoxFrame() : CMainFrameBase(nullptr, "Kestrum", wxPoint(20, 20), wxSize(600, 300)) {}

 protected:
  bool IsCardDownloadRunning() const override { return false; }
  bool IsVuDownloadRunning() const override { return false; }
};

// The modal dialog on screen now, or null.
wxDialog* ModalDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
  }
  return nullptr;
}

// The size of the icon a window shows, 0 when it shows none.
int IconSize(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child); bitmap != nullptr && bitmap->IsShown()) {
      if (bitmap->GetBitmap().IsOk()) return bitmap->GetBitmap().GetWidth();
    }
    if (const int inner = IconSize(child); inner > 0) return inner;
  }
  return 0;
}

}  // namespace

// Each message box shows the icon of its kind, and a long text (the
// no-service box's) in lines that keep it narrower than the screen.
TEST(MainFrameBoxTest, EachBoxShowsTheIconOfItsKind) {
  KESTRUM_REQUIRE_DISPLAY();
  auto* frame = new BoxFrame;
  frame->Show();
  Pump(200);
  struct Case {
    MessageIcon icon;
    const char* name;
  };
  for (const Case c : {Case{MessageIcon::Warning, "warning"}, Case{MessageIcon::Information, "information"},
                       Case{MessageIcon::Error, "error"}, Case{MessageIcon::Question, "question"}}) {
    SCOPED_TRACE(c.name);
    int icon = -1;
    int width = 0;
    int ticks = 0;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      ++ticks;
      wxDialog* box = ModalDialog();
      if (box == nullptr) {
        // GTK's own box is none of the toolkit's dialogs: it is closed as
        // the user closes it.
        if (ticks > 30) wxUIActionSimulator().Char(WXK_ESCAPE);
        return;
      }
      if (ticks < 5) return;  // drawn by now
      icon = IconSize(box);
      width = box->GetSize().GetWidth();
      SaveScreenRect(box->GetScreenRect(), ScreenshotPath(std::string("message_box_") + c.name));
      box->EndModal(wxID_OK);
    });
    look.Start(100);
    frame->ShowMessage(g_TextTable.GetText(38) + "\n\n" + g_TextTable.GetText(320), MessageButtons::Ok,
                       c.icon, true, "Kestrum");
    look.Stop();
    EXPECT_GE(icon, 32) << "no icon in the box";
    EXPECT_LT(width, 900);
  }
  frame->Destroy();
  Pump(50);
}

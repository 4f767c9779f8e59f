#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "core/globals.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"
#include "shell/menu_texts.h"
#include "shell/ui/main_frame_base.h"
#include "shell/ui/multi_top_app.h"
#include "shell/ui/splash_dlg.h"
#include "support/temp_folder.h"
#include "support/ui/wx_test_env.h"
#include "tests/shell/ui/trayer.h"

using namespace kestrum::testing;

namespace {

using Tray = Trayer;

// The frame with the tray menu's commands recorded.
class TrayFrame : public CMainFrameBase {
 public:
  TrayFrame() : CMainFrameBase(nullptr, "Kestrum", wxPoint(40, 60), wxSize(640, 240)) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(CommandId(e.GetId())); });
    Bind(EVT_TASKBAR_CREATED, [this](CRegisteredMessageEvent&) { ++trayCreated; });
    Bind(EVT_TRAY_GONE, [this](wxCommandEvent&) { ++trayGone; });
  }
  std::vector<int> commands;
  int trayCreated = 0;
  int trayGone = 0;
};

std::vector<std::string> Labels(wxMenu* menu) {
  std::vector<std::string> labels;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
  }
  return labels;
}

TEST(NotificationArea, WithoutATrayNothingHidesThere) {
  KESTRUM_REQUIRE_DISPLAY();
  ASSERT_FALSE(wxTaskBarIcon::IsAvailable()) << "this test's own display has no tray";
  auto* frame = new TrayFrame;
  EXPECT_FALSE(frame->Tray().IsEnabled());
  EXPECT_FALSE(frame->CanHideToTray());
  EXPECT_TRUE(frame->Tray().RemoveTrayIcon());  // no icon: removing reports success
  frame->Destroy();
  Pump(50);
}

// The texts of a window's static texts, joined by "|" (a wrapped text's
// line breaks as blanks).
std::string TextsOf(const wxWindow* window) {
  std::string out;
  if (auto* text = dynamic_cast<const wxStaticText*>(window)) {
    std::string label = text->GetLabel().utf8_string();
    std::replace(label.begin(), label.end(), '\n', ' ');
    out += label + "|";
  }
  for (const wxWindow* child : window->GetChildren()) out += TextsOf(child);
  return out;
}

// The texts of each shown window other than except that has any.
std::vector<std::string> ShownTextsBesides(const wxWindow* except) {
  std::vector<std::string> shown;
  for (const wxWindow* window : wxTopLevelWindows) {
    if (window == except || !window->IsShown()) continue;
    if (std::string texts = TextsOf(window); !texts.empty()) shown.push_back(texts);
  }
  return shown;
}

wxWindow* ShownWindowWith(const std::string& text, const wxWindow* except) {
  for (wxWindow* window : wxTopLevelWindows) {
    if (window != except && window->IsShown() && TextsOf(window).find(text) != std::string::npos)
      return window;
  }
  return nullptr;
}

// Without a notification service on the session bus (a desktop of openbox
// and a tray alone), a balloon still reaches the user: in a small window of
// the program's own, with its title and text, gone after its time, and the
// next balloon in its place.
TEST(NotificationArea, WithoutANotificationServiceTheBalloonShowsInAWindowOfItsOwn) {
  KESTRUM_REQUIRE_DISPLAY();
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrum-test-bus");
  Tray tray;
  ASSERT_TRUE(tray.Start());
  auto* frame = new TrayFrame;
  g_MessageCaption = "Kestrum";
  frame->m_bInTray = true;
  frame->ShowTrayBalloon("Card file stored: anna.esm", BalloonKind::Information);
  ASSERT_TRUE(
      PumpUntil([&] { return ShownWindowWith("Card file stored: anna.esm", frame) != nullptr; }, 5000))
      << "no balloon on the screen";
  const auto texts = ShownTextsBesides(frame);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Kestrum|"), std::string::npos) << texts[0];
  wxWindow* balloon = ShownWindowWith("Card file stored: anna.esm", frame);
  const wxRect work = wxDisplay(0u).GetClientArea();
  EXPECT_TRUE(work.Contains(balloon->GetScreenRect())) << "the balloon is on the screen";
  Pump(300);
  EXPECT_TRUE(SaveScreenRect(wxRect(wxPoint(0, 0), wxGetDisplaySize()), ScreenshotPath("tray_balloon_own")));

  EXPECT_TRUE(frame->Tray().ShowBalloon("Import unsuccessful", "Kestrum", BalloonIcon::Error, 1));
  EXPECT_TRUE(PumpUntil([&] { return ShownWindowWith("Import unsuccessful", frame) != nullptr; }, 5000));
  EXPECT_EQ(ShownWindowWith("Card file stored", frame), nullptr) << "the next balloon takes its place";
  EXPECT_TRUE(PumpUntil([&] { return ShownTextsBesides(frame).empty(); }, 8000)) << "the balloon stays";
  frame->Destroy();
  Pump(50);
}

TEST(NotificationArea, IconMenuAndLeftClickWithATray) {
  KESTRUM_REQUIRE_DISPLAY();
  Tray tray;
  ASSERT_TRUE(tray.Start()) << "trayer did not come up";
  auto* frame = new TrayFrame;
  CSystemTray& icon = frame->Tray();
  ASSERT_TRUE(icon.IsEnabled());
  EXPECT_TRUE(icon.IsIconInstalled());
  EXPECT_TRUE(frame->CanHideToTray());
  static_cast<CMultiTopApp*>(wxTheApp)->SetMainWindow(frame);

  auto text = [](int n) { return g_TextTable.GetText(n); };
  {
    std::unique_ptr<wxMenu> hidden(icon.BuildMenu());  // window not shown: "Show"
    EXPECT_EQ(Labels(hidden.get()), (std::vector<std::string>{text(kTrayShowText), text(kTrayOptionsText),
                                                              text(kTrayAboutText), text(kTrayQuitText)}));
  }
  frame->Show();
  Pump(200);
  std::unique_ptr<wxMenu> shown(icon.BuildMenu());
  EXPECT_EQ(Labels(shown.get()).front(), text(kTrayHideText));
  frame->Iconize(true);
  Pump(200);
  if (frame->IsIconized()) {
    std::unique_ptr<wxMenu> minimised(icon.BuildMenu());
    EXPECT_EQ(Labels(minimised.get()).front(), text(kTrayShowText));
  }
  frame->Iconize(false);
  Pump(100);

  // A left click on the icon, given as the user gives it, runs the first
  // item's command on the main window: each click once, and a double click
  // (which the tray reports as two clicks) once too.
  EXPECT_EQ(CommandId(icon.DefaultCommand()), ID_TRAY_SHOW_HIDE);
  wxRect place;
  ASSERT_TRUE(PumpUntil([&] { return !(place = TrayIconRect(OwnWindowClass())).IsEmpty(); }, 10000))
      << "the icon is not in the tray";
  const wxRect trayArea = wxRect(place.x - 200, 0, place.width + 400, place.GetBottom() + 40)
                              .Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
  EXPECT_TRUE(SaveScreenRect(trayArea, ScreenshotPath("tray_icon")));
  const wxPoint centre = place.GetPosition() + place.GetSize() / 2;
  for (std::size_t clicks = 1; clicks <= 2; ++clicks) {
    platform::process::RunProgram({"xdotool", "mousemove", "--sync", "0", "0"});
    platform::process::RunProgram(
        {"xdotool", "mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click", "1"});
    EXPECT_TRUE(PumpUntil([&] { return frame->commands.size() >= clicks; }, 5000)) << "click " << clicks;
    Pump(1000);  // no more than one command for it, and past a double click's time
    EXPECT_EQ(frame->commands, std::vector<int>(clicks, ID_TRAY_SHOW_HIDE)) << "click " << clicks;
  }
  platform::process::RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(PumpUntil([&] { return frame->commands.size() >= 3; }, 5000)) << "double click";
  Pump(1000);
  EXPECT_EQ(frame->commands, std::vector<int>(3, ID_TRAY_SHOW_HIDE)) << "a double click runs it once";
  frame->commands.clear();
  // A menu choice reaches the frame's handlers the same way.
  wxCommandEvent quit(wxEVT_MENU, WxId(ID_TRAY_EXIT));
  icon.ProcessEvent(quit);
  EXPECT_EQ(frame->commands, (std::vector<int>{ID_TRAY_EXIT}));

  // The menu as a right click opens it, over the tray, on the screenshot.
  frame->CallAfter([frame, &shown] {
    wxTimer* closer = new wxTimer;
    closer->Bind(wxEVT_TIMER, [closer](wxTimerEvent&) {
      SaveScreenRect(wxRect(), ScreenshotPath("tray_menu"));
      wxUIActionSimulator().Char(WXK_ESCAPE);
      closer->Stop();
    });
    closer->StartOnce(600);
    frame->PopupMenu(shown.get(), wxPoint(400, 20));
    delete closer;
  });
  Pump(2000);

  EXPECT_TRUE(icon.RemoveTrayIcon());
  EXPECT_TRUE(icon.IsRemoved());
  EXPECT_TRUE(icon.RemoveTrayIcon());  // a second removal deletes nothing more
  frame->Destroy();
  Pump(50);
}

TEST(NotificationArea, TheProgramSurvivesItsTrayRestartingWithTheIconInIt) {
  KESTRUM_REQUIRE_DISPLAY();
  Tray tray;
  ASSERT_TRUE(tray.Start());
  auto* frame = new TrayFrame;
  ASSERT_TRUE(frame->Tray().IsEnabled());
  // The tray goes while our icon is embedded in it, killed or stopped, again
  // and again: the X errors that follow (now and then) must not end the
  // program, the frame is told each time and hides nothing there until the
  // next tray, and the icon comes back with each new tray. Now and then the
  // tray takes the icon's window with it: the toolkit's complaints about
  // that window are its own.
  const ToleratingWindowsDestroyedFromOutside outside;
  for (int round = 1; round <= 20; ++round) {
    if (round % 2 == 0) {
      tray.KillTray();
    } else {
      tray.StopTray();
    }
    EXPECT_FALSE(frame->CanHideToTray()) << "round " << round;
    EXPECT_TRUE(PumpUntil([&] { return frame->trayGone == round; }, 3000)) << "round " << round;
    ASSERT_TRUE(tray.Start()) << "round " << round;
    ASSERT_TRUE(PumpUntil([] { return TrayHoldsIconOf(OwnWindowClass()); }, 10000)) << "round " << round;
    EXPECT_TRUE(PumpUntil([&] { return frame->trayCreated == round; }, 3000)) << "round " << round;
    EXPECT_FALSE(frame->Tray().IsHidden()) << "round " << round;
  }
  EXPECT_TRUE(frame->CanHideToTray());
  frame->Destroy();
  Pump(50);
}

TEST(NotificationArea, TipIsCutAt127Characters) {
  KESTRUM_REQUIRE_DISPLAY();
  Tray tray;
  ASSERT_TRUE(tray.Start());
  CSystemTray icon;
  ASSERT_TRUE(icon.Create(nullptr, 0x800A, std::string(200, 't'), LoadProgramIcon(16), IDR_TRAY_MENU, nullptr,
                          "", BalloonIcon::Warning, 20));
  EXPECT_EQ(icon.Tip().size(), 127u);
  std::vector<std::string> balloons;
  icon.SetBalloonSink([&](const std::string& title, const std::string& text, BalloonIcon, int) {
    balloons.push_back(std::to_string(title.size()) + "/" + std::to_string(text.size()));
    return true;
  });
  EXPECT_TRUE(icon.ShowBalloon(std::string(300, 'b'), std::string(80, 'h').c_str(), BalloonIcon::Error, 10));
  EXPECT_EQ(balloons, (std::vector<std::string>{"63/255"}));
}

TEST(SplashWindow, ShowsVersionAndTagLineWithoutTaskbarButton) {
  KESTRUM_REQUIRE_DISPLAY();
  g_VersionText = "Version 5.2.0";
  auto* splash = new CSplashDlg;
  splash->Show();
  Pump(300);
  auto* version = wxWindow::FindWindowById(IDC_SPLASH_VERSION, splash);
  auto* tag = wxWindow::FindWindowById(IDC_SPLASH_TEXT, splash);
  ASSERT_NE(version, nullptr);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(version->GetLabel(), "Version 5.2.0");
  EXPECT_EQ(tag->GetLabel().utf8_string(), g_TextTable.GetText(230));
  EXPECT_EQ(splash->GetBackgroundColour(), *wxWHITE);
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(splash->GetHandle())));
  EXPECT_TRUE(SaveScreenshot(splash, "splash"));
  splash->Destroy();
  Pump(50);
}

TEST(MultiTopApp, DisplayFramesNeverBecomeTheMainWindowForGood) {
  KESTRUM_REQUIRE_DISPLAY();
  auto* app = static_cast<CMultiTopApp*>(wxTheApp);
  auto* main = new wxFrame(nullptr, wxID_ANY, "main");
  auto* display = new wxFrame(nullptr, wxID_ANY, "display");
  app->SetMainWindow(nullptr);
  app->AddTopWindow(main);
  EXPECT_EQ(app->MainWindow(), main);
  EXPECT_EQ(wxTheApp->GetTopWindow(), main);
  app->OnTopWindowDeactivate(main);  // alone: stays
  EXPECT_EQ(app->MainWindow(), main);
  app->AddTopWindow(display);
  app->OnTopWindowDeactivate(main);
  EXPECT_EQ(app->MainWindow(), display);
  // The display window closes: it makes the main frame the main window first.
  app->SetMainWindow(main);
  display->Close(true);
  Pump(50);
  EXPECT_EQ(wxTheApp->GetTopWindow(), main);
  app->RemoveTopWindow(display);
  app->RemoveTopWindow(main);
  main->Destroy();
  app->SetMainWindow(nullptr);
  Pump(50);
}

}  // namespace

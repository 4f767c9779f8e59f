// The real program's windows as the window manager sees them: which window
// a chooser or a box belongs to, and where each window opens.

#include "tests/shell/ui/program_fixture.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The window the window manager keeps window above (WM_TRANSIENT_FOR), as
// xdotool names windows (decimal); "" when it belongs to none.
std::string TransientFor(const std::string& window) {
  const std::string told =
      platform::process::RunProgram({"xprop", "-id", window, "WM_TRANSIENT_FOR"}, 10s).output;
  const auto hash = told.find("# ");
  if (hash == std::string::npos) return {};
  return std::to_string(std::strtoul(told.c_str() + hash + 2, nullptr, 16));
}

// A window of pid that was not among before, once mapped; "" when none comes.
std::string WaitNewWindow(pid_t pid, const std::string& main, const std::vector<std::string>& before,
                          std::chrono::milliseconds limit = 20s) {
  std::string found;
  WaitFor(
      [&] {
        for (const std::string& w : OtherWindows(pid, main))
          if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
        return !found.empty();
      },
      limit);
  return found;
}

// A display window open behind the main window, which the user then works
// in: the folder chooser of Import Entire Folders, chosen in the main
// window's menu, belongs to the main window, not to the display window.
TEST(ProgramWindows, TheFolderChooserBelongsToTheWindowItsCommandCameFrom) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  TempFolder outside;
  k.Set("FILES", "ImportDirectory", outside.Path());
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  const std::string display = OpenInDisplayWindow(k, first, main, card);
  ASSERT_FALSE(display.empty()) << "no display window";

  // File > Import Files > Import Entire Folders, in the main window.
  const std::vector<std::string> before = OtherWindows(first, main);
  ChooseMenuItem(main, "alt+f", {"Up", "Up", "Right", "Return"});
  const std::string chooser = WaitNewWindow(first, main, before);
  ASSERT_FALSE(chooser.empty()) << "no folder chooser";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("windows_folder_chooser_owner")));
  EXPECT_EQ(TransientFor(chooser), main)
      << "the chooser belongs to " << TransientFor(chooser) << "; the display window is " << display;
  Xdotool({"windowactivate", "--sync", chooser});
  Xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).size() == before.size(); }, 10s));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// The middle of a rectangle.
wxPoint Middle(const wxRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Whether b's middle is a's, give or take the window manager's frame.
bool CentredOn(const wxRect& window, const wxRect& owner) {
  const wxPoint a = Middle(window), b = Middle(owner);
  return std::abs(a.x - b.x) <= 30 && std::abs(a.y - b.y) <= 30;
}

wxRect Screen() {
  wxRect screen;
  const std::string root =
      Lines(platform::process::RunProgram({"xdotool", "getdisplaygeometry"}, 10s).output).front();
  std::sscanf(root.c_str(), "%d %d", &screen.width, &screen.height);
  return screen;
}

// The first start, with no place of the user's, opens the main window in
// the middle of the screen, not in its corner.
TEST(ProgramWindows, TheFirstStartCentresTheMainWindowOnTheScreen) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(500ms);
  const wxRect m = Geometry(main), screen = Screen();
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("windows_first_start_centred")));
  EXPECT_TRUE(CentredOn(m, screen)) << "the main window at " << ::testing::PrintToString(m)
                                    << " on a screen of " << ::testing::PrintToString(screen);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// The main window where the user left it, away from the screen's middle:
// the Backup sheet and the Send Files wizard open centred on it.
TEST(ProgramWindows, TheBackupSheetAndTheSendFilesWizardOpenCentredOnTheMainWindow) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  for (const auto& [key, value] : {std::pair{"NAVWND-X", "20"},
                                   {"NAVWND-Y", "20"},
                                   {"NAVWND-W", "900"},
                                   {"NAVWND-H", "640"},
                                   {"NAVWND-State", "0"}})
    k.Set("LAYOUT", key, value);
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(1s);
  const wxRect m = Geometry(main);
  ASSERT_FALSE(CentredOn(m, Screen())) << "the main window is in the screen's middle: nothing is shown";
  // The toolbar's Backup Data and Send Files buttons.
  struct Step {
    const char* name;
    int x;
  };
  for (const Step& step : {Step{"backup", 503}, Step{"send_files", 612}}) {
    SCOPED_TRACE(step.name);
    ClickInWindow(main, step.x, 50);
    const std::string window = WaitNewWindow(first, main, {});
    ASSERT_FALSE(window.empty()) << "no window for " << step.name;
    std::this_thread::sleep_for(1s);
    const wxRect w = Geometry(window);
    EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath(std::string("windows_centred_") + step.name)));
    EXPECT_TRUE(CentredOn(w, m)) << step.name << " at " << ::testing::PrintToString(w)
                                 << ", the main window at " << ::testing::PrintToString(m);
    Xdotool({"windowactivate", "--sync", window});
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).empty(); }, 10s)) << step.name << " stays";
  }
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// Five stored files, each opened in a display window of its own: each
// window opens off the last one, none on another's place, all on the screen.
TEST(ProgramWindows, DisplayWindowsOpenCascadedOnTheScreen) {
  KESTRUM_REQUIRE_DISPLAY();
  WindowManager wm;
  Kestrum k;
  std::string card, vu;
  if (!StoreSamples(k, card, vu)) GTEST_SKIP() << "no samples";
  std::vector<std::string> files = {card, vu};
  for (int i = 0; i < 3; ++i) {
    files.push_back(k.DataRoot() + "/card/driver" + std::to_string(i) + ".esm");
    fs::copy_file(card, files.back());
  }
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::vector<wxRect> placed;
  for (const std::string& file : files) {
    const std::string window = OpenInDisplayWindow(k, first, main, file);
    ASSERT_FALSE(window.empty()) << "no display window for " << file;
    placed.push_back(Geometry(window));
  }
  EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath("windows_display_cascaded")));
  const wxRect screen = Screen();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(screen.Contains(placed[i])) << i << " at " << ::testing::PrintToString(placed[i]);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_NE(placed[i].GetPosition(), placed[j].GetPosition()) << i << " opened on " << j << "'s place";
  }
  for (std::size_t i = 1; i < placed.size(); ++i) {
    // Down and to the right of the one before, unless it started again at the corner.
    if (placed[i].x > placed[i - 1].x) {
      EXPECT_GT(placed[i].y, placed[i - 1].y) << i;
    }
  }
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

}  // namespace

// The import commands of the real program, as a user runs them from the
// File menu: the desktop's own choosers, the progress window and the boxes
// that say what came in, answered from the keyboard.

#include "tests/shell/ui/program_fixture.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProgressTitle = "^Kestrum file transfer$";

// A window of pid with that title, visible, other than except (the main
// window, whose title a message box shares); "" when none comes.
std::string WaitTitled(pid_t pid, const char* title, const std::string& except = {},
                       std::chrono::milliseconds limit = 30s) {
  std::string found;
  WaitFor(
      [&] {
        for (const std::string& w : VisibleWindows(pid, title))
          if (w != except) found = w;
        return !found.empty();
      },
      limit);
  return found;
}

bool Gone(pid_t pid, const std::string& window, std::chrono::milliseconds limit = 10s) {
  return WaitFor(
      [&] {
        const std::vector<std::string> now = VisibleWindows(pid);
        return std::find(now.begin(), now.end(), window) == now.end();
      },
      limit);
}

// The desktop's chooser of pid, once mapped; "" when none comes.
std::string WaitChooser(pid_t pid, const std::string& main) {
  std::vector<std::string> others;
  WaitFor([&] { return !(others = OtherWindows(pid, main)).empty(); }, 20s);
  return others.empty() ? std::string() : others.back();
}

// Keys pressed in the chooser until it takes them and goes: it reads its
// folder after it shows, and a choice made before that is of nothing.
bool AnswerChooser(pid_t pid, const std::string& chooser, const std::vector<std::string>& keys,
                   const std::string& screenshot) {
  for (int tries = 0; tries < 5; ++tries) {
    Xdotool({"windowactivate", "--sync", chooser});
    if (!keys.empty()) {
      std::vector<std::string> args = {"key"};
      args.insert(args.end(), keys.begin(), keys.end());
      Xdotool(args);
    }
    if (tries == 0) {
      EXPECT_TRUE(SaveScreenRect({}, ScreenshotPath(screenshot)));
    }
    Xdotool({"key", "Return"});
    if (Gone(pid, chooser, 3s)) return true;
  }
  return false;
}

// Bytes that neither a card nor a vehicle unit would be read from.
storetest::Bytes Noise(std::size_t size) {
  storetest::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7919 + 13) % 251);
  return bytes;
}

// Select Files To Import over a new card, a vehicle-unit download the store
// holds already, an empty file and one of random bytes: the two that
// nothing can show are named in a box, and the finished window counts the
// files stored, the one held already and none left out, each apart.
TEST(ProgramImport, SelectedFilesAreCountedByOutcomeAndThoseNothingCanShowAreNamed) {
  KESTRUM_REQUIRE_DISPLAY();
  ScopedWindowManager wm;
  Kestrum k;
  TempFolder outside;
  const storetest::Bytes held = storetest::VuFile({.registration = "HELD-1"});
  fs::create_directories(k.DataRoot() + "/VU");
  storetest::WriteBytes(k.DataRoot() + "/VU/held.ddd", held);
  storetest::WriteBytes(outside / "held.ddd", held);
  storetest::WriteBytes(outside / "new.esm", storetest::CardFile({.surname = "NEWDRIVER"}));
  storetest::WriteBytes(outside / "empty.ddd", {});
  storetest::WriteBytes(outside / "random.ddd", Noise(4096));
  k.Set("FILES", "ImportDirectory", outside.Path());

  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  // File > Import Files > Select Files To Import (Up from the menu's top:
  // Exit, then the Import Files submenu, whose second item it is).
  ChooseMenuItem(main, "alt+f", {"Up", "Up", "Right", "Down", "Return"});
  const std::string chooser = WaitChooser(first, main);
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  // It opens on the import folder: every file of it chosen, then Import.
  ASSERT_TRUE(AnswerChooser(first, chooser, {"ctrl+a"}, "program_import_files_chosen"))
      << "the chooser stays";

  const std::string box = WaitTitled(first, kMainTitle, main);
  ASSERT_FALSE(box.empty()) << "no box names the files nothing can show; stderr:\n" << k.Stderr(first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_import_files_unshowable")));
  EXPECT_EQ(MessageBoxText(box),
            "These files are no tachograph downloads (or are empty). They were stored with the other files, "
            "but they cannot be shown:\n" +
                (outside / "empty.ddd") + "\n" + (outside / "random.ddd"));
  PressReturnIn(box);
  ASSERT_TRUE(Gone(first, box));

  const std::string progress = WaitTitled(first, kProgressTitle);
  ASSERT_FALSE(progress.empty()) << "no finished progress window";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(progress), ScreenshotPath("program_import_files_summary")));
  EXPECT_EQ(MessageBoxText(progress),
            "Importing files: done: 3 stored, 1 already in the store, 0 not imported (4 total)");
  PressReturnIn(progress);  // OK
  EXPECT_TRUE(Gone(first, progress));
  // The status bar keeps the summary.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(main), ScreenshotPath("program_import_files_status_bar")));

  EXPECT_EQ(FilesIn(k.DataRoot() + "/card"), (std::set<std::string>{"empty.ddd", "new.esm", "random.ddd"}));
  EXPECT_EQ(FilesIn(k.DataRoot() + "/VU"), std::set<std::string>{"held.ddd"});
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// Import Entire Folders over 2000 files, cancelled part-way: a box counts
// the files stored and those not, and the count is what the store holds.
TEST(ProgramImport, ACancelledFolderImportSaysHowManyWereStoredAndHowManyWereNot) {
  KESTRUM_REQUIRE_DISPLAY();
  constexpr unsigned kFiles = 2000;
  ScopedWindowManager wm;
  Kestrum k;
  TempFolder outside;
  for (unsigned i = 0; i < kFiles; ++i)
    storetest::WriteBytes(outside / ("C_DRIVER" + std::to_string(10000 + i) + ".esm"),
                          storetest::CardFile({.surname = "DRIVER" + std::to_string(i)}));
  k.Set("FILES", "ImportDirectory", outside.Path());

  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  // File > Import Files > Import Entire Folders: the folder chooser opens
  // on the folder used last, which is taken as it stands.
  ChooseMenuItem(main, "alt+f", {"Up", "Up", "Right", "Return"});
  const std::string chooser = WaitChooser(first, main);
  ASSERT_FALSE(chooser.empty()) << "no folder chooser";
  ASSERT_TRUE(AnswerChooser(first, chooser, {}, "program_import_folder_chosen")) << "the chooser stays";

  const std::string progress = WaitTitled(first, kProgressTitle);
  ASSERT_FALSE(progress.empty()) << "no progress window; stderr:\n" << k.Stderr(first);
  const std::string card = k.DataRoot() + "/card";
  ASSERT_TRUE(WaitFor([&] { return FilesIn(card).size() >= 100; }, 60s)) << k.Stderr(first);
  // Cancel, from the keyboard.
  Xdotool({"windowactivate", "--sync", progress});
  Xdotool({"key", "Escape"});

  const std::string box = WaitTitled(first, kMainTitle, main, 60s);
  ASSERT_FALSE(box.empty()) << "no box says what the import did; " << FilesIn(card).size()
                            << " files stored by now; stderr:\n"
                            << k.Stderr(first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_import_folder_cancelled")));
  const std::string text = MessageBoxText(box);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(text, m,
                       std::regex("Importing files: stopped: ([0-9]+) stored, 0 already in the store, "
                                  "([0-9]+) not imported \\(2000 total\\)")))
      << text;
  const std::size_t stored = FilesIn(card).size();
  EXPECT_EQ(std::stoul(m[1]), stored);
  EXPECT_EQ(std::stoul(m[2]), kFiles - stored);
  EXPECT_LT(stored, kFiles) << "the cancel came part-way";
  PressReturnIn(box);
  EXPECT_TRUE(Gone(first, box));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

}  // namespace

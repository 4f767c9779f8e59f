// The real Kestrum program at the edges of a desktop session: started where
// there is no display (from ssh, a text console), asked only for its usage;
// ended by the session's signals (logout, shutdown, kill, Ctrl+C) while it
// lives in the tray and while a backup runs; installed, at every start.

#include <sys/mount.h>

#include "platform/desktop_entry.h"
#include "tests/shell/ui/program_fixture.h"

using namespace kestrum::testing;

namespace {

// A display name no X server answers on here.
std::string DeadDisplay() {
  for (int n = 4711;; ++n) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
  }
}

// No display: a plain start says so in one line and ends with the status
// its manual page names (3), without the toolkit's complaints or a crash
// (the toolkit's failure once went to a message box, which aborted the
// program with SIGTRAP); a display that does not answer is told the same
// way. Nothing is started: no data folder is made.
TEST(ProgramSession, WithNoDisplayAStartSaysSoInOneLineAndEnds) {
  KESTRUM_REQUIRE_DISPLAY();
  const std::string dead = DeadDisplay();
  const std::string none =
      "Kestrum: no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set. Start Kestrum in a "
      "graphical session.";
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* display;  // nullptr: none
    std::string line;
  } cases[] = {
      {"a plain start", {}, nullptr, none},
      {"a start to the tray, as at login", {"-TRAY"}, nullptr, none},
      {"a display that does not answer",
       {},
       dead.c_str(),
       "Kestrum: no display could be opened: DISPLAY=" + dead + " does not answer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Kestrum k;
    k.SetEnv("WAYLAND_DISPLAY", nullptr);
    k.SetEnv("DISPLAY", c.display);
    const pid_t start = k.Start(c.args, c.display != nullptr);
    EXPECT_EQ(k.WaitExit(start), 3) << k.Stderr(start);
    const std::vector<std::string> lines = Lines(k.Stderr(start));
    ASSERT_EQ(lines.size(), 1u) << k.Stderr(start);
    EXPECT_EQ(lines.front(), c.line);
    EXPECT_FALSE(fs::exists(k.DataRoot() + "/temp")) << "the program was started";
    EXPECT_FALSE(k.InstanceHeld());
  }
}

// --help and --version print and end with status 0, display or none, with
// nothing started: no running mark, no data folder, nothing on stderr.
TEST(ProgramSession, HelpAndVersionPrintAndEndWithoutStartingTheProgram) {
  KESTRUM_REQUIRE_DISPLAY();
  TempFolder base;
  const struct {
    const char* arg;
    std::string begins;
  } cases[] = {{"--help", "Usage: Kestrum [-TRAY] [-RESTART] [file...]\n"},
               {"-h", "Usage: Kestrum "},
               {"--version", "Kestrum 5."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const std::string err = base / "stderr";
    const auto run = platform::process::RunProgram(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + base / "run",
         "KESTRUM_DATA_ROOT=" + base / "data", "sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", KESTRUM_PROGRAM,
         c.arg, err},
        30s);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << run.output;
    std::ifstream in(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
    EXPECT_FALSE(fs::exists(base / "data")) << "the program was started";
    EXPECT_FALSE(fs::exists(base / "run"));
  }
}

// Started at login into the tray, where the close box only hides the
// window: logout's SIGHUP, shutdown's SIGTERM and Ctrl+C's SIGINT each end
// the program as File > Exit does, within 5 s, with status 0, the window's
// layout saved and the running mark gone.
TEST(ProgramSession, TheSessionsSignalsEndTheProgramFromTheTrayAsExitDoes) {
  KESTRUM_REQUIRE_DISPLAY();
  Trayer tray;
  ASSERT_TRUE(tray.Start());
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    Kestrum k;
    k.Set("GENERAL", "StartWithWin", "1");
    const std::string ini = k.DataRoot() + "/Kestrum.ini";
    const pid_t first = k.Start({"-TRAY"});
    ASSERT_TRUE(WaitFor([] { return TrayHoldsIconOf("Kestrum"); })) << k.Stderr(first);
    // The start is through once it has given the file types to the
    // program: that comes after the program takes the session's requests.
    const std::string mimeApps = k.Home() + "/.config/mimeapps.list";
    ASSERT_TRUE(WaitFor([&] {
      return !platform::ini::ReadString("Default Applications", "application/x-kestrum-tgd", "", mimeApps)
                  .empty();
    })) << k.Stderr(first);
    ASSERT_TRUE(VisibleWindows(first, kMainTitle).empty()) << "not in the tray";
    ASSERT_EQ(platform::ini::ReadInt("LAYOUT", "NAVWND-W", -1, ini), -1);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(first, signal), 0);
    EXPECT_EQ(k.WaitExit(first, 10s), 0) << k.Stderr(first);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    EXPECT_GT(platform::ini::ReadInt("LAYOUT", "NAVWND-W", -1, ini), 0) << "the layout was not saved";
    EXPECT_FALSE(k.InstanceHeld());
    EXPECT_FALSE(TrayHoldsIconOf("Kestrum"));
  }
}

// A backup to a folder that cannot hold the store (a small file system of
// its own) stops at "Failed to back up a file", asking Retry, Skip or
// Cancel. Shutdown's SIGTERM then: the question goes, the backup stops and
// its folder is marked incomplete, holding no half-written file, the
// layout is saved and the program ends within 5 s.
TEST(ProgramSession, ASigtermDuringABackupToAFolderEndsItWholeOrMarkedIncomplete) {
  KESTRUM_REQUIRE_DISPLAY();
  if (!PrivateMounts()) GTEST_SKIP() << "no mount namespace of its own (needs root)";
  Kestrum k;
  const std::string target = k.Base() + "/backups";
  fs::create_directories(target);
  if (::mount("kestrum-backup", target.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string point;
    ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
  } unmount{target};
  const std::string card = k.DataRoot() + "/card";
  fs::create_directories(card);
  // Twice what the backup's folder holds.
  std::size_t files = 0;
  for (std::uintmax_t total = 0; total < 1024 * 1024; ++files) {
    const storetest::Bytes bytes =
        storetest::CardFile({.surname = "DRIVER" + std::to_string(files), .size = 200 * 1024});
    storetest::WriteBytes(card + "/C_DRIVER" + std::to_string(100 + files) + ".esm", bytes);
    total += bytes.size();
  }
  k.Set("FILES", "BackupDirectory", target);
  const std::string ini = k.DataRoot() + "/Kestrum.ini";
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty()) << k.Stderr(first);
  std::this_thread::sleep_for(1s);

  // Backup Data on the toolbar, the sheet's Finish (to a folder), then the
  // chooser's Open.
  const wxRect m = Geometry(main);
  Xdotool({"mousemove", "--sync", std::to_string(m.x + 503), std::to_string(m.y + 50), "click", "1"});
  std::vector<std::string> others;
  ASSERT_TRUE(WaitFor([&] { return !(others = OtherWindows(first, main)).empty(); }, 10s)) << "no sheet";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect(Geometry(others.back()), ScreenshotPath("session_backup_sheet")));
  const std::string sheet = others.back();
  PressReturnIn(sheet);
  std::string chooser;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& w : OtherWindows(first, main))
          if (w != sheet) chooser = w;
        return !chooser.empty();
      },
      10s))
      << "no folder chooser";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect(Geometry(chooser), ScreenshotPath("session_backup_chooser")));
  // It opens at the folder of the last backup: Open takes it.
  PressReturnIn(chooser);

  // The question of the file that does not fit.
  std::string box;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& w : VisibleWindows(first, kMainTitle))
          if (w != main) box = w;
        return !box.empty();
      },
      60s))
      << "no question came: " << k.Stderr(first);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("session_backup_full")));
  EXPECT_EQ(
      MessageBoxText(box).rfind("Failed to back up a file (No space left on device):\n" + target + "/", 0),
      0u)
      << MessageBoxText(box);

  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(k.WaitExit(first, 10s), 0) << k.Stderr(first);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
  const std::string errors = k.Stderr(first);
  EXPECT_EQ(errors.find("has not ended"), std::string::npos) << errors;

  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(target)) backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_NE(backups.front().filename().string().find(" (incomplete)"), std::string::npos)
      << backups.front() << " is not marked incomplete";
  std::size_t copied = 0;
  for (const auto& entry : fs::recursive_directory_iterator(backups.front())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_FALSE(IsStoreTempFileName(entry.path().filename().string())) << "half-written: " << entry.path();
    if (entry.path().parent_path().filename() == "Card") ++copied;
  }
  EXPECT_LT(copied, files);
  EXPECT_EQ(FilesIn(card).size(), files) << "the store is untouched";
  EXPECT_GT(platform::ini::ReadInt("LAYOUT", "NAVWND-W", -1, ini), 0) << "the layout was not saved";
}

// The program installed into a throw-away root, where the desktop looks
// for it: its starts write nothing in the user's MIME or icon folders (the
// install's MIME package and icons serve), and an earlier version's login
// entry, which had no TryExec, names the installed program in TryExec too,
// so that after the package is removed the session starts nothing.
TEST(ProgramSession, RunInstalledItWritesNoMimePackagesOrIconsAndItsLoginEntryHasTryExec) {
  KESTRUM_REQUIRE_DISPLAY();
  if (::access("/usr/bin/xdg-mime", X_OK) != 0) GTEST_SKIP() << "no xdg-mime";
  TempFolder stage;
  {
    ScopedEnv destdir("DESTDIR", stage.Path());
    const auto install =
        platform::process::RunProgram({"cmake", "--install", KESTRUM_BINARY_DIR, "--prefix", "/usr"}, 300s);
    ASSERT_TRUE(install.Succeeded()) << install.output;
  }
  const fs::path usr = fs::path(stage.Path()) / "usr";
  Kestrum k;
  k.SetEnv("XDG_CURRENT_DESKTOP", "");
  k.UseProgram((usr / "bin/Kestrum").string());
  k.SetEnv("XDG_DATA_DIRS", (usr / "share").c_str());
  const std::string login = k.Home() + "/.config/autostart/kestrum.desktop";
  fs::create_directories(fs::path(login).parent_path());
  std::ofstream(login) << "[Desktop Entry]\nType=Application\nName=Kestrum\nExec=Kestrum -TRAY\n";
  const std::string mimeApps = k.Home() + "/.config/mimeapps.list";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    fs::remove(mimeApps);
    const pid_t first = k.Start({});
    ASSERT_FALSE(k.WaitStarted(first).empty()) << k.Stderr(first);
    // The file types are through once the last is given to the install's entry.
    EXPECT_TRUE(WaitFor([&] {
      return platform::ini::ReadString("Default Applications", "application/x-kestrum-tgd", "", mimeApps)
                 .rfind("kestrum.desktop", 0) == 0;
    })) << k.Stderr(first);
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
    for (const char* folder : {"/.local/share/mime", "/.local/share/icons", "/.local/share/applications"})
      EXPECT_FALSE(fs::exists(k.Home() + folder)) << folder << " was written";
    const std::string entry = platform::desktop_entry::ReadEntryFile(login);
    EXPECT_EQ(platform::desktop_entry::ExecProgram(entry), "Kestrum") << entry;
    EXPECT_EQ(platform::desktop_entry::Value(entry, "TryExec"), "Kestrum") << entry;
  }
}

}  // namespace

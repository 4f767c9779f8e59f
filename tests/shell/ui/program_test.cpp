// The real Kestrum program as its users start it: the splash and the main
// window, a second start, -STOP, -TRAY, -RESTART, a relative file handed to
// the running instance, and a running instance that does not answer. Each
// test gives the program a runtime folder, a data root and a home of its own
// on this test program's display.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <winscard.h>

#include "platform/process.h"
#include "platform/single_instance.h"
#include "support/sample_records.h"
#include "support/temp_folder.h"
#include "support/vu_file_builder.h"
#include "support/ui/wx_test_env.h"
#include "tests/shell/ui/trayer.h"
#include "tests/store/store_fixture.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kMainTitle = "^Kestrum downloader$";
constexpr const char* kReaderBoxTitle = "^Kestrum$";

// Whether this machine's smart-card service answers.
bool CardServiceRuns() {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
  SCardReleaseContext(context);
  return true;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The visible windows of a process, optionally only those with a title.
std::vector<std::string> VisibleWindows(pid_t pid, const char* title = nullptr) {
  // --all: every condition must hold (xdotool takes any one by default).
  std::vector<std::string> args = {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid)};
  if (title != nullptr) args.insert(args.end(), {"--name", title});
  return Lines(platform::process::RunProgram(args, 10s).output);
}

wxRect Geometry(const std::string& window) {
  const auto out = platform::process::RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, 10s).output;
  wxRect r;
  for (const std::string& line : Lines(out)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const int v = std::atoi(line.c_str() + eq + 1);
    const std::string key = line.substr(0, eq);
    if (key == "X") r.x = v;
    if (key == "Y") r.y = v;
    if (key == "WIDTH") r.width = v;
    if (key == "HEIGHT") r.height = v;
  }
  return r;
}

// Return in a window, as the user presses it there: the window gets the
// keyboard first (with no window manager nobody else gives it the focus).
void PressReturnIn(const std::string& window) {
  platform::process::RunProgram({"xdotool", "mousemove", "--window", window, "20", "20"}, 10s);
  platform::process::RunProgram({"xdotool", "windowfocus", "--sync", window}, 10s);
  platform::process::RunProgram({"xdotool", "key", "Return"}, 10s);
}

// One user's Kestrum: its folders, and the processes started from them.
class Kestrum {
 public:
  Kestrum() {
    ::mkdir((m_base / "run").c_str(), 0700);
    fs::create_directories(m_base / "home");
  }
  ~Kestrum() {
    for (pid_t pid : m_pids) {
      if (pid > 0 && ::kill(pid, 0) == 0) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }

  // Starts the program with args in folder cwd (the base folder when empty);
  // its stderr goes to a file of its own.
  pid_t Start(const std::vector<std::string>& args, bool withDisplay = true, const std::string& cwd = {}) {
    if (std::find(args.begin(), args.end(), "-STOP") == args.end() &&
        std::find(args.begin(), args.end(), "/STOP") == args.end()) {
      WatchAbsentReader();
    }
    const std::string log = m_base / ("stderr" + std::to_string(m_pids.size()));
    std::vector<std::string> argv = {KESTRUM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string run = m_base / "run", data = m_base / "data", home = m_base / "home";
    const std::string dir = cwd.empty() ? m_base.Path() : cwd;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
      ::setenv("KESTRUM_DATA_ROOT", data.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      if (!withDisplay) ::unsetenv("DISPLAY");
      const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    m_pids.push_back(pid);
    m_logs[pid] = log;
    return pid;
  }

  // Waits for the process to end; its exit code, or -1 when it did not end.
  int WaitExit(pid_t pid, std::chrono::milliseconds limit = 30s) {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    std::erase(m_pids, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Run(const std::vector<std::string>& args, bool withDisplay = true, const std::string& cwd = {}) {
    return WaitExit(Start(args, withDisplay, cwd));
  }
  bool Alive(pid_t pid) const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

  std::string Stderr(pid_t pid) const {
    std::ifstream in(m_logs.at(pid));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool InstanceHeld() const { return platform::single_instance::IsHeld(m_base / "run", "kestrum"); }
  std::string DataRoot() const { return m_base / "data"; }
  // The home the program is started with, and its desktop folders.
  std::string Home() const { return m_base / "home"; }

  // The program watches only a reader that is not attached: the card
  // tests' virtual reader, in use beside these tests, is none of its
  // business.
  void WatchAbsentReader() {
    fs::create_directories(DataRoot());
    const std::string ini = DataRoot() + "/Kestrum.ini";
    if (!fs::exists(ini)) std::ofstream(ini) << "[READER]\nCURRENT=Kestrum Test Reader 99\n";
  }

  // The main window of pid, visible; "" when it does not come.
  std::string WaitMainWindow(pid_t pid, std::chrono::milliseconds limit = 30s) {
    std::vector<std::string> windows;
    WaitFor([&] { return !(windows = VisibleWindows(pid, kMainTitle)).empty(); }, limit);
    return windows.empty() ? std::string() : windows.front();
  }
  // The main window once the start is complete. Without a smart-card
  // service the card reader monitor says so once, in a box, which is closed
  // here as the user closes it.
  std::string WaitStarted(pid_t pid, const char* screenshot = nullptr) {
    const std::string main = WaitMainWindow(pid);
    if (main.empty() || CardServiceRuns()) return main;
    std::vector<std::string> box;
    if (WaitFor([&] { return !(box = VisibleWindows(pid, kReaderBoxTitle)).empty(); }, 20s)) {
      std::this_thread::sleep_for(300ms);
      if (screenshot != nullptr) SaveScreenRect(Geometry(box.front()), ScreenshotPath(screenshot));
      PressReturnIn(box.front());
      WaitFor([&] { return VisibleWindows(pid, kReaderBoxTitle).empty(); }, 10s);
    }
    return main;
  }

 private:
  TempFolder m_base;
  std::vector<pid_t> m_pids;
  std::map<pid_t, std::string> m_logs;
};

TEST(Program, StartsWithItsSplashThenTheMainWindowAndStopEndsIt) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t first = k.Start({});
  // The splash comes first: a window of the program that is not the main one.
  std::vector<std::string> early;
  ASSERT_TRUE(WaitFor([&] { return !(early = VisibleWindows(first)).empty(); }));
  EXPECT_TRUE(VisibleWindows(first, kMainTitle).empty()) << "the main window waits for the splash";
  EXPECT_TRUE(SaveScreenRect(Geometry(early.front()), ScreenshotPath("program_splash")));

  const std::string main = k.WaitStarted(first, "program_no_card_service");
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(VisibleWindows(first, "^$").empty()) << "the splash has gone";
  EXPECT_TRUE(SaveScreenRect(Geometry(main), ScreenshotPath("program_main_window")));
  EXPECT_TRUE(fs::is_directory(k.DataRoot() + "/card"));
  EXPECT_TRUE(fs::is_directory(k.DataRoot() + "/VU"));
  EXPECT_TRUE(k.InstanceHeld());

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  EXPECT_FALSE(k.InstanceHeld());
}

TEST(Program, StopWithNoInstanceEndsWithoutAWindowOrADisplay) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  // No display at all: a start that only has to stop needs none.
  const pid_t stop = k.Start({"-STOP"}, false);
  EXPECT_EQ(k.WaitExit(stop), 0) << k.Stderr(stop);
  EXPECT_EQ(k.Stderr(stop), "");
  EXPECT_FALSE(fs::exists(k.DataRoot())) << "nothing was started";
}

TEST(Program, ASecondStartBringsTheTrayInstanceForwardAndEnds) {
  KESTRUM_REQUIRE_DISPLAY();
  Trayer tray;
  ASSERT_TRUE(tray.Start());
  Kestrum k;
  const pid_t first = k.Start({"-TRAY"});
  // In the tray: the icon is there, the window is not.
  ASSERT_TRUE(WaitFor([] { return TrayHoldsIconOf("Kestrum"); }));
  std::this_thread::sleep_for(4s);  // past the splash: the start is complete
  EXPECT_TRUE(VisibleWindows(first, kMainTitle).empty());

  EXPECT_EQ(k.Run({}), 0);
  EXPECT_FALSE(k.WaitMainWindow(first).empty()) << "the second start showed the first";
  EXPECT_TRUE(k.Alive(first));
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, WithoutATrayTheTrayStartShowsTheWindow) {
  KESTRUM_REQUIRE_DISPLAY();
  ASSERT_FALSE(wxTaskBarIcon::IsAvailable());
  Kestrum k;
  const pid_t first = k.Start({"-TRAY"});
  EXPECT_FALSE(k.WaitMainWindow(first).empty()) << "nowhere to hide: it shows";
  EXPECT_EQ(k.Run({"/STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, ARestartLeavesExactlyOneInstance) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t old = k.Start({});
  ASSERT_FALSE(k.WaitStarted(old).empty());
  // The restarted program waits for the old one, which is told to close.
  const pid_t restarted = k.Start({"-RESTART"});
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(k.Alive(restarted)) << "it waits while the old instance runs";
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(old), 0);
  EXPECT_FALSE(k.WaitStarted(restarted).empty());
  EXPECT_TRUE(k.Alive(restarted));
  EXPECT_TRUE(k.InstanceHeld());
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(restarted), 0);
}

TEST(Program, AFileGivenToASecondStartIsImportedByTheFirstFromItsAbsolutePath) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  TempFolder outside;
  const storetest::Bytes card = storetest::CardFile();
  std::ofstream(outside / "john.esm", std::ios::binary)
      .write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  // Relative to the second start's own folder.
  EXPECT_EQ(k.Run({"john.esm"}, true, outside.Path()), 0);
  // The first instance asks whether to import it; Yes is the default button.
  std::string box;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& w : VisibleWindows(first)) {
      if (w != main) box = w;
    }
    return !box.empty();
  }));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box), ScreenshotPath("program_import_question")));
  PressReturnIn(box);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(k.DataRoot() + "/card/john.esm"); }))
      << "the file reached the first instance as an absolute path and was imported";
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0);
}

TEST(Program, AnInstanceThatDoesNotAnswerDoesNotHangTheSecondStart) {
  KESTRUM_REQUIRE_DISPLAY();
  Kestrum k;
  const pid_t hung = k.Start({});
  ASSERT_FALSE(k.WaitStarted(hung).empty());
  ::kill(hung, SIGSTOP);
  const pid_t second = k.Start({});
  // It gives up on its own time limit and says "already running".
  EXPECT_TRUE(WaitFor([&] { return k.Stderr(second).find("does not answer") != std::string::npos; }));
  std::vector<std::string> box;
  EXPECT_TRUE(WaitFor([&] { return !(box = VisibleWindows(second)).empty(); }));
  if (!box.empty()) {
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenRect(Geometry(box.front()), ScreenshotPath("program_already_running")));
    PressReturnIn(box.front());
  }
  EXPECT_EQ(k.WaitExit(second), 1) << "the box closed, the start ended";
  ::kill(hung, SIGCONT);
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(hung), 0);
}

// The program's windows of pid that a user sees (GTK's 1 x 1 helpers left
// out), but main.
std::vector<std::string> OtherWindows(pid_t pid, const std::string& main) {
  std::vector<std::string> windows;
  for (const std::string& w : VisibleWindows(pid)) {
    if (w != main && Geometry(w).width > 50) windows.push_back(w);
  }
  return windows;
}

TEST(Program, StoredCardAndVehicleUnitFilesOpenInTheirDisplayWindows) {
  KESTRUM_REQUIRE_DISPLAY();
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!fs::is_directory(cardSample) || !fs::is_directory(vuSample)) GTEST_SKIP() << "no samples";
  Kestrum k;
  const std::string card = k.DataRoot() + "/card/driver.esm";
  const std::string vu = k.DataRoot() + "/VU/unit.ddd";
  fs::create_directories(k.DataRoot() + "/card");
  fs::create_directories(k.DataRoot() + "/VU");
  const std::vector<uint8_t> cardBytes = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const std::vector<uint8_t> vuBytes = testsupport::WrapVuSampleFolder(vuSample);
  ASSERT_FALSE(cardBytes.empty());
  ASSERT_FALSE(vuBytes.empty());
  std::ofstream(card, std::ios::binary)
      .write(reinterpret_cast<const char*>(cardBytes.data()), static_cast<std::streamsize>(cardBytes.size()));
  std::ofstream(vu, std::ios::binary)
      .write(reinterpret_cast<const char*>(vuBytes.data()), static_cast<std::streamsize>(vuBytes.size()));

  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(SaveScreenRect(Geometry(main), ScreenshotPath("program_main_window_with_files")));

  // A stored file handed to a second start opens in the first instance's
  // display window, without a question.
  int shots = 0;
  for (const std::string& path : {card, vu}) {
    EXPECT_EQ(k.Run({path}), 0);
    std::vector<std::string> others;
    ASSERT_TRUE(WaitFor([&] { return (others = OtherWindows(first, main)).size() == static_cast<size_t>(shots + 1); }))
        << path << " has its window";
    std::this_thread::sleep_for(1500ms);
    ++shots;
    // The newest window is the one in front.
    const std::string window = OtherWindows(first, main).back();
    EXPECT_TRUE(SaveScreenRect(Geometry(window),
                               ScreenshotPath(shots == 1 ? "program_card_display_window" : "program_vu_display_window")));
  }
  // The same file again: its window comes to the front; none is added.
  EXPECT_EQ(k.Run({card}), 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(OtherWindows(first, main).size(), 2u);

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

// Where the screen shows picture (only its opaque pixels count) inside
// area; nothing when it is not there.
std::optional<wxPoint> FindPicture(const wxImage& screen, const wxImage& picture, const wxRect& area) {
  const auto near = [](unsigned char a, unsigned char b) { return std::abs(int(a) - int(b)) <= 12; };
  std::vector<wxPoint> opaque;
  for (int y = 0; y < picture.GetHeight(); ++y) {
    for (int x = 0; x < picture.GetWidth(); ++x) {
      if (!picture.HasAlpha() || picture.GetAlpha(x, y) == 255) opaque.emplace_back(x, y);
    }
  }
  const wxRect r = area.Intersect(wxRect(0, 0, screen.GetWidth() - picture.GetWidth() + 1,
                                         screen.GetHeight() - picture.GetHeight() + 1));
  for (int top = r.y; top < r.GetBottom(); ++top) {
    for (int left = r.x; left < r.GetRight(); ++left) {
      const bool all = std::all_of(opaque.begin(), opaque.end(), [&](const wxPoint& p) {
        const int x = left + p.x, y = top + p.y;
        return near(screen.GetRed(x, y), picture.GetRed(p.x, p.y)) &&
               near(screen.GetGreen(x, y), picture.GetGreen(p.x, p.y)) &&
               near(screen.GetBlue(x, y), picture.GetBlue(p.x, p.y));
      });
      if (all) return wxPoint(left, top);
    }
  }
  return std::nullopt;
}

// A stand-in PDF viewer for the desktop: a program named name that writes
// its arguments, one a line, to a file, made the default application for
// PDF files of the given home's desktop through xdg-mime.
class StubViewer {
 public:
  StubViewer(const std::string& home, const std::string& name) : m_program(m_folder / name) {
    m_record = m_folder / "arguments";
    std::ofstream(m_program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_record << ".part' && mv '" << m_record
                             << ".part' '" << m_record << "'\n";
    fs::permissions(m_program, fs::perms::owner_all);
    const std::string entry = name + "-stub.desktop";
    fs::create_directories(home + "/.local/share/applications");
    std::ofstream(home + "/.local/share/applications/" + entry)
        << "[Desktop Entry]\nType=Application\nName=Stub viewer\nExec=" << m_program << " %U\n"
        << "MimeType=application/pdf;\n";
    ScopedEnv data("XDG_DATA_HOME", home + "/.local/share");
    ScopedEnv config("XDG_CONFIG_HOME", home + "/.config");
    m_registered = platform::process::RunProgram({"xdg-mime", "default", entry, "application/pdf"}, 10s).Succeeded();
  }
  bool Registered() const { return m_registered; }
  // The arguments of the viewer's start, once it has been started.
  std::vector<std::string> WaitArguments() const {
    WaitFor([&] { return fs::exists(m_record); }, 15s);
    std::ifstream in(m_record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

 private:
  TempFolder m_folder;
  std::string m_program;
  std::string m_record;
  bool m_registered = false;
};

TEST(Program, TheUserGuideButtonOpensTheGuideBesideTheProgramInTheDesktopsViewer) {
  KESTRUM_REQUIRE_DISPLAY();
#ifndef KESTRUM_USER_GUIDE
  GTEST_SKIP() << "weasyprint was not found when the build was configured: no user guide was made";
#else
  const std::string guide = KESTRUM_USER_GUIDE;
  ASSERT_EQ(fs::path(guide).parent_path(), fs::path(KESTRUM_PROGRAM).parent_path());
  ASSERT_TRUE(fs::is_regular_file(guide)) << "the build puts the guide beside the program";
  wxImage strip;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  ASSERT_TRUE(strip.LoadFile(std::string(KESTRUM_SOURCE_DIR) + "/resources/bitmaps/toolbar.png", wxBITMAP_TYPE_PNG));
  // The User Guide button's picture is the strip's last.
  const wxImage picture = strip.GetSubImage(wxRect(strip.GetWidth() - 48, 0, 48, 32));

  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  // The start registers the tachograph file types in the same desktop file
  // the viewer stubs write (mimeapps.list); it must be done first.
  const std::string mimeApps = k.Home() + "/.config/mimeapps.list";
  ASSERT_TRUE(WaitFor(
      [&] {
        std::ifstream in(mimeApps);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("application/x-kestrum-tgd=kestrum.desktop") != std::string::npos;
      },
      90s));
  std::this_thread::sleep_for(1s);

  // The button as the user sees it on the main window's toolbar.
  platform::process::RunProgram({"xdotool", "windowraise", main}, 10s);
  std::this_thread::sleep_for(300ms);
  const wxRect window = Geometry(main);
  const std::string shot = ScreenshotPath("program_user_guide_button");
  ASSERT_TRUE(SaveScreenRect(window, shot));
  wxImage screen;
  ASSERT_TRUE(screen.LoadFile(shot, wxBITMAP_TYPE_PNG));
  const auto button = FindPicture(screen, picture, wxRect(0, 0, screen.GetWidth(), std::min(screen.GetHeight(), 160)));
  ASSERT_TRUE(button) << "the User Guide button shows on the toolbar";
  const wxPoint click = window.GetPosition() + *button + wxPoint(24, 16);
  // The window comes to the top first: other tests' windows may share the
  // display. The pointer comes from elsewhere each time: a --sync move to
  // where it already is would wait for a motion that never comes. A click
  // that another window took is given once more.
  const auto clickButton = [&](const StubViewer& viewer) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      platform::process::RunProgram({"xdotool", "windowraise", main}, 10s);
      platform::process::RunProgram({"xdotool", "mousemove", "--sync", "0", "0"}, 10s);
      platform::process::RunProgram(
          {"xdotool", "mousemove", "--sync", std::to_string(click.x), std::to_string(click.y), "click", "1"}, 10s);
      const std::vector<std::string> args = viewer.WaitArguments();
      if (!args.empty()) return args;
    }
    return std::vector<std::string>();
  };

  // A viewer that takes a named destination opens the guide at the
  // navigator's chapter.
  {
    StubViewer viewer(k.Home(), "evince");
    ASSERT_TRUE(viewer.Registered());
    EXPECT_EQ(clickButton(viewer), (std::vector<std::string>{"--named-dest=Navigate", guide}));
  }
  // Any other viewer is started by the desktop's opener with the file alone.
  {
    StubViewer viewer(k.Home(), "stubview");
    ASSERT_TRUE(viewer.Registered());
    EXPECT_EQ(clickButton(viewer), (std::vector<std::string>{guide})) << k.Stderr(first);
  }

  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
#endif
}

}  // namespace

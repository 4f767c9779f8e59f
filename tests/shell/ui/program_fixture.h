// The real Kestrum program as its users start it, for the tests that start
// it: one user's folders and the processes started from them (class
// Kestrum), and the looks and the input a user gives its windows on the
// test's display (xdotool, xwininfo, the clipboard, a loop-mounted stick).

#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>
#include <wx/clipbrd.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/file_types.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "shell/autostart.h"
#include "shell/https_test_server.h"
#include "store/store_copy.h"
#include "support/sample_records.h"
#include "support/temp_folder.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"
#include "support/vu_file_builder.h"
#include "tests/shell/ui/trayer.h"
#include "tests/store/store_fixture.h"

// Rectangles and sizes in a failure read as numbers, not as their bytes.
inline void PrintTo(const wxRect& r, std::ostream* os) {
  *os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}
inline void PrintTo(const wxSize& s, std::ostream* os) { *os << s.x << "x" << s.y; }

namespace kestrum::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMainTitle = "^Kestrum downloader$";
constexpr const char* kReaderBoxTitle = "^Kestrum$";

// Whether this machine's smart-card service answers.
inline bool CardServiceRuns() {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
  SCardReleaseContext(context);
  return true;
}

// This test process (and so every program and server it starts from now on)
// in a network namespace of its own with only loopback, up: nothing the
// program under test does can reach beyond this machine. False where
// namespaces cannot be made (the program's settings still keep it home).
inline bool IsolateNetwork() {
  static const bool isolated = [] {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
  }();
  return isolated;
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The visible windows of a process, optionally only those with a title.
inline std::vector<std::string> VisibleWindows(pid_t pid, const char* title = nullptr) {
  // --all: every condition must hold (xdotool takes any one by default).
  std::vector<std::string> args = {"xdotool",       "search", "--all",
                                   "--onlyvisible", "--pid",  std::to_string(pid)};
  if (title != nullptr) args.insert(args.end(), {"--name", title});
  return Lines(platform::process::RunProgram(args, 10s).output);
}

// Where a window's inside is on the screen (xwininfo: right also under a
// window manager, which xdotool's geometry is not).
inline wxRect Geometry(const std::string& window) {
  const auto out = platform::process::RunProgram({"xwininfo", "-id", window}, 10s).output;
  wxRect r;
  for (const std::string& line : Lines(out)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const int v = std::atoi(line.c_str() + colon + 1);
    const std::string key = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
    if (key == "Absolute upper-left X") r.x = v;
    if (key == "Absolute upper-left Y") r.y = v;
    if (key == "Width") r.width = v;
    if (key == "Height") r.height = v;
  }
  return r;
}

// Return in a window, as the user presses it there: the window gets the
// keyboard first (with no window manager nobody else gives it the focus).
inline void PressReturnIn(const std::string& window) {
  platform::process::RunProgram({"xdotool", "mousemove", "--window", window, "20", "20"}, 10s);
  platform::process::RunProgram({"xdotool", "windowfocus", "--sync", window}, 10s);
  platform::process::RunProgram({"xdotool", "key", "Return"}, 10s);
}

inline void ClickCloseBox(const std::string& window);
using WindowManager = kestrum::testing::ScopedWindowManager;

// One user's Kestrum: its folders, and the processes started from them.
class Kestrum {
 public:
  Kestrum() {
    IsolateNetwork();
    ::mkdir((m_base / "run").c_str(), 0700);
    ::mkdir((m_base / "tmp").c_str(), 0700);
    fs::create_directories(m_base / "home");
  }

  // The environment of the next starts: value nullptr unsets the variable.
  void SetEnv(const std::string& name, const char* value) {
    m_env[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  // Starts run under this program first (strace and its options).
  void WrapWith(std::vector<std::string> wrapper) { m_wrapper = std::move(wrapper); }
  // Starts run this program instead of the build's (an installed copy).
  void UseProgram(std::string program) { m_program = std::move(program); }
  std::string Base() const { return m_base.Path(); }
  // A setting of the program's settings file.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    WatchAbsentReader();
    platform::ini::WriteString(section, key, value, DataRoot() + "/Kestrum.ini");
  }
  // The program shows the web pages of the test's own server at host, whose
  // certificate caFile vouches for.
  void ShowWebPagesFrom(const std::string& host, const std::string& caFile) {
    Set("GENERAL", "NoHtml", "0");
    Set("GENERAL", "WebHost", host);
    Set("GENERAL", "WebCAFile", caFile);
  }
  ~Kestrum() {
    for (pid_t pid : m_pids) {
      if (pid > 0 && ::kill(pid, 0) == 0) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    // A toolkit's critical warning is a fault of the program's windows (a
    // widget laid out below its least size, a call on a dead object), not
    // noise, and so are pixman's report of a rectangle of negative size asked
    // to be drawn and GLib's of a widget taken for a kind it is not (a part
    // of a window given where a window belongs): every start of the test
    // must be free of them.
    for (const auto& [pid, log] : m_logs) {
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) {
        if (line.find("-CRITICAL **") != std::string::npos ||
            line.find("Invalid rectangle passed") != std::string::npos ||
            line.find("invalid cast from") != std::string::npos)
          ADD_FAILURE() << "the toolkit warned on the stderr of the program's start " << pid << ": " << line;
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
    // Named by the count of starts, not of the processes still running: an
    // ended start's log is read when the test ends too.
    const std::string log = m_base / ("stderr" + std::to_string(m_starts++));
    std::vector<std::string> argv = m_wrapper;
    argv.push_back(m_program);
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
      ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
      ::setenv("TMPDIR", (m_base / "tmp").c_str(), 1);
      for (const auto& [name, value] : m_env) {
        if (value) {
          ::setenv(name.c_str(), value->c_str(), 1);
        } else {
          ::unsetenv(name.c_str());
        }
      }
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
  // A second start's connection waits in the instance's socket, not yet
  // taken: until the instance accepts it, the kernel lists it under the
  // socket's path in state 02, without an inode of its own.
  bool RequestWaiting() const {
    std::ifstream in("/proc/net/unix");
    const std::string path = m_base / "run/kestrum.sock";
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string num, refs, protocol, flags, type, state, inode, name;
      if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> name && name == path &&
          state == "02" && inode == "0")
        return true;
    }
    return false;
  }
  std::string DataRoot() const { return m_base / "data"; }
  // The home the program is started with, and its desktop folders.
  std::string Home() const { return m_base / "home"; }

  // The program watches only a reader that is not attached: the card
  // tests' virtual reader, in use beside these tests, is none of its
  // business.
  void WatchAbsentReader() {
    fs::create_directories(DataRoot());
    const std::string ini = DataRoot() + "/Kestrum.ini";
    // No web page from the maker's server either: a test that wants one
    // serves it on loopback and says so.
    if (!fs::exists(ini))
      std::ofstream(ini) << "[READER]\nCURRENT=Kestrum Test Reader 99\n[GENERAL]\nNoHtml=1\n";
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
  int m_starts = 0;
  std::map<std::string, std::optional<std::string>> m_env;
  std::vector<std::string> m_wrapper;
  std::string m_program = KESTRUM_PROGRAM;
};

// The program's windows of pid that a user works in, but main: neither
// GTK's 1 x 1 helpers nor a tool tip (a line of text high) count.
inline std::vector<std::string> OtherWindows(pid_t pid, const std::string& main) {
  std::vector<std::string> windows;
  for (const std::string& w : VisibleWindows(pid)) {
    const wxRect g = Geometry(w);
    if (w != main && g.width > 50 && g.height > 50) windows.push_back(w);
  }
  return windows;
}

// The sample card and vehicle unit in the store of k; false when the samples
// are not there.
inline bool StoreSamples(Kestrum& k, std::string& card, std::string& vu) {
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!fs::is_directory(cardSample) || !fs::is_directory(vuSample)) return false;
  card = k.DataRoot() + "/card/driver.esm";
  vu = k.DataRoot() + "/VU/unit.ddd";
  fs::create_directories(k.DataRoot() + "/card");
  fs::create_directories(k.DataRoot() + "/VU");
  const std::vector<uint8_t> cardBytes =
      testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const std::vector<uint8_t> vuBytes = testsupport::WrapVuSampleFolder(vuSample);
  EXPECT_FALSE(cardBytes.empty());
  EXPECT_FALSE(vuBytes.empty());
  std::ofstream(card, std::ios::binary)
      .write(reinterpret_cast<const char*>(cardBytes.data()), static_cast<std::streamsize>(cardBytes.size()));
  std::ofstream(vu, std::ios::binary)
      .write(reinterpret_cast<const char*>(vuBytes.data()), static_cast<std::streamsize>(vuBytes.size()));
  return !cardBytes.empty() && !vuBytes.empty();
}

// The stored file at path handed to a second start, shown by the first
// instance pid in a display window of its own (main is its main window);
// that window, once drawn.
inline std::string OpenInDisplayWindow(Kestrum& k, pid_t first, const std::string& main,
                                       const std::string& path) {
  const std::size_t before = OtherWindows(first, main).size();
  EXPECT_EQ(k.Run({path}), 0);
  EXPECT_TRUE(WaitFor([&] { return OtherWindows(first, main).size() == before + 1; }));
  std::this_thread::sleep_for(1500ms);
  const std::vector<std::string> windows = OtherWindows(first, main);
  return windows.empty() ? std::string() : windows.back();
}

// The text of a message box of another program, as a user takes it: the
// box's label gets the keyboard (Tab from the button selects all of it) and
// Ctrl+C copies it. Empty when nothing came.
inline std::string MessageBoxText(const std::string& box) {
  if (wxTheClipboard->Open()) {
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
  }
  platform::process::RunProgram({"xdotool", "mousemove", "--window", box, "20", "20"}, 10s);
  platform::process::RunProgram({"xdotool", "windowfocus", "--sync", box}, 10s);
  platform::process::RunProgram({"xdotool", "key", "--window", box, "Tab", "ctrl+c"}, 10s);
  std::string text;
  WaitFor(
      [&] {
        kestrum::testing::Pump(50);
        if (!wxTheClipboard->Open()) return false;
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
          text = data.GetText().utf8_string();
        wxTheClipboard->Close();
        return !text.empty();
      },
      10s);
  return text;
}

inline void Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  platform::process::RunProgram(all, 10s);
}

// A menu item of the main window from the keyboard, as a user without a
// mouse reaches it: the menu's key (alt+f), then the keys from the item the
// menu opens on, its first.
inline void ChooseMenuItem(const std::string& main, const char* menu, const std::vector<std::string>& keys) {
  Xdotool({"windowactivate", "--sync", main});
  std::this_thread::sleep_for(300ms);
  Xdotool({"key", menu});
  std::this_thread::sleep_for(500ms);
  std::vector<std::string> args = {"key"};
  args.insert(args.end(), keys.begin(), keys.end());
  Xdotool(args);
}

// The window's close box, through the window manager (openbox closes the
// active window on Alt+F4).
inline void CloseWithCloseBox(const std::string& window) {
  Xdotool({"windowactivate", "--sync", window});
  std::this_thread::sleep_for(300ms);
  Xdotool({"key", "alt+F4"});
}

// The frame the window manager has drawn around a window, as it tells it
// (_NET_FRAME_EXTENTS: left, right, top, bottom); empty without one.
inline std::vector<int> FrameExtents(const std::string& window) {
  const std::string told =
      platform::process::RunProgram({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, 10s).output;
  std::vector<int> extents(4);
  const auto equals = told.find('=');
  if (equals == std::string::npos || std::sscanf(told.c_str() + equals + 1, " %d, %d, %d, %d", &extents[0],
                                                 &extents[1], &extents[2], &extents[3]) != 4)
    return {};
  return extents;
}

// A click on the window's close box in its title bar, where openbox draws
// it: the rightmost button, the title bar's height from the frame's edges.
inline void ClickCloseBox(const std::string& window) {
  const std::vector<int> frame = FrameExtents(window);
  if (frame.empty()) {
    ADD_FAILURE() << "no frame around the window";
    return;
  }
  const int right = frame[1], top = frame[2];
  const wxRect client = Geometry(window);
  const int x = client.x + client.width + right - top / 2 - 2, y = client.y - top / 2;
  Xdotool({"mousemove", "--sync", "0", "0"});
  Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  Xdotool({"click", "1"});
}

// A start that cannot run: its one window is a box with the program's
// caption, which stays until the user closes it (Return); false when it did
// not come.
inline bool CloseErrorBox(pid_t pid, const char* screenshot) {
  std::vector<std::string> box;
  if (!WaitFor([&] { return !(box = VisibleWindows(pid, kReaderBoxTitle)).empty(); }, 20s)) return false;
  EXPECT_EQ(VisibleWindows(pid).size(), 1u) << "a window beside the box";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(SaveScreenRect(Geometry(box.front()), ScreenshotPath(screenshot)));
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program did not wait for the box";
  PressReturnIn(box.front());
  return true;
}

// A click at (x, y) of the window, the pointer coming from the screen's
// corner as a user's hand comes from elsewhere.
inline void ClickInWindow(const std::string& window, int x, int y) {
  const wxRect g = Geometry(window);
  Xdotool({"mousemove", "--sync", "0", "0"});
  Xdotool({"mousemove", "--sync", std::to_string(g.x + x), std::to_string(g.y + y), "click", "1"});
}

// This test process (and every program it starts from now on) in a mount
// namespace of its own, whose mounts nobody outside sees; false where one
// cannot be made (no root).
inline bool PrivateMounts() {
  static const bool made = [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return made;
}

inline bool Shell(const std::string& command, std::string* output = nullptr) {
  const auto run = platform::process::RunProgram({"/bin/sh", "-c", command}, 60s);
  if (output) *output = run.output;
  return run.Succeeded();
}

// A prepared USB stick as the program meets one: an ext4 image made from a
// folder, on a loop device that the kernel's removable flag marks as
// removable (a "1" bound over the flag in this test's own mount namespace),
// mounted and pulled out when the test says. Why() says what this machine
// lacks for it.
class LoopStick {
 public:
  // content: the folder whose files the stick holds.
  LoopStick(const std::string& base, const std::string& content, int sizeMb = 64)
      : m_image(base + "/stick.img"), m_point(base + "/media/KSTICK"), m_flag(base + "/removable") {
    if (!PrivateMounts()) {
      m_why = "no mount namespace of its own (needs root)";
      return;
    }
    if (!Shell("command -v mkfs.ext4 >/dev/null && command -v losetup >/dev/null && grep -qw ext4 "
               "/proc/filesystems")) {
      m_why = "no ext4 or no losetup here";
      return;
    }
    fs::create_directories(m_point);
    if (!Shell("truncate -s " + std::to_string(sizeMb) + "M '" + m_image + "' && mkfs.ext4 -q -d '" +
               content + "' '" + m_image + "'")) {
      m_why = "the image could not be made";
      return;
    }
    std::string device;
    if (!Shell("losetup --find --show '" + m_image + "'", &device) || device.empty()) {
      m_why = "no loop device";
      return;
    }
    m_device = device.substr(0, device.find('\n'));
    std::ofstream(m_flag) << "1\n";
    const std::string name = m_device.substr(m_device.rfind('/') + 1);
    m_sysFlag = "/sys/block/" + name + "/removable";
    if (!Shell("mount --bind '" + m_flag + "' '" + m_sysFlag + "'")) {
      m_why = "the removable flag could not be set";
      m_sysFlag.clear();
      return;
    }
    m_ready = true;
  }
  ~LoopStick() {
    Pull();
    if (!m_sysFlag.empty()) Shell("umount '" + m_sysFlag + "'");
    if (!m_device.empty()) Shell("losetup -d '" + m_device + "'");
  }
  LoopStick(const LoopStick&) = delete;
  LoopStick& operator=(const LoopStick&) = delete;

  bool Ready() const { return m_ready; }
  const std::string& Why() const { return m_why; }
  const std::string& Point() const { return m_point; }
  // Plugged in: the system mounts it.
  bool Insert() { return m_inserted = Shell("mount '" + m_device + "' '" + m_point + "'"); }
  // Pulled out as a user pulls a stick: gone at once, whatever still has it open.
  bool Pull() {
    if (m_inserted && Shell("umount -l '" + m_point + "'")) m_inserted = false;
    return !m_inserted;
  }
  // The names of the files on the stick below folder: the stick looked at
  // again, elsewhere, in a mount namespace of the look's own. The program
  // watches this test's mount table and takes any removable volume mounted
  // there for a stick put in: it would import from the look, and remove
  // what it imports, while the look lists the stick.
  std::set<std::string> Files(const std::string& folder) const {
    std::set<std::string> out;
    const std::string look = m_point + ".look";
    fs::create_directories(look);
    std::string names;
    if (!Shell("unshare --mount --propagation private sh -c \"mount '" + m_device + "' '" + look +
                   "' && { find '" + look + "/" + folder + "' -type f -printf '%f\\n'; r=$?; umount '" +
                   look + "'; exit $r; }\"",
               &names))
      return out;
    std::istringstream lines(names);
    for (std::string name; std::getline(lines, name);)
      if (!name.empty()) out.insert(name);
    return out;
  }

 private:
  std::string m_image, m_point, m_flag, m_device, m_sysFlag, m_why;
  bool m_ready = false;
  bool m_inserted = false;
};

inline std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.insert(it->path().filename().string());
  return out;
}

// A stick holding files in its transfer folders, its import asked about
// (or not) and its backup asked about; the program started with its main
// window up.
struct StickStart {
  Kestrum k;
  TempFolder content;
  std::unique_ptr<LoopStick> stick;
  pid_t first = -1;
  std::string main;
  std::map<std::string, storetest::Bytes> files;

  StickStart(int cards, int units, bool askImport, int stickMb = 64) {
    fs::create_directories(content / "Kestrum/Transfers/card");
    std::ofstream(content / "KestrumVol.ini") << "[GENERAL]\r\nValid=1\r\n";
    for (int i = 0; i < cards; ++i) {
      const std::string name = "C_DRIVER" + std::to_string(1000 + i) + ".esm";
      files[name] = storetest::CardFile({.surname = "DRIVER" + std::to_string(i)});
      storetest::WriteBytes(content / ("Kestrum/Transfers/card/" + name), files[name]);
    }
    for (int i = 0; i < units; ++i) {
      const std::string name = "V_TRUCK" + std::to_string(1000 + i) + ".ddd";
      files[name] = storetest::VuFile({.registration = "TRUCK-" + std::to_string(i)});
      storetest::WriteBytes(content / ("Kestrum/Transfers/" + name), files[name]);
    }
    stick = std::make_unique<LoopStick>(k.Base(), content.Path(), stickMb);
    k.Set("POMRICK", "AutoImportIn", "1");
    k.Set("POMRICK", "AutoImportPromptOff", askImport ? "0" : "1");
    k.Set("POMRICK", "AutoBackUp", "1");
    k.Set("POMRICK", "AutoBackUpPromptOff", "0");
  }
  bool Run() {
    first = k.Start({});
    main = k.WaitStarted(first);
    return !main.empty();
  }
  std::set<std::string> Stored() const {
    std::set<std::string> out = FilesIn(k.DataRoot() + "/card");
    for (const std::string& name : FilesIn(k.DataRoot() + "/vu")) out.insert(name);
    return out;
  }
  // A window of the program other than the main window: the first to come.
  std::string WaitWindow(std::chrono::milliseconds limit = 30s) const {
    std::vector<std::string> others;
    WaitFor([&] { return !(others = OtherWindows(first, main)).empty(); }, limit);
    return others.empty() ? std::string() : others.front();
  }
  // A message box of the program (captioned as the main window), other
  // than the main window.
  std::string WaitBox(std::chrono::milliseconds limit = 30s) const {
    std::string box;
    WaitFor(
        [&] {
          for (const std::string& w : VisibleWindows(first, kMainTitle))
            if (w != main) box = w;
          return !box.empty();
        },
        limit);
    return box;
  }
  // The box gone, and no window follows it for a while.
  bool NothingMoreAsked() const {
    WaitFor([&] { return OtherWindows(first, main).empty(); }, 10s);
    std::this_thread::sleep_for(3s);
    return OtherWindows(first, main).empty();
  }
  void Stop() {
    EXPECT_EQ(k.Run({"-STOP"}), 0);
    EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
  }
};

}  // namespace kestrum::testing

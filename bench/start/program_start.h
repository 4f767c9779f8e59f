#pragma once
// What the benches that start the built program share: an X server of their
// own, a home and runtime folder per start, the settings the tests start the
// program with, and starting a program until a window of a given title is
// mapped.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace benchstart {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The splash stays up at least this long, however fast the start.
constexpr double kSplashMinimum = 3.0;
constexpr auto kWindowLimit = std::chrono::seconds(60);

// An X server of the bench's own.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char number[32] = {};
    std::size_t n = 0;
    while (n + 1 < sizeof number) {
      const ssize_t r = ::read(fds[0], number + n, 1);
      if (r <= 0 || number[n] == '\n') break;
      ++n;
    }
    ::close(fds[0]);
    if (n > 0) m_display = ":" + std::string(number, n);
  }
  ~XServer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

inline const XServer& Server() {
  static XServer server;
  return server;
}

// A home, runtime folder and temp folder for one start, removed afterwards.
struct Folders {
  Folders() {
    char pattern[] = "/tmp/kestrum-start-XXXXXX";
    base = ::mkdtemp(pattern);
    for (const char* sub : {"home", "run", "tmp"}) fs::create_directories(base + "/" + sub);
    fs::permissions(base + "/run", fs::perms::owner_all);
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  // The environment of a start with this home and the data root.
  std::map<std::string, std::string> Environment(const std::string& dataRoot) const {
    return {
        {"HOME", base + "/home"},
        {"XDG_RUNTIME_DIR", base + "/run"},
        {"XDG_CONFIG_HOME", base + "/home/.config"},
        {"XDG_DATA_HOME", base + "/home/.local/share"},
        {"XDG_CACHE_HOME", base + "/home/.cache"},
        {"TMPDIR", base + "/tmp"},
        {"KESTRUM_DATA_ROOT", dataRoot},
    };
  }

  std::string base;
};

// The settings the tests start the program with: no web page, no reader of
// this machine.
// longLine adds one settings line of 10 MB (a value nobody reads), which
// every read of a setting would otherwise parse again.
inline void WriteSettings(const std::string& dataRoot, bool longLine) {
  fs::create_directories(dataRoot);
  const std::string ini = dataRoot + "/Kestrum.ini";
  if (fs::exists(ini)) return;
  std::ofstream out(ini);
  out << "[READER]\nCURRENT=Kestrum Test Reader 99\n[GENERAL]\nNoHtml=1\n";
  if (longLine) out << "[BENCH]\nLong=" << std::string(10 * 1024 * 1024, 'x') << "\n";
}

inline std::string TitleOf(::Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
  }
  return title;
}

inline int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }  // a window may go while it is asked about

// Starts argv in a process group of its own with the environment env added,
// on the display, with no terminal.
inline pid_t Spawn(const std::string& displayName, const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("DISPLAY", displayName.c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  return pid;
}

// A connection to the display that sees every top-level window mapped from
// the moment it is made, and their titles.
class WindowWatch {
 public:
  explicit WindowWatch(const std::string& displayName) : m_display(XOpenDisplay(displayName.c_str())) {
    if (m_display == nullptr) return;
    XSetErrorHandler(IgnoreXErrors);
    m_root = DefaultRootWindow(m_display);
    XSelectInput(m_display, m_root, SubstructureNotifyMask);
    XSync(m_display, False);
  }
  ~WindowWatch() {
    if (m_display != nullptr) XCloseDisplay(m_display);
  }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  ::Display* Get() const { return m_display; }
  Window Root() const { return m_root; }

  // Handles the events waiting; the window titled title once one is mapped
  // with that title. other gets every other event.
  std::optional<Window> Poll(const std::string& title, const std::function<void(const XEvent&)>& other = {}) {
    const Atom wmName = XA_WM_NAME, netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      Window candidate = None;
      if (event.type == MapNotify && event.xmap.event == m_root) {
        candidate = event.xmap.window;
        m_mapped.push_back(candidate);
        XSelectInput(m_display, candidate, PropertyChangeMask);
      } else if (event.type == PropertyNotify &&
                 (event.xproperty.atom == wmName || event.xproperty.atom == netName) &&
                 std::find(m_mapped.begin(), m_mapped.end(), event.xproperty.window) != m_mapped.end()) {
        candidate = event.xproperty.window;
      } else if (other) {
        other(event);
      }
      if (candidate != None && TitleOf(m_display, candidate) == title) return candidate;
    }
    return std::nullopt;
  }
  // Waits up to ms for an event of the display.
  void Wait(int ms) const {
    pollfd p{ConnectionNumber(m_display), POLLIN, 0};
    ::poll(&p, 1, ms);
  }

 private:
  ::Display* m_display = nullptr;
  Window m_root = None;
  std::vector<Window> m_mapped;
};

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts argv with the environment env added and gives the seconds from the
// exec to a top-level window titled title being mapped, or nothing when none
// comes within the limit. The process goes on running (pid).
inline std::optional<double> StartUntilWindow(const std::string& displayName,
                                              const std::vector<std::string>& argv,
                                              const std::map<std::string, std::string>& env,
                                              const std::string& title, pid_t& pid) {
  WindowWatch watch(displayName);
  if (watch.Get() == nullptr) return std::nullopt;
  const auto start = Clock::now();
  pid = Spawn(displayName, argv, env);
  while (Clock::now() - start < kWindowLimit) {
    if (watch.Poll(title)) return SecondsSince(start);
    watch.Wait(5);
  }
  return std::nullopt;
}

// Waits up to limit for pid to end, then ends its whole process group.
inline void EndGroup(pid_t pid, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= until) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(20000);
  }
  ::kill(-pid, SIGKILL);  // what the program started and left behind
}

// Ends the program as the user ends it from outside (a second start's
// -STOP); what is left goes after 20 s.
inline void StopProgram(pid_t pid, const std::map<std::string, std::string>& env,
                        const std::string& program) {
  if (pid <= 0) return;
  EndGroup(Spawn(Server().Display(), {program, "-STOP"}, env), std::chrono::seconds(20));
  EndGroup(pid, std::chrono::seconds(20));
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace benchstart

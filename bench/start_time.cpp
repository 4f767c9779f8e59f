// Start time of the program: from the exec of Kestrum to its main window
// mapped (the window shows only once its start page has loaded), against a
// bare wxFrame program of the same build started in the same iteration, on
// a fresh data root, on one of 10,000 stored files and on a fresh one whose
// settings file holds a line of 10 MB. Run by hand on the
// Release tree (Xvfb must be installed; the bench starts one of its own):
//   build-release/bench/bench_start_time
// "kestrum_s" and "bare_s" are the medians of the iterations, "ratio" is
// kestrum_s / (bare_s + the splash's minimum of 3 s): the goal is 1.2 at most.
//
// Each start has a home, runtime folder and data root of its own; its
// settings fetch no web page and watch no reader of this machine.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/synthetic_store.h"

namespace {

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
  const std::string& Display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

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
  std::string base;
};

// The settings the tests start the program with: no web page, no reader of
// this machine.
// longLine adds one settings line of 10 MB (a value nobody reads), which
// every read of a setting would otherwise parse again.
void WriteSettings(const std::string& dataRoot, bool longLine) {
  fs::create_directories(dataRoot);
  const std::string ini = dataRoot + "/Kestrum.ini";
  if (fs::exists(ini)) return;
  std::ofstream out(ini);
  out << "[READER]\nCURRENT=Kestrum Test Reader 99\n[GENERAL]\nNoHtml=1\n";
  if (longLine) out << "[BENCH]\nLong=" << std::string(10 * 1024 * 1024, 'x') << "\n";
}

std::string TitleOf(::Display* display, Window window) {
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

int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }  // a window may go while it is asked about

// Starts argv in a process group of its own with the environment env added,
// on the display, with no terminal.
pid_t Spawn(const std::string& displayName, const std::vector<std::string>& argv,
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

// Starts argv with the environment env added and gives the seconds from the
// exec to a top-level window titled title being mapped, or nothing when none
// comes within the limit. The process goes on running (pid).
std::optional<double> StartUntilWindow(const std::string& displayName, const std::vector<std::string>& argv,
                                       const std::map<std::string, std::string>& env,
                                       const std::string& title, pid_t& pid) {
  ::Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) return std::nullopt;
  XSetErrorHandler(IgnoreXErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  const Atom wmName = XA_WM_NAME, netName = XInternAtom(display, "_NET_WM_NAME", False);

  const auto start = Clock::now();
  pid = Spawn(displayName, argv, env);
  std::vector<Window> mapped;
  std::optional<double> seconds;
  while (!seconds && Clock::now() - start < kWindowLimit) {
    while (!seconds && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      Window candidate = None;
      if (event.type == MapNotify && event.xmap.event == root) {
        candidate = event.xmap.window;
        mapped.push_back(candidate);
        XSelectInput(display, candidate, PropertyChangeMask);
      } else if (event.type == PropertyNotify &&
                 (event.xproperty.atom == wmName || event.xproperty.atom == netName) &&
                 std::find(mapped.begin(), mapped.end(), event.xproperty.window) != mapped.end()) {
        candidate = event.xproperty.window;
      }
      if (candidate != None && TitleOf(display, candidate) == title)
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (seconds) break;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, 5);
  }
  XCloseDisplay(display);
  return seconds;
}

// Waits up to limit for pid to end, then ends its whole process group.
void EndGroup(pid_t pid, std::chrono::seconds limit) {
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

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const XServer& Server() {
  static XServer server;
  return server;
}

// Arg 0: a fresh data root for every start; else one data root of that many
// stored files, made once.
void BM_StartToMainWindow(benchmark::State& state) {
#if defined(KESTRUM_PROGRAM) && defined(BARE_FRAME_PROGRAM)
  const int files = static_cast<int>(state.range(0));
  const bool longLine = state.range(1) != 0;
  if (Server().Display().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  static std::map<int, std::unique_ptr<benchstore::SyntheticStore>> stores;
  if (files > 0 && !stores[files]) stores[files] = std::make_unique<benchstore::SyntheticStore>(files);
  std::vector<double> bare, kestrum;
  for (auto _ : state) {
    pid_t pid = -1;
    const auto b = StartUntilWindow(Server().Display(), {BARE_FRAME_PROGRAM}, {}, "Bare frame", pid);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      EndGroup(pid, std::chrono::seconds(10));
    }

    Folders folders;
    const std::string dataRoot = files > 0 ? stores[files]->root : folders.base + "/data";
    WriteSettings(dataRoot, longLine);
    const std::map<std::string, std::string> env = {
        {"HOME", folders.base + "/home"},
        {"XDG_RUNTIME_DIR", folders.base + "/run"},
        {"XDG_CONFIG_HOME", folders.base + "/home/.config"},
        {"XDG_DATA_HOME", folders.base + "/home/.local/share"},
        {"XDG_CACHE_HOME", folders.base + "/home/.cache"},
        {"TMPDIR", folders.base + "/tmp"},
        {"KESTRUM_DATA_ROOT", dataRoot},
    };
    const auto k = StartUntilWindow(Server().Display(), {KESTRUM_PROGRAM}, env, "Kestrum downloader", pid);
    if (pid > 0) {
      // Ended as the user ends it from outside; what is left goes after 20 s.
      EndGroup(Spawn(Server().Display(), {KESTRUM_PROGRAM, "-STOP"}, env), std::chrono::seconds(20));
      EndGroup(pid, std::chrono::seconds(20));
    }
    if (!b || !k) {
      state.SkipWithError("a window did not come");
      return;
    }
    bare.push_back(*b);
    kestrum.push_back(*k);
    state.SetIterationTime(*k);
  }
  const double bareS = Median(bare), kestrumS = Median(kestrum);
  state.counters["bare_s"] = bareS;
  state.counters["kestrum_s"] = kestrumS;
  state.counters["splash_s"] = kSplashMinimum;
  state.counters["ratio"] = kestrumS / (bareS + kSplashMinimum);
#else
  state.SkipWithError("built without the program");
#endif
}

BENCHMARK(BM_StartToMainWindow)
    ->Args({0, 0})
    ->Args({10000, 0})
    ->Args({0, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

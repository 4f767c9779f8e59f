#pragma once
// wxWidgets for window tests under GoogleTest, header only (the test support
// library has no wx):
//
//   const auto* kEnv = kestrum::testing::WxEnvironment::Register();   // once per program
//   TEST(...) { KESTRUM_REQUIRE_DISPLAY(); ... kestrum::testing::Pump(); }
//
// Each test program starts an X server of its own (Xvfb, stopped by its pid
// at the end), so windows of tests that run at the same time never overlap
// in a screenshot and a test that starts a tray (trayer) affects only
// itself. Without Xvfb it uses $DISPLAY as it is. One application object for
// the whole program (make it with SetAppFactory before Register), logging to
// stderr, and wx assertions fail the test instead of opening a box.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/math.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_log.h"
#include "platform/ui_thread.h"

namespace kestrum::testing {

// Starts a program with an argument vector; its pid, or -1. It gets SIGTERM
// when this process dies, so a crashed or killed test leaves no server
// behind.
inline pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    (void)keepFd;  // left open: a display number is written there
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  pid = -1;
}

// An Xvfb of this program's own; DISPLAY is set to it while it runs, and
// back to what it was once it has gone.
class PrivateDisplay {
 public:
  bool Start() {
    if (const char* before = std::getenv("DISPLAY")) m_before = before;
    int fds[2];
    if (pipe(fds) != 0) return false;
    m_pid = Spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (m_pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      Stop(m_pid);
      return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }
  ~PrivateDisplay() {
    if (m_pid <= 0) return;
    Stop(m_pid);
    if (m_before) {
      setenv("DISPLAY", m_before->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  pid_t m_pid = -1;
  std::optional<std::string> m_before;
};

inline bool& WxReady() {
  static bool ready = false;
  return ready;
}

inline std::function<wxApp*()>& AppFactory() {
  static std::function<wxApp*()> factory = [] { return new wxApp; };
  return factory;
}

// The toolkit's critical warnings (GLib's log writer, which every GLib,
// GDK and GTK warning passes) fail the test that caused them: each is a
// fault of a window (a widget laid out below its least size, a call on a
// dead object), not noise.
namespace glib_log {
constexpr int kCritical = G_LOG_LEVEL_CRITICAL;
constexpr int kWarning = G_LOG_LEVEL_WARNING;

// Whether criticals are held back to the end of a scope, where they fail
// the test unless GDK has said meanwhile that the X server destroyed one of
// the program's windows under it: a tray that dies before it has kept the
// icon's window it embeds takes that window with it, and the toolkit's own
// objects complain, before that word and after it, of what they still held
// of it. Nothing the program does comes into it.
inline bool& ToleratingWindowsDestroyedFromOutside() {
  static bool tolerating = false;
  return tolerating;
}
inline bool& WindowDestroyedFromOutside() {
  static bool destroyed = false;
  return destroyed;
}
inline std::vector<std::string>& HeldCriticals() {
  static std::vector<std::string> held;
  return held;
}

inline GLogWriterOutput FailOnCritical(GLogLevelFlags level, const GLogField* fields, gsize count,
                                       gpointer data) {
  if ((level & (kCritical | kWarning)) != 0) {
    std::string domain = "GLib", message;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string key = fields[i].key != nullptr ? fields[i].key : "";
      const char* value = static_cast<const char*>(fields[i].value);
      if (value == nullptr) continue;
      const std::string text =
          fields[i].length < 0 ? std::string(value) : std::string(value, fields[i].length);
      if (key == "GLIB_DOMAIN") domain = text;
      if (key == "MESSAGE") message = text;
    }
    if ((level & kWarning) != 0 && domain == "Gdk" &&
        message.find("unexpectedly destroyed") != std::string::npos)
      WindowDestroyedFromOutside() = true;
    if ((level & kCritical) != 0) {
      if (ToleratingWindowsDestroyedFromOutside())
        HeldCriticals().push_back(domain + "-CRITICAL: " + message);
      else
        ADD_FAILURE() << domain << "-CRITICAL: " << message;
    }
  }
  return g_log_writer_default(level, fields, count, data);
}

inline void Install() { g_log_set_writer_func(&FailOnCritical, nullptr, nullptr); }
}  // namespace glib_log

// While it lives, the toolkit's criticals are held back; as it ends they
// fail the test, unless a window of the program was destroyed by the X
// server meanwhile (see above).
class ToleratingWindowsDestroyedFromOutside {
 public:
  ToleratingWindowsDestroyedFromOutside() {
    glib_log::WindowDestroyedFromOutside() = false;
    glib_log::HeldCriticals().clear();
    glib_log::ToleratingWindowsDestroyedFromOutside() = true;
  }
  ~ToleratingWindowsDestroyedFromOutside() {
    glib_log::ToleratingWindowsDestroyedFromOutside() = false;
    if (!glib_log::WindowDestroyedFromOutside())
      for (const std::string& critical : glib_log::HeldCriticals()) ADD_FAILURE() << critical;
    glib_log::HeldCriticals().clear();
    glib_log::WindowDestroyedFromOutside() = false;
  }
  ToleratingWindowsDestroyedFromOutside(const ToleratingWindowsDestroyedFromOutside&) = delete;
  ToleratingWindowsDestroyedFromOutside& operator=(const ToleratingWindowsDestroyedFromOutside&) = delete;
};

class WxEnvironment : public ::testing::Environment {
 public:
  // Registers the one environment of the program; later calls return it.
  static WxEnvironment* Register() {
    static WxEnvironment* env =
        static_cast<WxEnvironment*>(::testing::AddGlobalTestEnvironment(new WxEnvironment));
    return env;
  }
  static void SetAppFactory(std::function<wxApp*()> factory) { AppFactory() = std::move(factory); }

  void SetUp() override {
    // No D-Bus session for the desktop notifications: they fail at once
    // instead of starting a bus of their own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // the file chooser keeps its settings in memory
    if (!m_display.Start() && std::getenv("DISPLAY") == nullptr) return;
    glib_log::Install();
    wxApp::SetInstance(AppFactory()());
    static char arg0[] = "kestrum_ui_tests";
    static char* argv[] = {arg0, nullptr};
    static int argc = 1;
    WxReady() = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    if (!WxReady()) return;
    platform::ui::InstallWxLogging();
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
          ADD_FAILURE() << "wx assertion " << cond << " " << msg << " in " << func << " at " << file << ":"
                        << line;
        });
    platform::ui::AttachWxUi();
  }
  void TearDown() override {
    platform::ui::DetachUi();
    if (WxReady()) {
      wxTheApp->OnExit();
      wxEntryCleanup();
      WxReady() = false;
    }
  }

 private:
  PrivateDisplay m_display;
};

// Lets the toolkit handle what is pending for about ms milliseconds.
inline void Pump(int ms = 100) {
  const wxLongLong end = wxGetLocalTimeMillis() + ms;
  do {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  } while (wxGetLocalTimeMillis() < end);
}

// Pumps until done() or about ms milliseconds passed; done()'s last answer.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const wxLongLong end = wxGetLocalTimeMillis() + ms;
  while (!done()) {
    if (wxGetLocalTimeMillis() >= end) return done();
    Pump(20);
  }
  return true;
}

// Where the screenshots go: <build>/screenshots.
inline std::string ScreenshotPath(const std::string& name) {
#ifdef KESTRUM_BINARY_DIR
  const std::filesystem::path dir = std::filesystem::path(KESTRUM_BINARY_DIR) / "screenshots";
#else
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrum-screenshots";
#endif
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / (name + ".png")).string();
}

// What the screen shows in rect (screen coordinates, whole screen when
// empty), saved through ImageMagick's import as a PNG; false on failure.
inline bool SaveScreenRect(const wxRect& rect, const std::string& path) {
  std::vector<std::string> args = {"import", "-window", "root"};
  if (!rect.IsEmpty()) {
    args.push_back("-crop");
    args.push_back(std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                   std::to_string(rect.x) + "+" + std::to_string(rect.y));
    args.push_back("+repage");
  }
  args.push_back(path);
  pid_t pid = Spawn(args);
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A rectangle of the toolkit's (logical) screen coordinates in the screen's
// pixels: twice as large under GDK_SCALE=2.
inline wxRect ScreenPixels(const wxWindow* window, const wxRect& rect) {
  const double scale = window->GetContentScaleFactor();
  return wxRect(wxRound(rect.x * scale), wxRound(rect.y * scale), wxRound(rect.width * scale),
                wxRound(rect.height * scale));
}

inline bool SaveScreenshot(wxWindow* window, const std::string& name) {
  window->Raise();
  window->Refresh();
  window->Update();
  Pump(300);
  return SaveScreenRect(ScreenPixels(window, window->GetScreenRect()), ScreenshotPath(name));
}

}  // namespace kestrum::testing

#define KESTRUM_REQUIRE_DISPLAY() \
  if (!::kestrum::testing::WxReady()) FAIL() << "no display: Xvfb is missing and DISPLAY is not set"

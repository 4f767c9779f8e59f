#pragma once
// wxWidgets for window tests under GoogleTest: one application object for the
// whole program, logging to stderr, and assertions that fail the test rather
// than open a box nobody closes.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <spawn.h>
#include <sys/wait.h>

#include <wx/log.h>
#include <wx/time.h>
#include <wx/window.h>

#include <string>

extern char** environ;

namespace zorvane::testing {

inline bool& WxReady() {
  static bool ready = false;
  return ready;
}

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new wxApp);
    static char arg0[] = "zorvane_ui_tests";
    static char* argv[] = {arg0, nullptr};
    static int argc = 1;
    WxReady() = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      ADD_FAILURE() << "wx assertion " << cond << " " << msg << " in " << func << " at " << file << ":" << line;
    });
  }
  void TearDown() override {
    if (WxReady()) {
      wxTheApp->OnExit();
      wxEntryCleanup();
    }
  }
};

// Lets the toolkit handle what is pending for about ms milliseconds.
inline void Pump(int ms = 100) {
  const wxLongLong end = wxGetLocalTimeMillis() + ms;
  do {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  } while (wxGetLocalTimeMillis() < end);
}

// What a window shows on the screen, saved as a PNG; false when it could not
// be taken. The toolkit's own screen copy may give a stale picture, so the
// X server is asked through ImageMagick's import.
inline bool SaveScreenshot(wxWindow* window, const std::string& path) {
  window->Raise();
  window->Refresh();
  window->Update();
  Pump(300);
  const wxRect r = window->GetScreenRect();
  const std::string crop = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
                           "+" + std::to_string(r.y);
  std::string a0 = "import", a1 = "-window", a2 = "root", a3 = "-crop", a4 = crop, a5 = "+repage", a6 = path;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "import", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zorvane::testing

#define ZORVANE_REQUIRE_DISPLAY() \
  if (!::zorvane::testing::WxReady()) FAIL() << "no display: run under Xvfb (tools/test starts one)"

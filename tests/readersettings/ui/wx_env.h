#pragma once
// wxWidgets for window tests under GoogleTest: one application object for the
// whole program, logging to stderr, and assertions that fail the test rather
// than open a box nobody closes.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/time.h>
#include <wx/window.h>

#include <string>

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
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
          ADD_FAILURE() << "wx assertion " << cond << " " << msg << " in " << func << " at " << file << ":"
                        << line;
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

// A window as the toolkit draws it, saved as a PNG; false when it could not
// be drawn. It draws the window into an image of its own, so other test
// programs' windows on the same display never get into the picture.
inline bool SaveScreenshot(wxWindow* window, const std::string& path) {
  window->Raise();
  window->Refresh();
  window->Update();
  Pump(300);
  const wxSize size = window->GetSize();
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(window->GetHandle(), cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return ok;
}

}  // namespace zorvane::testing

#define ZORVANE_REQUIRE_DISPLAY() \
  if (!::zorvane::testing::WxReady()) FAIL() << "no display: run under Xvfb (tools/test starts one)"

#pragma once
// wxWidgets for window tests under GoogleTest: one application object for the
// whole program, logging to stderr, and assertions that fail the test rather
// than open a box nobody closes.

#include <dlfcn.h>
#include <gtest/gtest.h>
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
// programs' windows on the same display never get into the picture. GTK and
// cairo are already loaded with wx; their calls are looked up by name.
inline bool SaveScreenshot(wxWindow* window, const std::string& path) {
  window->Raise();
  window->Refresh();
  window->Update();
  Pump(300);
  using DrawFn = void (*)(void*, void*);
  using SurfaceFn = void* (*)(int, int, int);
  using CreateFn = void* (*)(void*);
  using WriteFn = int (*)(void*, const char*);
  using DestroyFn = void (*)(void*);
  const auto draw = reinterpret_cast<DrawFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
  const auto surface = reinterpret_cast<SurfaceFn>(::dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
  const auto create = reinterpret_cast<CreateFn>(::dlsym(RTLD_DEFAULT, "cairo_create"));
  const auto write = reinterpret_cast<WriteFn>(::dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
  const auto destroy = reinterpret_cast<DestroyFn>(::dlsym(RTLD_DEFAULT, "cairo_destroy"));
  const auto destroySurface = reinterpret_cast<DestroyFn>(::dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
  if (!draw || !surface || !create || !write || !destroy || !destroySurface) return false;
  const wxSize size = window->GetSize();
  void* image = surface(0 /* CAIRO_FORMAT_ARGB32 */, size.x, size.y);
  void* cr = create(image);
  draw(window->GetHandle(), cr);
  destroy(cr);
  const bool ok = write(image, path.c_str()) == 0;
  destroySurface(image);
  return ok;
}

}  // namespace zorvane::testing

#define ZORVANE_REQUIRE_DISPLAY() \
  if (!::zorvane::testing::WxReady()) FAIL() << "no display: run under Xvfb (tools/test starts one)"

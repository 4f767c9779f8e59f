#pragma once
// How well text reads on its ground, measured on what the screen shows: a
// window's screenshot is taken (and kept, to be judged), and in the
// rectangle of a label, a row's cell or a pictogram the ground is the
// colour most of its pixels have and the ink the pixel that stands out
// from it most; their contrast must reach 4.5:1. Under the theme the test
// runs with (GTK_THEME: the Themed* tests run under the light and the dark
// one); the screenshots' names begin with that theme.
//
//   Legibility shot(frame, "display-card");        // <build>/screenshots/dark-display-card.png
//   shot.ExpectReadable(label, "Selected File:");  // a window, or a screen rectangle

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/ui_theme.h"
#include "support/ui/wx_test_env.h"

namespace kestrum::testing {

// "dark" or "light", as the toolkit took the theme; a test run under
// GTK_THEME=...:dark that got a light theme fails here, not later.
inline std::string ThemeName() {
  const bool dark = platform::theme::IsDark();
  if (const char* asked = std::getenv("GTK_THEME")) {
    const bool askedDark = std::string(asked).find(":dark") != std::string::npos;
    EXPECT_EQ(dark, askedDark) << "GTK_THEME=" << asked << " is not the theme in effect";
  }
  return dark ? "dark" : "light";
}

class Legibility {
 public:
  // A screenshot of window (top-level) as it is on the screen now.
  Legibility(wxWindow* window, const std::string& name) {
    m_theme = ThemeName();
    const std::string shot = m_theme + "-" + name;
    EXPECT_TRUE(SaveScreenshot(window, shot));
    m_window = window;
    m_origin = ScreenPixels(window, window->GetScreenRect()).GetTopLeft();
    m_image.LoadFile(ScreenshotPath(shot), wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(m_image.IsOk()) << ScreenshotPath(shot);
  }

  struct Reading {
    wxColour ground, ink;
    double contrast = 0;
  };

  // The ground and the ink in a rectangle of screen coordinates.
  Reading Read(const wxRect& screen) const {
    Reading out;
    if (!m_image.IsOk()) return out;
    const wxRect pixels = ScreenPixels(m_window, screen);
    wxRect area(pixels.GetTopLeft() - m_origin, pixels.GetSize());
    area.Intersect(wxRect(0, 0, m_image.GetWidth(), m_image.GetHeight()));
    if (area.IsEmpty()) return out;
    std::map<unsigned long, int> counts;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
      for (int x = area.GetLeft(); x <= area.GetRight(); ++x) ++counts[Pixel(x, y).GetRGB()];
    unsigned long ground = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts) {
      if (n > most) {
        most = n;
        ground = rgb;
      }
    }
    out.ground.SetRGB(static_cast<wxUint32>(ground));
    out.ink = out.ground;
    out.contrast = 1;
    for (const auto& [rgb, n] : counts) {
      wxColour c;
      c.SetRGB(static_cast<wxUint32>(rgb));
      const double contrast = platform::theme::Contrast(c, out.ground);
      if (contrast > out.contrast) {
        out.contrast = contrast;
        out.ink = c;
      }
    }
    return out;
  }

  // Text (or a pictogram) in the rectangle reads on its ground.
  void ExpectReadable(const wxRect& screen, const std::string& what) const {
    const Reading r = Read(screen);
    EXPECT_GE(r.contrast, platform::theme::kReadableContrast)
        << what << ": " << r.ink.GetAsString(wxC2S_HTML_SYNTAX) << " on "
        << r.ground.GetAsString(wxC2S_HTML_SYNTAX) << " (" << m_theme << " theme)";
  }
  void ExpectReadable(const wxWindow* window, const std::string& what) const {
    ASSERT_NE(window, nullptr) << what;
    EXPECT_TRUE(window->IsShownOnScreen()) << what;
    ExpectReadable(window->GetScreenRect(), what);
  }
  // A ground with no text in the rectangle that the theme's text would
  // read on (a bar whose controls are hidden).
  void ExpectThemeTextReads(const wxRect& screen, const std::string& what) const {
    const Reading r = Read(screen);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    EXPECT_GE(platform::theme::Contrast(text, r.ground), platform::theme::kReadableContrast)
        << what << ": the theme's text " << text.GetAsString(wxC2S_HTML_SYNTAX) << " on "
        << r.ground.GetAsString(wxC2S_HTML_SYNTAX) << " (" << m_theme << " theme)";
  }

  const wxImage& Image() const { return m_image; }

 private:
  wxColour Pixel(int x, int y) const {
    return wxColour(m_image.GetRed(x, y), m_image.GetGreen(x, y), m_image.GetBlue(x, y));
  }

  std::string m_theme;
  const wxWindow* m_window = nullptr;
  wxPoint m_origin;
  wxImage m_image;
};

}  // namespace kestrum::testing

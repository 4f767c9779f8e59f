// The program's shades under the light and the dark theme (Themed*: run
// under both): contrast as the accessibility guidelines count it, colours
// made readable without losing their hue, the light theme's own shades
// kept as they are and a dark theme's lifted from its ground.

#include "platform/ui_theme.h"

#include <gtest/gtest.h>
#include <wx/settings.h>

#include "support/ui/legibility.h"
#include "support/ui/wx_test_env.h"

namespace {

using platform::theme::Contrast;
using platform::theme::kReadableContrast;
using platform::theme::Readable;
using platform::theme::Shade;

TEST(ThemedShades, ContrastAndReadableColours) {
  KESTRUM_REQUIRE_DISPLAY();
  EXPECT_NEAR(Contrast(*wxBLACK, *wxWHITE), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(*wxWHITE, *wxBLACK), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(wxColour(0x12, 0x34, 0x56), wxColour(0x12, 0x34, 0x56)), 1.0, 1e-9);
  // The guidelines' own figures: #777 on white just misses 4.5, #767676
  // just makes it.
  EXPECT_LT(Contrast(wxColour(0x77, 0x77, 0x77), *wxWHITE), kReadableContrast);
  EXPECT_GE(Contrast(wxColour(0x76, 0x76, 0x76), *wxWHITE), kReadableContrast);

  struct Case {
    const char* what;
    wxColour colour, ground;
  };
  const Case cases[] = {
      {"blue on white", *wxBLUE, *wxWHITE},
      {"blue on a dark ground", *wxBLUE, wxColour(0x2d, 0x2d, 0x2d)},
      {"light grey on white", wxColour(0x92, 0x95, 0x95), *wxWHITE},
      {"orange on white", wxColour(255, 128, 0), *wxWHITE},
      {"white on lavender", *wxWHITE, wxColour(240, 240, 255)},
      {"black on a dark ground", wxColour(0x1c, 0x1c, 0x1c), wxColour(0x2d, 0x2d, 0x2d)},
      {"white on a middle blue (only black reads)", *wxWHITE, wxColour(0x35, 0x84, 0xe4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wxColour made = Readable(c.colour, c.ground);
    EXPECT_GE(Contrast(made, c.ground), kReadableContrast) << made.GetAsString(wxC2S_HTML_SYNTAX);
    if (Contrast(c.colour, c.ground) >= kReadableContrast) {
      EXPECT_EQ(made, c.colour);
    }
  }
  // A blue made lighter stays a blue; an orange made darker an orange.
  const wxColour blue = Readable(*wxBLUE, wxColour(0x2d, 0x2d, 0x2d));
  EXPECT_GT(blue.Blue(), blue.Red() + 60);
  const wxColour orange = Readable(wxColour(255, 128, 0), *wxWHITE);
  EXPECT_GT(orange.Red(), orange.Green() + 40);
  EXPECT_GT(orange.Green(), orange.Blue());
}

TEST(ThemedShades, LightShadesUnderTheThemesText) {
  KESTRUM_REQUIRE_DISPLAY();
  const bool dark = kestrum::testing::ThemeName() == "dark";
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  for (const wxColour& light : {wxColour(252, 252, 254), wxColour(240, 240, 255), wxColour(247, 247, 245)}) {
    SCOPED_TRACE(light.GetAsString(wxC2S_HTML_SYNTAX).utf8_string());
    const wxColour shade = Shade(light);
    EXPECT_GE(Contrast(text, shade), kReadableContrast) << shade.GetAsString(wxC2S_HTML_SYNTAX);
    if (dark) {
      // Told from the list's ground, yet near it.
      EXPECT_NE(shade, ground);
      EXPECT_LT(Contrast(shade, ground), 1.5);
    } else {
      EXPECT_EQ(shade, light);
    }
  }
  // The pictograms' ink: their own near-black under a light theme, the
  // theme's text under a dark one.
  const wxColour drawn(0x1c, 0x1c, 0x1c);
  EXPECT_EQ(platform::theme::Ink(drawn), dark ? text : drawn);
}

}  // namespace

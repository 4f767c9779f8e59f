#include "platform/ui_theme.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace platform::theme {

namespace {

// How far a dark theme's ground moves toward the program's light shade:
// enough to tell a stripe or a bar from the list, little enough for the
// theme's text.
constexpr double kDarkLift = 0.08;

double Channel(unsigned char value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const wxColour& c) {
  return 0.2126 * Channel(c.Red()) + 0.7152 * Channel(c.Green()) + 0.0722 * Channel(c.Blue());
}

// The least step toward target at which colour reads on background; the
// end (target itself) when none does.
wxColour TowardUntilReadable(const wxColour& colour, const wxColour& target, const wxColour& background) {
  for (int step = 1; step <= 20; ++step) {
    const wxColour moved = Mix(colour, target, step / 20.0);
    if (Contrast(moved, background) >= kReadableContrast) return moved;
  }
  return target;
}

}  // namespace

bool IsDark() { return wxSystemSettings::GetAppearance().IsDark(); }

double Contrast(const wxColour& a, const wxColour& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour Mix(const wxColour& from, const wxColour& to, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  const auto mix = [amount](unsigned char a, unsigned char b) {
    return static_cast<unsigned char>(std::lround(a + (b - a) * amount));
  };
  return wxColour(mix(from.Red(), to.Red()), mix(from.Green(), to.Green()), mix(from.Blue(), to.Blue()));
}

wxColour Readable(const wxColour& colour, const wxColour& background) {
  if (Contrast(colour, background) >= kReadableContrast) return colour;
  const wxColour lighter = TowardUntilReadable(colour, *wxWHITE, background);
  const wxColour darker = TowardUntilReadable(colour, *wxBLACK, background);
  const bool lightReads = Contrast(lighter, background) >= kReadableContrast;
  const bool darkReads = Contrast(darker, background) >= kReadableContrast;
  if (lightReads && darkReads)  // the nearer of the two
    return Luminance(background) < 0.18 ? lighter : darker;
  if (lightReads) return lighter;
  if (darkReads) return darker;
  return Contrast(lighter, background) >= Contrast(darker, background) ? lighter : darker;
}

wxColour Shade(const wxColour& lightShade) {
  if (!IsDark()) return lightShade;
  return Mix(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), lightShade, kDarkLift);
}

wxColour Ink(const wxColour& drawn) {
  const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  if (Contrast(drawn, ground) >= kReadableContrast) return drawn;
  return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
}

}  // namespace platform::theme

/*
 * Builds the three shared font globals from the settings file, passing each configured face
 * through AvailableFace first, so that a face this machine lacks is replaced before a font is
 * made. The globals are default-constructed, hence not usable for drawing, until CreateMainFonts
 * has run.
 */
#include "core/ui/fonts.h"

#include <wx/fontenum.h>
#include <wx/settings.h>

#include "core/globals.h"
#include "core/layout.h"
#include "platform/ini.h"

wxFont g_MainFont;
wxFont g_SmallFont;
wxFont g_BoldFont;

wxString AvailableFace(const wxString& face) {
  if (!face.empty() && wxFontEnumerator::IsValidFacename(face)) return face;
  if (wxFontEnumerator::IsValidFacename("Arial")) return "Arial";
  return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
}

void CreateMainFonts(wxWindow* window) {
  (void)window;  // wx sizes fonts in points against the screen itself
  const wxFont system = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const std::string savedFace = platform::ini::ReadString("LAYOUT", "Main-FontFace", "", g_SettingsFile, 63);
  const wxString face =
      AvailableFace(savedFace.empty() ? system.GetFaceName() : wxString::FromUTF8(savedFace));
  const int points = GetProfileIntWithDefault("LAYOUT", "Main-FontSize", 0, g_SettingsFile);

  // A setting below 1 takes the desktop font's point size.
  wxFontInfo mainInfo(points >= 1 ? points : system.GetPointSize());
  g_MainFont = wxFont(mainInfo.FaceName(face).Family(wxFONTFAMILY_SWISS));
  // Bold returns a copy, so g_MainFont keeps its weight.
  g_BoldFont = g_MainFont.Bold();

  const std::string smallFace =
      platform::ini::ReadString("LAYOUT", "Main-SmallFontFace", "", g_SettingsFile, 63);
  const int smallHeight = GetProfileIntWithDefault("LAYOUT", "Main-SmallFontSize", 12, g_SettingsFile);
  // A wxSize asks for a pixel height; an empty small face reuses the main face already resolved.
  g_SmallFont = wxFont(wxFontInfo(wxSize(0, smallHeight > 0 ? smallHeight : 12))
                           .FaceName(smallFace.empty() ? face : AvailableFace(wxString::FromUTF8(smallFace)))
                           .Family(wxFONTFAMILY_SWISS));
}

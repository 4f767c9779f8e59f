/*
 * Fills a toolbar with pictures cut from two strips and gives it its texts afterwards. LoadToolBar
 * adds each tool with a placeholder label, SetButtonText replaces labels by position, and
 * FitButtonSize comes last because Realize lays the bar out with the labels it then has.
 */
#include "viewer/ui/text_toolbar.h"

namespace {

constexpr const char* kPlaceholder = "holding value";

wxBitmap Cut(const wxBitmap& strip, int image, const wxSize& size) {
  const wxRect r(image * size.x, 0, size.x, size.y);
  // GetRight is the last pixel inside the rectangle: image 2 at 48 x 32 spans x 96 to 143, so the
  // strip must be at least 144 wide.
  if (!strip.IsOk() || r.GetRight() >= strip.GetWidth() || r.GetBottom() >= strip.GetHeight()) return {};
  return strip.GetSubBitmap(r);
}

}  // namespace

CTextToolBar::CTextToolBar(wxWindow* parent, wxWindowID id)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize,
                wxTB_FLAT | wxTB_TEXT | wxTB_HORIZONTAL | wxTB_NODIVIDER) {}

bool CTextToolBar::LoadToolBar(std::span<const TextToolButton> buttons, const wxBitmap& normal,
                               const wxBitmap& disabled, const wxSize& imageSize) {
  m_imageSize = imageSize;
  SetToolBitmapSize(imageSize);
  bool ok = true;
  for (const TextToolButton& button : buttons) {
    if (button.command == 0) {
      AddSeparator();
      continue;
    }
    const wxBitmap picture = Cut(normal, button.image, imageSize);
    // The button is added even so, with a bitmap of the same size, so later positions do not
    // shift.
    if (!picture.IsOk()) ok = false;
    wxBitmap grey = Cut(disabled, button.image, imageSize);
    AddTool(WxId(button.command), kPlaceholder, picture.IsOk() ? picture : wxBitmap(imageSize.x, imageSize.y),
            grey.IsOk() ? grey : wxNullBitmap, wxITEM_NORMAL);
  }
  return ok;
}

void CTextToolBar::SetButtonText(int index, const wxString& text) {
  // The negative test comes first, since -1 cast to size_t would be a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= GetToolsCount()) return;
  wxToolBarToolBase* tool = GetToolByPos(index);
  if (tool == nullptr || tool->IsSeparator()) return;
  tool->SetLabel(text);
  tool->SetShortHelp(text);
}

void CTextToolBar::FitButtonSize() {
  // GTK gives every button of a toolbar the size of the largest; the
  // pictures keep their size.
  SetToolBitmapSize(m_imageSize);
  Realize();
}

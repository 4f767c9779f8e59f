#pragma once
// The toolbar with a text under each picture, used by the display window and
// by the main frame. The owner lists its buttons (command and picture), then
// puts the real texts on them and fits the bar:
//
//   auto* bar = new CTextToolBar(frame);
//   bar->LoadToolBar(kButtons, LoadResourceBitmap("bitmaps/x.png"),
//                    LoadResourceBitmap("bitmaps/x_disabled.png"), wxSize(48, 32));
//   bar->SetButtonText(0, "Print Preview"); ...
//   bar->FitButtonSize();
//   frame->SetToolBar(bar);
//
// GTK lights a button up under the pointer itself, so the bar takes no
// separate "hot" pictures.

#include <wx/bitmap.h>
#include <wx/toolbar.h>

#include <span>

#include "resources/resource_ids.h"

// One button: its command number (0 for a separator) and its picture's
// position in the strip.
struct TextToolButton {
  int command = 0;
  int image = 0;
};

class CTextToolBar : public wxToolBar {
 public:
  explicit CTextToolBar(wxWindow* parent, wxWindowID id = WxId(IDW_TEXT_TOOLBAR));

  // Adds the buttons, each with its picture cut from the strips (imageSize
  // each, left to right) and the placeholder text "holding value"; false
  // when a strip is missing or too short for a button's picture.
  bool LoadToolBar(std::span<const TextToolButton> buttons, const wxBitmap& normal, const wxBitmap& disabled,
                   const wxSize& imageSize);
  // The text of the tool at position index (separators count).
  void SetButtonText(int index, const wxString& text);
  // Every button as large as the largest one's picture and text; shows the
  // bar as it now is.
  void FitButtonSize();

 private:
  wxSize m_imageSize{48, 32};
};

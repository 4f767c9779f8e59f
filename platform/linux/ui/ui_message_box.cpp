#include "platform/ui_message_box.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcscreen.h>
#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>

#include <algorithm>

#include "platform/linux/ui/toolkit.h"

namespace platform::ui {
namespace {

// The window manager writes a box's caption on its frame and cuts one that
// is wider than the box in the middle ("Kestru…nloader"). The toolkit makes
// the box's window only once the box runs: then the box is made at least as
// wide as its caption in a bold title font, with room for the frame's icon
// and buttons.
constexpr int kCaptionFrameRoom = 140;

void WidenForCaption(wxDialog& box, const wxString& caption, const std::shared_ptr<bool>& open) {
  if (caption.empty()) return;
  wxScreenDC dc;
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.MakeBold();
  font.MakeLarger();
  dc.SetFont(font);
  const int width = dc.GetTextExtent(caption).x + kCaptionFrameRoom;
  wxTheApp->CallAfter([&box, open, width] {
    if (*open && box.GetHandle() != nullptr) toolkit::SetSizeRequest(box.GetHandle(), width, -1);
  });
}

// The toolkit's own box (the copy-failure box) once its window exists:
//  - GTK 3 draws no icon in it whatever kind it is told: it is given the
//    desktop's icon for its kind as its image;
//  - its label wraps at about 50 characters, breaking a path at a blank in
//    a folder's name: the label may grow to its longest line (within reason).
constexpr int kLongestBoxLine = 150;

void FinishToolkitBox(wxMessageDialogBase& box, const std::shared_ptr<bool>& open) {
  if (dynamic_cast<wxMessageDialog*>(&box) == nullptr) return;
  const long kind = box.GetMessageDialogStyle() & wxICON_MASK;
  const char* name = kind == wxICON_WARNING       ? "dialog-warning"
                     : kind == wxICON_ERROR       ? "dialog-error"
                     : kind == wxICON_QUESTION    ? "dialog-question"
                     : kind == wxICON_INFORMATION ? "dialog-information"
                                                  : nullptr;
  int longest = 0;
  for (const wxString& line : wxSplit(box.GetMessage(), '\n', '\0'))
    longest = std::max(longest, static_cast<int>(line.length()));
  longest = std::min(longest, kLongestBoxLine);
  wxTheApp->CallAfter([&box, open, name, longest] {
    if (*open && box.GetHandle() != nullptr) toolkit::FinishMessageDialog(box.GetHandle(), name, longest);
  });
}

}  // namespace

std::string WrapMessageText(const std::string& text, std::size_t columns) {
  std::string out = text;
  std::size_t lineStart = 0;
  std::size_t blank = std::string::npos;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      lineStart = i + 1;
      blank = std::string::npos;
    } else if (out[i] == ' ') {
      blank = i;
    }
    // A line that is a path stays whole: broken at a blank in a folder's
    // name it would read as two.
    if (out[lineStart] == '/') continue;
    // Bytes that continue a UTF-8 character take no column.
    std::size_t width = 0;
    for (std::size_t j = lineStart; j <= i; ++j) width += (static_cast<unsigned char>(out[j]) & 0xC0) != 0x80;
    if (width > columns && blank != std::string::npos && blank > lineStart) {
      out[blank] = '\n';
      lineStart = blank + 1;
      blank = std::string::npos;
    }
  }
  return out;
}

std::unique_ptr<wxMessageDialogBase> MakeMessageBox(wxWindow* owner, const std::string& text,
                                                    const std::string& caption, long style, bool toolkitBox) {
  const bool kind = (style & (wxICON_INFORMATION | wxICON_WARNING | wxICON_ERROR | wxICON_QUESTION)) != 0;
  const wxString message = wxString::FromUTF8(kind ? WrapMessageText(text) : text);
  const wxString title = wxString::FromUTF8(caption);
  std::unique_ptr<wxMessageDialogBase> box;
  if (toolkitBox || !kind) {
    box = std::make_unique<wxMessageDialog>(owner, message, title, style);
  } else {
    box = std::make_unique<wxGenericMessageDialog>(owner, message, title, style);
    // Ctrl+C copies the box's whole text, as the toolkit's own box lets its
    // text be selected and copied (to pass an error on, say).
    box->Bind(wxEVT_CHAR_HOOK, [text](wxKeyEvent& event) {
      if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 'c') &&
          wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
        return;
      }
      event.Skip();
    });
  }
  // Escape answers as the toolkit's own box does: No where there is no
  // Cancel, OK where OK is the only button.
  if ((style & wxYES_NO) && !(style & wxCANCEL)) box->SetEscapeId(wxID_NO);
  if (!(style & (wxYES_NO | wxCANCEL))) box->SetEscapeId(wxID_OK);
  return box;
}

int ShowMessageBoxModal(wxMessageDialogBase& box, const std::string& caption) {
  const auto open = std::make_shared<bool>(true);
  WidenForCaption(box, wxString::FromUTF8(caption), open);
  FinishToolkitBox(box, open);
  const int result = box.ShowModal();
  *open = false;
  return result;
}

void ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, long icon) {
  const std::unique_ptr<wxMessageDialogBase> box = MakeMessageBox(owner, text, caption, wxOK | icon);
  ShowMessageBoxModal(*box, caption);
}

}  // namespace platform::ui

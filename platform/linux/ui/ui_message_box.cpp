#include "platform/ui_message_box.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcscreen.h>
#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>

namespace platform::ui {
namespace {

// The window manager writes a box's caption on its frame and cuts one that
// is wider than the box in the middle ("Kestru…nloader"). The toolkit makes
// the box's window only once the box runs: then the box is made at least as
// wide as its caption in a bold title font, with room for the frame's icon
// and buttons.
constexpr int kCaptionFrameRoom = 140;

void WidenForCaption(wxDialog& box, const wxString& caption, const std::shared_ptr<bool>& open) {
  using SizeRequest = void (*)(void*, int, int);
  static auto sizeRequest = reinterpret_cast<SizeRequest>(dlsym(RTLD_DEFAULT, "gtk_widget_set_size_request"));
  if (sizeRequest == nullptr || caption.empty()) return;
  wxScreenDC dc;
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.MakeBold();
  font.MakeLarger();
  dc.SetFont(font);
  const int width = dc.GetTextExtent(caption).x + kCaptionFrameRoom;
  wxTheApp->CallAfter([&box, open, width] {
    if (*open && box.GetHandle() != nullptr) sizeRequest(box.GetHandle(), width, -1);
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
  const int result = box.ShowModal();
  *open = false;
  return result;
}

void ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, long icon) {
  const std::unique_ptr<wxMessageDialogBase> box = MakeMessageBox(owner, text, caption, wxOK | icon);
  ShowMessageBoxModal(*box, caption);
}

}  // namespace platform::ui

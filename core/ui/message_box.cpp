/*
 * Turns a button set and an icon into a wx message dialog and turns the dialog's result back into
 * an answer. Sets with Retry or Skip borrow the OK, Yes and No buttons under new labels, so
 * MakeMessageBox and MessageAnswerOf must agree on which button stands for what.
 */
#include "core/ui/message_box.h"

#include <wx/msgdlg.h>

#include "core/globals.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "platform/ui_message_box.h"

std::unique_ptr<wxMessageDialogBase> MakeMessageBox(wxWindow* owner, const std::string& text,
                                                    const std::string& caption, MessageButtons buttons,
                                                    MessageIcon icon) {
  long style = 0;
  switch (buttons) {
    case MessageButtons::Ok:
      style = wxOK;
      break;
    case MessageButtons::OkCancel:
    // Retry is the OK button here; it gets its own label further down.
    case MessageButtons::RetryCancel:
      style = wxOK | wxCANCEL;
      break;
    case MessageButtons::RetrySkipCancel:
      // Yes stands for Retry and No for Skip.
      style = wxYES_NO | wxCANCEL;
      break;
    case MessageButtons::YesNo:
      style = wxYES_NO;
      break;
    case MessageButtons::YesNoCancel:
      style = wxYES_NO | wxCANCEL;
      break;
    case MessageButtons::YesNoDefaultNo:
      style = wxYES_NO | wxNO_DEFAULT;
      break;
    case MessageButtons::YesNoCancelDefaultNo:
      style = wxYES_NO | wxCANCEL | wxNO_DEFAULT;
      break;
  }
  switch (icon) {
    case MessageIcon::None:
      style |= wxICON_NONE;
      break;
    case MessageIcon::Information:
      style |= wxICON_INFORMATION;
      break;
    case MessageIcon::Warning:
      style |= wxICON_WARNING;
      break;
    case MessageIcon::Error:
      style |= wxICON_ERROR;
      break;
    case MessageIcon::Question:
      style |= wxICON_QUESTION;
      break;
  }
  // A path in the text may not be UTF-8: its bytes are shown as well as
  // they go.
  std::unique_ptr<wxMessageDialogBase> box =
      platform::ui::MakeMessageBox(owner, pages::ValidUtf8(text), caption, style);
  // The buttons' own words, as text: GTK shows a stock Retry button as OK.
  const auto label = [](int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); };
  if (buttons == MessageButtons::RetryCancel) box->SetOKCancelLabels(label(1161), label(465));
  if (buttons == MessageButtons::RetrySkipCancel)
    box->SetYesNoCancelLabels(label(1161), label(1162), label(465));
  return box;
}

// Needs the same button set the box was made with: wxID_YES means Retry for RetrySkipCancel, but
// Yes for YesNoCancel.
MessageAnswer MessageAnswerOf(int result, MessageButtons buttons) {
  switch (result) {
    case wxID_OK:
      return buttons == MessageButtons::RetryCancel ? MessageAnswer::Retry : MessageAnswer::Ok;
    case wxID_YES:
      return buttons == MessageButtons::RetrySkipCancel ? MessageAnswer::Retry : MessageAnswer::Yes;
    case wxID_NO:
      return buttons == MessageButtons::RetrySkipCancel ? MessageAnswer::Skip : MessageAnswer::No;
    // Any other result, such as wxID_CANCEL, counts as Ok for a box with only that button and as
    // Cancel for the rest, so a caller of a YesNo box can get Cancel too.
    default:
      return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
  }
}

MessageAnswer ShowMessageBoxOver(wxWindow* owner, const std::string& text, MessageButtons buttons,
                                 MessageIcon icon, const std::string& caption) {
  // The pointer is loaded once, so the test and the call use the same frame.
  if (MainFrameServices* frame = g_MainFrame.load())
    return frame->ShowMessageOver(owner, text, buttons, icon, caption);
  const std::string title = caption.empty() ? g_MessageCaption : caption;
  const std::unique_ptr<wxMessageDialogBase> box = MakeMessageBox(owner, text, title, buttons, icon);
  return MessageAnswerOf(platform::ui::ShowMessageBoxModal(*box, title), buttons);
}

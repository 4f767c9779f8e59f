#pragma once
// The program's message boxes as its windows show them: built by the one
// builder of both programs (platform/ui_message_box.h) from the buttons and
// icon of the main frame's services, with the buttons' own words.

#include <memory>
#include <string>

#include "core/main_frame_services.h"

class wxMessageDialogBase;
class wxWindow;

// A box of owner (null: a box of no window, as at start-up): the generic
// box, which draws the icon of its kind, its whole text copied by Ctrl+C,
// the buttons' own words, and Escape as the toolkit's own box answers it.
// A text that is not UTF-8 (a path) is shown as well as its bytes go.
std::unique_ptr<wxMessageDialogBase> MakeMessageBox(wxWindow* owner, const std::string& text,
                                                    const std::string& caption, MessageButtons buttons,
                                                    MessageIcon icon);
// The answer of a box of buttons that ended with result (wxID_OK, ...).
MessageAnswer MessageAnswerOf(int result, MessageButtons buttons);

// A message box or question over owner, the window whose work it speaks of,
// with caption g_MessageCaption (or caption when not empty): through the
// main frame's services where there is a frame (which ends it when the
// program closes), else shown here. User-interface thread only.
MessageAnswer ShowMessageBoxOver(wxWindow* owner, const std::string& text, MessageButtons buttons,
                                 MessageIcon icon, const std::string& caption = {});

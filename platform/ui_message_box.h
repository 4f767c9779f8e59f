#pragma once
// The one message box of both programs: the toolkit's generic box, which
// draws the desktop's icon of its kind (GTK 3 draws none in its own box),
// copies its whole text on Ctrl+C, answers Escape as the toolkit's own box
// does, and is made as wide as its caption under a window manager. In
// kestrum_platform_ui.

#include <wx/msgdlg.h>

#include <cstddef>
#include <memory>
#include <string>

namespace platform::ui {

// text with a line break put in for the blank nearest before each line's
// columns-th character, its own line breaks kept: the toolkit's generic
// box sizes itself to its longest line, and a path's long line runs off the
// screen.
std::string WrapMessageText(const std::string& text, std::size_t columns = 80);

// A box of owner (null: a box of no window) with text (UTF-8) and caption.
// style: the buttons (wxOK, wxOK | wxCANCEL, wxYES_NO, wxYES_NO | wxCANCEL)
// and one wxICON_ flag. toolkitBox: the toolkit's own box instead (for a
// box of no kind, and where the buttons' mnemonics matter).
std::unique_ptr<wxMessageDialogBase> MakeMessageBox(wxWindow* owner, const std::string& text,
                                                    const std::string& caption, long style,
                                                    bool toolkitBox = false);

// Shows the box modal, as wide as its caption under a window manager; its
// answer (wxID_OK, wxID_YES, ...).
int ShowMessageBoxModal(wxMessageDialogBase& box, const std::string& caption);

// Makes and shows a box with only OK.
void ShowMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, long icon);

}  // namespace platform::ui

#pragma once
// The folder browser of CFolderPicker: the desktop's folder chooser
// (wxDirDialog), opened on the user-interface thread whichever thread asks
// (a backup asks from its worker, which waits for the answer and must hold
// no lock meanwhile). The chosen path is taken whole, however long.

#include <functional>
#include <string>

class wxWindow;

// Installs the browser for every CFolderPicker; the application calls it
// once at start-up. The chooser belongs to the window the command came from:
// the program's active top-level window, else mainWindow's (the main frame),
// never a display window that merely was active last.
void InstallFolderBrowser(std::function<wxWindow*()> mainWindow = {});

// The chooser itself, on the user-interface thread: true with folder set to
// the pick. owner null: the application's top window. flags: kBrowseDefault or kBrowseNoNewFolder.
bool BrowseForFolder(wxWindow* owner, const std::string& title, int flags, std::string& folder);

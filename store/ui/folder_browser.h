#pragma once
// The folder browser of CFolderPicker: the desktop's folder chooser
// (wxDirDialog), opened on the user-interface thread whichever thread asks
// (a backup asks from its worker, which waits for the answer and must hold
// no lock meanwhile). The chosen path is taken whole, however long.

#include <string>

class wxWindow;

// Installs the browser for every CFolderPicker; the application calls it
// once at start-up. The chooser belongs to the application's top window (the
// main frame) at the time it opens.
void InstallFolderBrowser();

// The chooser itself, on the user-interface thread: true with folder set to
// the pick. owner null: the application's top window. flags: kBrowseDefault or kBrowseNoNewFolder.
bool BrowseForFolder(wxWindow* owner, const std::string& title, int flags, std::string& folder);

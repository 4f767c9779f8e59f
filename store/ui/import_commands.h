#pragma once
// The store's menu commands, one entry each for the main frame's handlers:
//
//   32779 "Select Files To Import"  OnImportSelectedFilesCommand(this, store)
//   32783 "Read VU Files"           OnReadVuFilesCommand(this, store)
//   32843 "Import Entire Folders"   OnImportFoldersCommand(store)
//   32834 "From Other Software"     OnImportOtherSoftwareCommand(store)
//
// They run on the user-interface thread. Every question goes through the
// main frame's ShowMessage, asked while the store's index lock is free; the
// progress shows in the store's progress window (CreateStoreProgressWindow)
// and the status bar. The three imports do nothing while the main frame is
// busy and hold its busy flag while they run; "Read VU Files" is always
// allowed, as its files reach the index through the folder watch.

#include <string>
#include <vector>

#include "store/file_store.h"

class wxWindow;

// Picks files with the import dialog (texts 180, 181, 182) starting in the
// import folder, then imports each under its own name. The files imported.
int OnImportSelectedFilesCommand(wxWindow* parent, CFileStore& store);
// Picks vehicle-unit files with the read dialog (texts 185, 181, 186)
// starting in the copy folder, then stores each under the naming template.
// The files stored.
int OnReadVuFilesCommand(wxWindow* parent, CFileStore& store);
// The folder chooser (text 1470), the sub-folder question (text 1471) and
// the folder import with its summary; then the index is refreshed.
StoreRun OnImportFoldersCommand(CFileStore& store);
// Offers the data of earlier installations and other programs (texts 220 to
// 223, or 221 when there is none) and the other vendor's archive (text 224);
// then the index is refreshed.
void OnImportOtherSoftwareCommand(CFileStore& store);

// The file choice of the two file commands, on the user-interface thread:
// the paths chosen, none when cancelled. title, okText: text numbers;
// folder: where it starts.
std::vector<std::string> ChooseStoreFiles(wxWindow* parent, int title, int okText, const std::string& folder,
                                          const std::string& defaultExtension);

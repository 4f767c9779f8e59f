#pragma once
// Every road by which a file comes to be shown ends here: a file named on the
// command line or handed over by a second start, dropped on the main window,
// double-clicked in the navigator. The file is imported into the store when
// the user agrees, and its stored copy is shown; a file the store holds
// already is shown without a question.

#include <functional>
#include <string>

class CFileStore;

// Shows a stored file: its path in the store and the record's type.
using ShowStoredFile = std::function<void(const std::string& path, int kind)>;

// A file of the store is shown as it is. Any other file: asks text 830 "Do
// you want to import this file into Kestrum?", imports the file and shows
// the stored copy, whether it was copied now or was there before (the store
// asks before it replaces one). True when a file was shown.
bool ImportAndShowFile(CFileStore& store, const std::string& path, const ShowStoredFile& show);

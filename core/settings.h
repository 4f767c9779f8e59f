#pragma once
// The data root, the settings file and the store's folder settings.
//
// All settings live in "Kestrum.ini" in the data root ($KESTRUM_DATA_ROOT when
// set, else $XDG_DATA_HOME/Kestrum, by default ~/.local/share/Kestrum), read
// and written through platform/ini.h. Each component reads its own keys with
// its own defaults; this header holds the keys of section [FILES].

#include <array>
#include <string>
#include <string_view>

// ---- start-up ---------------------------------------------------------------

// The data root as the environment names it (not created).
std::string GetDataRoot();

// Fills the program globals of core/globals.h in this order: g_ProgramFolder
// (the data root, never the program's own folder), g_DataFolder (created),
// g_SettingsFile, g_TempFolder (created), g_DeletedFolder ([FILES]
// DeletedDirectory or the data root + "/deleted", created) and
// g_CommonDocumentsFolder. Creating a folder may fail without effect: the
// writes there fail later and are reported where they happen.
//
// The text table needs g_SettingsFile and the version text needs the text
// table, so start-up goes: InitProgramGlobals, g_TextTable.Init,
// InitVersionText.
//
// False, with the system's reason in problem, when the data root cannot be
// made: the globals then still name it (never the program's folder), and
// the program cannot run.
bool InitProgramGlobals(std::string* problem = nullptr);

// Makes the card and vehicle-unit folders of the store where missing; they
// are the user's alone, as the data root is.
void CreateStoreFolders();

// The product version as four comma-separated numbers ("5,2,0,0"), built in.
std::string GetProductVersion();
// Text 233 "Version", a blank and the first three numbers of the product
// version ("Version 5.2.0"); stored in g_VersionText and returned.
std::string InitVersionText();

// ---- tachograph file extensions ----------------------------------------------

// The extensions the store treats as tachograph files: the one list of
// every import (folders, the stick, the folder watch, removable drives) and
// of the file dialogs. "tgd" is among them: the program writes such files
// and sends them to sticks, so it takes them back.
inline constexpr std::array<std::string_view, 4> TachographFileExtensions = {"esm", "ddd", "crd", "tgd"};
// The extensions that can be associated with the program.
inline constexpr std::array<std::string_view, 3> AssociableFileExtensions = {"ESM", "DDD", "TGD"};

// ---- [FILES] folders ---------------------------------------------------------------

// The folder in [FILES] with its default: card and VU data folders under the
// data root ("card", "VU"); the import, copy and export dialogs' last folders
// default to the relative name "Data" (see ResolveFolder).
std::string GetCardDataDirectory();
std::string GetVUDataDirectory();
std::string GetImportDirectory();
std::string GetCopyVUDirectory();
std::string GetExportDirectory();

// The card and VU setters check that the folder can be written, then store
// it; the others only store it and say nothing when the settings file cannot
// be written. False, with the setting unchanged, when the folder is refused.
bool SetCardDataDirectory(const std::string& folder);
bool SetVUDataDirectory(const std::string& folder);
bool SetImportDirectory(const std::string& folder);
bool SetCopyVUDirectory(const std::string& folder);
bool SetExportDirectory(const std::string& folder);

// A folder as an absolute, normalised path: a relative folder is taken
// relative to the data root, never to the current directory, and stays
// inside it: a ".." at the data root is the data root itself, so no setting
// names a folder elsewhere by climbing out of it.
std::string ResolveFolder(const std::string& folder);

// The folder a file dialog opens at for a remembered folder: that folder
// (made absolute by ResolveFolder) when it exists, else the user's documents
// folder, else the home folder. The default "Data" exists only once made.
std::string DialogStartFolder(const std::string& folder);

// True when the folder exists and can be written; else text 842 in an error
// box and false.
bool CheckFolderWritable(const std::string& folder);

// Stores the folder, made absolute by ResolveFolder, as [FILES] key. A folder
// that is not an existing directory gives text 126 and false. A failed write
// gives text 841 when report is set; the result is the write's result. The
// process's current directory is never changed.
bool StoreFolderSetting(const std::string& key, const std::string& folder, bool report);

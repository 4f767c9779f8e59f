#pragma once
// Program-wide paths and texts. They are filled once at start-up, before any
// worker thread runs, and only read afterwards.

#include <string>

extern std::string g_ProgramFolder;          // the data root: never the program's own folder
extern std::string g_DataFolder;             // data root, holds the settings file
extern std::string g_SettingsFile;           // g_DataFolder + "/Kestrum.ini"
extern std::string g_TempFolder;             // g_DataFolder + "/temp"
extern std::string g_DeletedFolder;          // [FILES] DeletedDirectory
extern std::string g_CommonDocumentsFolder;  // the user's documents folder
extern std::string g_MessageCaption;         // caption of message boxes and balloons
extern std::string g_VersionText;            // "Version 5.2.0"
extern std::string g_ImportSourceFolder;     // another program's archive folder, once found

/*
 * Holds the single definitions of the shared strings, which start out empty.
 */
#include "core/globals.h"

std::string g_ProgramFolder;
std::string g_DataFolder;
std::string g_SettingsFile;
std::string g_TempFolder;
std::string g_DeletedFolder;
std::string g_CommonDocumentsFolder;
std::string g_MessageCaption;
std::string g_VersionText;
std::string g_ImportSourceFolder;

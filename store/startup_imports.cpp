#include "store/startup_imports.h"

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "platform/ini.h"
#include "store/imports.h"

void RunStartupImports(CFileStore& store) {
  if (platform::ini::ReadInt("GENERAL", "PREVIOUSVERSIONCHECK", 0, g_SettingsFile) == 0) {
    ImportOtherProgramsData(store, true);
    platform::ini::WriteString("GENERAL", "PREVIOUSVERSIONCHECK", "1", g_SettingsFile);
  }
  // A program closed meanwhile asks nothing more: its questions would get
  // the No that a closing program gives, and that No would be kept as the
  // user's answer (the archive never offered again).
  if (mainframe::IsClosing()) return;
  switch (platform::ini::ReadInt("GENERAL", "FERROLINKIMPORT", 1, g_SettingsFile)) {
    case 1:
      platform::ini::WriteInt("GENERAL", "FERROLINKIMPORT", ImportOtherDownloaderArchive(store, false),
                              g_SettingsFile);
      break;
    case 2:
      ImportOtherDownloaderArchive(store, true);
      break;
    default:
      break;
  }
}

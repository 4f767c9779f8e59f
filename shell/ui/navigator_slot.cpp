/*
 * Creates the navigator and connects it to the main frame; both handlers hold the frame by
 * reference, so it must outlive them.
 */
#include "shell/ui/navigator_slot.h"

#include "shell/ui/main_frame.h"
#include "shell/ui/nav_frame.h"

CNavFrame* CreateNavigatorWindow(CMainFrame& frame) {
  CNavFrame* nav = CreateNavigator(&frame, frame.Host().Store());
  nav->SetOpenFileHandler(
      [&frame](const std::string& path, uint8_t type) { frame.Host().OpenInDisplayFrame(path, type); });
  nav->SetSendFilesHandler([&frame](const NavSendRequest& request) { frame.SendFiles(request); });
  nav->SetPrintData(frame.Host().PrintData());
  return nav;
}

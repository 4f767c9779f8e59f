#include "shell/ui/main_frame_commands.h"

#include "resources/resource_ids.h"
#include "shell/ui/kestrumh_app.h"
#include "shell/ui/main_frame.h"

namespace {

// ---- rules ----------------------------------------------------------------------

bool NotBusy(const CMainFrame& frame) { return !frame.m_bBusy.load(); }
bool ToolbarShown(const CMainFrame& frame) { return frame.TextToolBar() && frame.TextToolBar()->IsShown(); }
bool StatusBarShown(const CMainFrame& frame) { return frame.StatusBar() && frame.StatusBar()->IsShown(); }

// ---- actions -----------------------------------------------------------------------

bool CardReadable(const CMainFrame& frame) { return frame.Host().CanReadCard(); }

void OpenNavigator(CMainFrame& frame) { frame.OpenNavigator(); }
void ReadCard(CMainFrame& frame) { frame.Host().RequestCardRead(); }
void OpenUserGuide(CMainFrame& frame) { frame.OpenUserGuide("Navigate"); }
void ToggleToolbar(CMainFrame& frame) { frame.ToggleToolbar(); }
void ToggleStatusBar(CMainFrame& frame) { frame.ToggleStatusBar(); }
void TrayShowHide(CMainFrame& frame) { frame.OnTrayShowHide(); }
void Exit(CMainFrame& frame) { frame.OnExit(); }

void About(CKestrumhApp& app) { app.OnAppAbout(); }
bool AboutClosed(const CKestrumhApp& app) { return !app.IsAboutOpen(); }
[[maybe_unused]] bool OptionsAllowed(const CKestrumhApp& app) { return app.CanOpenOptions(); }

// The rows without an action wait for their windows; each comment names the
// window and what its row will run.
constexpr MainFrameCommand kMainFrameCommands[] = {
    // id                 action            enabled  checked
    {ID_FILE_NEW,         OpenNavigator,    nullptr, nullptr},
    {ID_WINDOW_NEW,       OpenNavigator,    nullptr, nullptr},
    {ID_READ_CARD,        ReadCard,         CardReadable, nullptr},  // the card reader monitor, through the host
    {ID_READ_VU_FILES,    nullptr,          nullptr, nullptr},  // store windows: the "Read VU Files" command
    {ID_CONNECT_VU,       nullptr,          nullptr, nullptr},  // vehicle-unit download dialog
    {ID_REPORTS,          nullptr,          nullptr, nullptr},  // navigator: its Reports command and rule
    {ID_FILE_OPEN,        nullptr,          nullptr, nullptr},  // navigator: as Reports
    {ID_EMAIL,            nullptr,          nullptr, nullptr},  // navigator: as Reports
    {ID_BACKUP,           nullptr,          NotBusy, nullptr},  // backup sheet: CMainFrame::OnBackup with it
    {ID_SEND_FILES,       nullptr,          NotBusy, nullptr},  // navigator and send wizard: send the selection
    {ID_IMPORT_FOLDERS,   nullptr,          NotBusy, nullptr},  // store windows: "Import Entire Folders"
    {ID_IMPORT_FILES,     nullptr,          NotBusy, nullptr},  // store windows: "Select Files To Import"
    {ID_IMPORT_OTHER,     nullptr,          NotBusy, nullptr},  // store windows: "From Other Software"
    {ID_FILE_DIAGNOSTICS, nullptr,          nullptr, nullptr},  // navigator: the selected file's diagnostics
    {ID_EXPORT_TO_FILE,   nullptr,          nullptr, nullptr},  // display window: its view's export
    {ID_USER_GUIDE,       OpenUserGuide,    nullptr, nullptr},
    {ID_VIEW_TOOLBAR,     ToggleToolbar,    nullptr, ToolbarShown},
    {ID_VIEW_STATUS_BAR,  ToggleStatusBar,  nullptr, StatusBarShown},
    {ID_TRAY_SHOW_HIDE,   TrayShowHide,     nullptr, nullptr},
    {ID_EXIT,             Exit,             nullptr, nullptr},
    {ID_TRAY_EXIT,        Exit,             nullptr, nullptr},
    {ID_EXIT_CLOSE,       Exit,             nullptr, nullptr},
};

constexpr ApplicationCommand kApplicationCommands[] = {
    // id               action   enabled      checked
    {ID_APP_ABOUT,      About,   AboutClosed, nullptr},
    {ID_OPTIONS,        nullptr, nullptr,     nullptr},  // options sheet: CKestrumhApp::OnOptions with it, OptionsAllowed
    {ID_CHECK_UPDATE,   nullptr, nullptr,     nullptr},  // web page dialog: the update check page
};

}  // namespace

std::span<const MainFrameCommand> MainFrameCommands() { return kMainFrameCommands; }
std::span<const ApplicationCommand> ApplicationCommands() { return kApplicationCommands; }

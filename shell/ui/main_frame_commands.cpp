/*
 * Two constant tables tie command ids to small functions, one table acting on the main frame and
 * the other on the application object. Every action and rule is a plain function taking its target
 * by reference, because a row holds bare function pointers. BindCommandRows takes the spans
 * returned at the end, asks a row's rules on update events and asks the enabled rule again before
 * it runs the action.
 */
#include "shell/ui/main_frame_commands.h"

#include "resources/resource_ids.h"
#include "shell/ui/kestrumh_app.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/web_dialog.h"

namespace {

// ---- rules ----------------------------------------------------------------------

bool NotBusy(const CMainFrame& frame) { return !frame.m_bBusy.load(); }
// The bar may not exist, so the pointer is tested first; without a bar the item shows unchecked.
bool ToolbarShown(const CMainFrame& frame) { return frame.TextToolBar() && frame.TextToolBar()->IsShown(); }
bool StatusBarShown(const CMainFrame& frame) { return frame.StatusBar() && frame.StatusBar()->IsShown(); }

// ---- actions -----------------------------------------------------------------------

bool CardReadable(const CMainFrame& frame) { return frame.Host().CanReadCard(); }
// CanConnectVu is true while the download dialog was never made or is hidden, so the command is
// off only while that dialog is on screen.
bool VuDialogAway(const CMainFrame& frame) { return frame.CanConnectVu(); }

void OpenNavigator(CMainFrame& frame) { frame.OpenNavigator(); }
void ReadCard(CMainFrame& frame) { frame.Host().RequestCardRead(); }
void ReadVuFiles(CMainFrame& frame) { frame.OnReadVuFiles(); }
void ConnectVu(CMainFrame& frame) { frame.OnConnectVu(); }
void Backup(CMainFrame& frame) { frame.OnBackupCommand(); }
// OnSendFilesCommand sets the busy flag, so NotBusy turns this row off until the flag is cleared
// again.
void SendFiles(CMainFrame& frame) { frame.OnSendFilesCommand(); }
// The three imports share one handler: the id passed on picks the case in OnStoreCommand, so it
// must match the row's own id.
void ImportFolders(CMainFrame& frame) { frame.OnStoreCommand(ID_IMPORT_FOLDERS); }
void ImportFiles(CMainFrame& frame) { frame.OnStoreCommand(ID_IMPORT_FILES); }
void ImportOther(CMainFrame& frame) { frame.OnStoreCommand(ID_IMPORT_OTHER); }
void OpenUserGuide(CMainFrame& frame) { frame.OpenUserGuide("Navigate"); }
void ToggleToolbar(CMainFrame& frame) { frame.ToggleToolbar(); }
void ToggleStatusBar(CMainFrame& frame) { frame.ToggleStatusBar(); }
void TrayShowHide(CMainFrame& frame) { frame.OnTrayShowHide(); }
void Exit(CMainFrame& frame) { frame.OnExit(); }

void About(CKestrumhApp& app) { app.OnAppAbout(); }
bool AboutClosed(const CKestrumhApp& app) { return !app.IsAboutOpen(); }
void Options(CKestrumhApp& app) { app.OnOptions(); }
bool OptionsAllowed(const CKestrumhApp& app) { return app.CanOpenOptions(); }
void CheckUpdate(CKestrumhApp& app) { RunUpdateCommand(app.MainFrame()); }

// The navigator's commands (Reports, File Diagnostics, the view styles) are
// not rows here: the navigator runs and enables them itself
// (CMainFrame::BindNavigatorCommands).
constexpr MainFrameCommand kMainFrameCommands[] = {
    // id                 action            enabled  checked
    {ID_FILE_NEW, OpenNavigator, nullptr, nullptr},
    {ID_WINDOW_NEW, OpenNavigator, nullptr, nullptr},
    {ID_READ_CARD, ReadCard, CardReadable, nullptr},
    {ID_READ_VU_FILES, ReadVuFiles, nullptr, nullptr},
    {ID_CONNECT_VU, ConnectVu, VuDialogAway, nullptr},
    {ID_BACKUP, Backup, NotBusy, nullptr},
    {ID_SEND_FILES, SendFiles, NotBusy, nullptr},
    {ID_IMPORT_FOLDERS, ImportFolders, NotBusy, nullptr},
    {ID_IMPORT_FILES, ImportFiles, NotBusy, nullptr},
    {ID_IMPORT_OTHER, ImportOther, NotBusy, nullptr},
    // Export belongs to a display window's own menu; the main frame never
    // holds one as its child.
    {ID_EXPORT_TO_FILE, nullptr, nullptr, nullptr},
    {ID_USER_GUIDE, OpenUserGuide, nullptr, nullptr},
    {ID_VIEW_TOOLBAR, ToggleToolbar, nullptr, ToolbarShown},
    {ID_VIEW_STATUS_BAR, ToggleStatusBar, nullptr, StatusBarShown},
    {ID_TRAY_SHOW_HIDE, TrayShowHide, nullptr, nullptr},
    {ID_EXIT, Exit, nullptr, nullptr},
    {ID_TRAY_EXIT, Exit, nullptr, nullptr},
    {ID_EXIT_CLOSE, Exit, nullptr, nullptr},
};

constexpr ApplicationCommand kApplicationCommands[] = {
    // id               action   enabled      checked
    {ID_APP_ABOUT, About, AboutClosed, nullptr},
    {ID_OPTIONS, Options, OptionsAllowed, nullptr},
    {ID_CHECK_UPDATE, CheckUpdate, nullptr, nullptr},
};

}  // namespace

// The spans view arrays with static storage, so the row pointers that BindCommandRows keeps in its
// handlers stay valid for the whole run.
std::span<const MainFrameCommand> MainFrameCommands() { return kMainFrameCommands; }
std::span<const ApplicationCommand> ApplicationCommands() { return kApplicationCommands; }

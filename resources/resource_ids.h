#pragma once
// The numeric identifiers of the program's commands, menus, toolbars,
// bitmaps, icons, dialogs and controls. Window code binds its handlers to
// these numbers (wx event tables, Bind, wxUpdateUIEvent) and the text table
// maps command numbers to texts (32001-32999 -> n - 32000).
//
// The windows of each subsystem add the control ids of their dialogs here, in
// the section of their dialog, so that one number never means two controls
// of one window.
//
// wx takes menu and window ids only below 32767: a window uses
// WxId(ID_READ_CARD) where it creates or binds a menu item, toolbar button or
// window with one of the larger numbers, and CommandId(event.GetId()) to get
// the number back. Numbers below 32767 stay as they are.

// The wx id of a command or window number: 32768-40959 go to 16384-24575,
// 57344-65534 to 24576-32766, smaller numbers stay.
constexpr int WxId(int id) {
  if (id >= 0x8000 && id < 0xA000) return id - 0x4000;
  if (id >= 0xE000 && id < 0xFFFF) return id - 0x8000;
  return id;
}
// The number back from a wx id.
constexpr int CommandId(int wxId) {
  if (wxId >= 0x4000 && wxId < 0x6000) return wxId + 0x4000;
  if (wxId >= 0x6000 && wxId < 0x7FFF) return wxId + 0x8000;
  return wxId;
}

// ---- commands: the program's own ------------------------------------------------
inline constexpr int ID_REPORTS = 32776;           // File > Reports
inline constexpr int ID_BACKUP = 32777;            // File > Backup Data
inline constexpr int ID_IMPORT_FILES = 32779;      // File > Import > Select Files To Import
inline constexpr int ID_CONNECT_VU = 32782;        // File > Connect to VU
inline constexpr int ID_READ_VU_FILES = 32783;     // File > Read VU Files
inline constexpr int ID_SEND_FILES = 32784;        // File > Send Files
inline constexpr int ID_OPTIONS = 32785;           // View > Options, tray menu
inline constexpr int ID_READ_CARD = 32786;         // File > Read Card
inline constexpr int ID_USER_GUIDE = 32788;        // Help > User Guide
inline constexpr int ID_EXPORT_TO_FILE = 32812;    // display window: File > Export To File
inline constexpr int ID_PRINT_REPORT = 32813;      // display window: File > Print
inline constexpr int ID_PRINT_PREVIEW = 32814;     // display window: File > Print Preview
inline constexpr int ID_FILE_DIAGNOSTICS = 32816;  // View > File Diagnostics
inline constexpr int ID_IMPORT_OTHER = 32834;      // File > Import > From Other Software
inline constexpr int ID_CHECK_UPDATE = 32835;      // Help > Check for Update
inline constexpr int ID_EMAIL = 32842;             // navigator: E-mail
inline constexpr int ID_IMPORT_FOLDERS = 32843;    // File > Import > Import Entire Folders
inline constexpr int ID_EXIT = 32851;              // File > Exit
inline constexpr int ID_TRAY_SHOW_HIDE = 32852;    // tray menu: Show / Hide Kestrum
inline constexpr int ID_TRAY_EXIT = 32855;         // tray menu: Quit
inline constexpr int ID_EXIT_CLOSE = 127;          // the close command that ends the program

// ---- commands: the framework's standard numbers -------------------------------------
inline constexpr int ID_FILE_NEW = 57600;            // opens the navigator
inline constexpr int ID_FILE_OPEN = 57601;           // as Reports
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;  // the framework's own preview: unused
inline constexpr int ID_WINDOW_NEW = 57648;          // opens the navigator
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;            // display window: File > Close
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_VIEW_SMALLICON = 59408;
inline constexpr int ID_VIEW_LARGEICON = 59409;
inline constexpr int ID_VIEW_LIST = 59410;
inline constexpr int ID_VIEW_DETAILS = 59411;
inline constexpr int ID_VIEW_LINEUP = 59412;
inline constexpr int ID_VIEW_BYNAME = 59413;

// ---- control ids of frame parts ---------------------------------------------------
inline constexpr int IDW_STATUS_BAR = 59393;     // the main frame's status bar
inline constexpr int IDW_TOOLBAR = 59900;        // standard toolbar, hidden when present
inline constexpr int IDW_TEXT_TOOLBAR = 59901;   // the text toolbar
inline constexpr int IDC_PROGRESS_BAR = 1;       // a progress bar inside a status pane

// ---- string resources (not the text table) ------------------------------------------
inline constexpr int IDS_OLE_INIT_FAILED = 100;
inline constexpr int IDS_SOCKETS_INIT_FAILED = 104;
inline constexpr int IDS_INDICATOR_MESSAGE = 103;  // status pane 0
inline constexpr int IDS_INDICATOR_AUTOREAD = 105; // status pane 2
inline constexpr int IDS_INDICATOR_READER = 106;   // status pane 1
inline constexpr int IDS_DISPLAY_TEMPLATE = 129;   // the display window's document template
inline constexpr int IDS_IDLE_MESSAGE = 57345;     // the framework's "Ready"
inline constexpr int IDS_TEXT_TABLE_BASE = 9000;   // text N of the text table is 9000 + N

// ---- menus and toolbars ----------------------------------------------------------
inline constexpr int IDR_MAINFRAME = 128;      // main menu, main toolbar, program icon
inline constexpr int IDR_DISPLAY = 129;        // display window's menu
inline constexpr int IDR_TRAY_MENU = 130;      // notification-area menu, also the icon's id
inline constexpr int IDR_DISPLAY_TOOLBAR = 164;

// ---- icons and bitmaps ---------------------------------------------------------
inline constexpr int IDI_MAINFRAME = 128;       // program icon
inline constexpr int IDB_ABOUT = 133;           // about box picture, 224 x 95
inline constexpr int IDB_NAV_ICONS = 142;       // navigator's nine 20 x 20 icons
inline constexpr int IDB_FILTER_STATE = 171;    // three 16 x 16 state images
inline constexpr int IDB_SPLASH = 176;          // splash picture, 317 x 176 dialog units
inline constexpr int IDB_ACTIVITY_ICONS = 210;  // 20 x 20 activity images
inline constexpr int IDB_AMBER_MARK = 225;
inline constexpr int IDB_RED_MARK = 226;
inline constexpr int IDB_RETRY = 273;
inline constexpr int IDC_MAGNIFIER = 30978;     // magnifier cursor of the print preview

// ---- dialogs ----------------------------------------------------------------
inline constexpr int IDD_ABOUTBOX = 100;              // CAboutDlg
inline constexpr int IDD_CARD_STATUS = 107;           // CCardStatusDlg
inline constexpr int IDD_VU_DOWNLOAD = 110;           // Connect to VU
inline constexpr int IDD_RELATED_FILE = 122;          // CRelatedFileDialog
inline constexpr int IDD_DIAGNOSTICS = 172;           // CDiagnosticDlg
inline constexpr int IDD_NAV_FILTER = 187;            // CNavFilter
inline constexpr int IDD_SLOT_SELECT = 189;           // CSlotSelectDlg
inline constexpr int IDD_ACTIVITY_FILTER = 193;       // CActivityFilter
inline constexpr int IDD_SPLASH = 209;                // CSplashDlg
inline constexpr int IDD_OPTIONS_CARD = 212;          // COptionsCard
inline constexpr int IDD_OPTIONS_VU = 213;            // COptionsVU
inline constexpr int IDD_OPTIONS_DISPLAY = 214;       // COptionsDisplay
inline constexpr int IDD_OPTIONS_EMAIL = 215;         // COptionsEmailConfig
inline constexpr int IDD_MAIL_PROGRESS = 218;         // "Sending Email"
inline constexpr int IDD_DISPLAY_FILTER = 220;        // CDisplayFilter
inline constexpr int IDD_OPTIONS_REMINDERS = 223;     // COptionsReminders
inline constexpr int IDD_PREVIEW_BAR = 228;           // print preview's bar
inline constexpr int IDD_FILE_PROGRESS = 239;         // CFileProgressStatus
inline constexpr int IDD_SPEED_GRAPH = 241;           // CSpeedGraphDialog
inline constexpr int IDD_OPTIONS_FILE_TYPES = 250;    // COptionsFileTypes
inline constexpr int IDD_OPTIONS_GENERAL = 251;       // COptionsGeneral
inline constexpr int IDD_OPTIONS_POMRICK = 258;       // COptionsPomrick
inline constexpr int IDD_WEB_PAGE = 271;              // CWebDialog
inline constexpr int IDD_SPEED_GRAPH_LAUNCHER = 278;  // CSpeedGraphLauncher
inline constexpr int IDD_POMRICK = 281;               // CPomrickDialog
inline constexpr int IDD_CHOOSE_LOCATION = 282;       // CChooseLocDlg
inline constexpr int IDD_TRANSFER_WIZARD_1 = 283;     // CTransferWizzardDlg1
inline constexpr int IDD_TRANSFER_WIZARD_2 = 284;     // CTransferWizzardDlg2
inline constexpr int IDD_RETRY = 286;                 // CRetryDlg
inline constexpr int IDD_TRANSFER_WIZARD_3 = 287;     // CTransferWizzardDlg3

// ---- controls: splash window (IDD_SPLASH) ------------------------------------------
inline constexpr int IDC_SPLASH_VERSION = 1040;  // the version line
inline constexpr int IDC_SPLASH_TEXT = 1025;     // text 230

// ---- controls: about box (IDD_ABOUTBOX) --------------------------------------------
inline constexpr int IDC_ABOUT_TITLE = 1022;    // g_MessageCaption
inline constexpr int IDC_ABOUT_VERSION = 1023;  // g_VersionText
inline constexpr int IDC_ABOUT_EMPTY = 1024;    // an empty line
inline constexpr int IDC_ABOUT_NOTICE = 1025;   // text 230
inline constexpr int IDC_ABOUT_PICTURE = 1150;  // the program's picture
inline constexpr int IDC_ABOUT_LINK = 1179;     // text 234, the web site, as a link

// ---- controls: file dialogs --------------------------------------------------
inline constexpr int IDC_FILE_DIALOG_OK = 1;      // the OK button a caller relabels
inline constexpr int IDC_FILE_DIALOG_CANCEL = 2;  // the Cancel button

// ---- timers ---------------------------------------------------------------------
inline constexpr int IDT_STATUS_PHASE = 1;  // main frame: alternates the two progress bars

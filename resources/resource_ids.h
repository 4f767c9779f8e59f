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
inline constexpr int ID_FILE_NEW = 57600;   // opens the navigator
inline constexpr int ID_FILE_OPEN = 57601;  // as Reports
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;  // the framework's own preview: unused
inline constexpr int ID_WINDOW_NEW = 57648;          // opens the navigator
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;  // display window: File > Close
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_VIEW_SMALLICON = 59408;
inline constexpr int ID_VIEW_LARGEICON = 59409;
inline constexpr int ID_VIEW_LIST = 59410;
inline constexpr int ID_VIEW_DETAILS = 59411;
inline constexpr int ID_VIEW_LINEUP = 59412;
inline constexpr int ID_VIEW_BYNAME = 59413;

// ---- control ids of frame parts ---------------------------------------------------
inline constexpr int IDW_STATUS_BAR = 59393;    // the main frame's status bar
inline constexpr int IDW_TOOLBAR = 59900;       // standard toolbar, hidden when present
inline constexpr int IDW_TEXT_TOOLBAR = 59901;  // the text toolbar
inline constexpr int IDC_PROGRESS_BAR = 1;      // a progress bar inside a status pane

// ---- string resources (not the text table) ------------------------------------------
inline constexpr int IDS_OLE_INIT_FAILED = 100;
inline constexpr int IDS_SOCKETS_INIT_FAILED = 104;
inline constexpr int IDS_INDICATOR_MESSAGE = 103;   // status pane 0
inline constexpr int IDS_INDICATOR_AUTOREAD = 105;  // status pane 2
inline constexpr int IDS_INDICATOR_READER = 106;    // status pane 1
inline constexpr int IDS_DISPLAY_TEMPLATE = 129;    // the display window's document template
inline constexpr int IDS_IDLE_MESSAGE = 57345;      // the framework's "Ready"
inline constexpr int IDS_TEXT_TABLE_BASE = 9000;    // text N of the text table is 9000 + N

// ---- menus and toolbars ----------------------------------------------------------
inline constexpr int IDR_MAINFRAME = 128;  // main menu, main toolbar, program icon
inline constexpr int IDR_DISPLAY = 129;    // display window's menu
inline constexpr int IDR_TRAY_MENU = 130;  // notification-area menu, also the icon's id
inline constexpr int IDR_DISPLAY_TOOLBAR = 164;

// ---- icons and bitmaps ---------------------------------------------------------
inline constexpr int IDI_MAINFRAME = 128;        // program icon
inline constexpr int IDB_ABOUT = 133;            // about box picture, 224 x 95
inline constexpr int IDB_ACTIVITY_ICONS = 142;   // nine 20 x 20 activity icons, "bitmaps/activity_icons.png"
inline constexpr int IDB_FILTER_STATE = 171;     // three 16 x 16 state images
inline constexpr int IDB_SPLASH = 176;           // splash picture, 317 x 176 dialog units
inline constexpr int IDB_DISPLAY_TOOLBAR = 203;  // display toolbar, four 48 x 32 pictures
inline constexpr int IDB_DISPLAY_TOOLBAR_DISABLED = 205;  // the same, disabled

inline constexpr int IDB_NAV_ICONS = 210;  // navigator's eleven 20 x 20 row images, "bitmaps/nav_icons.png"
inline constexpr int IDB_AMBER_MARK = 225;
inline constexpr int IDB_RED_MARK = 226;
// The print preview bar's buttons: four faces each, "bitmaps/preview_*.png".
inline constexpr int IDB_PREVIEW_ZOOM_IN = 229;
inline constexpr int IDB_PREVIEW_PREVIOUS = 231;
inline constexpr int IDB_PREVIEW_NEXT = 232;
inline constexpr int IDB_PREVIEW_PRINT = 234;
inline constexpr int IDB_PREVIEW_ZOOM_OUT = 235;
inline constexpr int IDB_PREVIEW_SETUP = 238;
inline constexpr int IDB_RETRY = 273;
inline constexpr int IDC_MAGNIFIER = 30978;  // magnifier cursor of the print preview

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

// ---- navigator commands (the left view's) -----------------------------------------
inline constexpr int ID_NAV_REMOVE = 119;         // Remove file(s)
inline constexpr int ID_NAV_SEND = 120;           // Send file(s)
inline constexpr int ID_NAV_MARK_SENT = 121;      // Mark as sent
inline constexpr int ID_NAV_MARK_NOT_SENT = 125;  // Mark as not sent

// ---- controls: navigator -----------------------------------------------------------
inline constexpr int IDC_NAV_TABS = 101;           // the left view's tab control; lists 1-5 by tab
inline constexpr int IDC_NAV_FILTER_COMBO = 1029;  // filter bar (IDD_NAV_FILTER): the filter's choice
inline constexpr int IDC_NAV_FILTER_LABEL = 1033;  // "Showing files:"

// ---- controls: related files (IDD_RELATED_FILE) ---------------------------------------
inline constexpr int IDC_RELATED_THIS = 1096;  // this (latest) file only
inline constexpr int IDC_RELATED_ALL = 1097;   // all files of the driver or vehicle
inline constexpr int IDC_RELATED_OK = 123;
inline constexpr int IDC_RELATED_CANCEL = 124;

// ---- controls: splash window (IDD_SPLASH) ------------------------------------------
inline constexpr int IDC_SPLASH_VERSION = 1040;  // the version line
inline constexpr int IDC_SPLASH_TEXT = 1025;     // text 230

// ---- controls: print preview bar (IDD_PREVIEW_BAR) --------------------------------
// Windows take the larger numbers through WxId.
inline constexpr int IDC_PREVIEW_CLOSE = 58112;  // "Close preview" (text 1131)
inline constexpr int IDC_PREVIEW_NEXT = 58114;
inline constexpr int IDC_PREVIEW_PREVIOUS = 58115;
inline constexpr int IDC_PREVIEW_PRINT = 58116;
inline constexpr int IDC_PREVIEW_ZOOM_IN = 58117;
inline constexpr int IDC_PREVIEW_ZOOM_OUT = 58118;
inline constexpr int IDC_PREVIEW_SETUP = 58119;
inline constexpr int IDC_PREVIEW_LANDSCAPE = 1091;  // text 1133
inline constexpr int IDC_PREVIEW_PORTRAIT = 1092;   // text 1132
inline constexpr int IDC_PREVIEW_PAGE = 1094;       // "Page %u of %u" (text 1130)

// ---- controls: File Diagnostics (IDD_DIAGNOSTICS) -------------------------------------
inline constexpr int IDC_DIAGNOSTIC_TREE = 1014;  // the decode tree

// ---- controls: card status window (IDD_CARD_STATUS) -------------------------------
inline constexpr int IDC_CARD_STATUS_CANCEL = 2;  // Cancel (text 271), beside the progress bar
inline constexpr int IDC_CARD_STATUS_TEXT = 133;  // the centred status text
inline constexpr int IDC_CARD_STATUS_PROGRESS = 1000;
inline constexpr int IDC_CARD_STATUS_HIDE = 1002;  // Hide (text 272), never shown
inline constexpr int IDC_CARD_STATUS_DISMISS =
    1037;  // text 465 "Cancel" while waiting, 464 "OK" after a read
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

// ---- controls: store progress window (IDD_FILE_PROGRESS) ---------------------------
inline constexpr int IDC_PROGRESS_MESSAGE = 1095;  // the message line
inline constexpr int IDC_PROGRESS_GAUGE = 1000;    // the bar
inline constexpr int IDC_PROGRESS_DISMISS = 1037;  // OK of the finished state (Cancel is 2)

// ---- controls: backup location page (IDD_CHOOSE_LOCATION) ---------------------------
inline constexpr int IDC_BACKUP_TO_FOLDER = 1166;  // radio: to a folder
inline constexpr int IDC_BACKUP_TO_STICK = 1167;   // radio: to the USB stick
inline constexpr int IDC_BACKUP_COUNT = 1104;      // "There are %u file(s) to backup"
inline constexpr int IDC_BACKUP_PROMPT = 1105;     // "Choose where to backup files"

// ---- controls: USB stick prompt (IDD_POMRICK) -------------------------------------
inline constexpr int IDC_POMRICK_AUTO = 1019;  // "Do this automatically without prompting in future?"
inline constexpr int IDC_POMRICK_YES = 1163;
inline constexpr int IDC_POMRICK_NO = 1164;
inline constexpr int IDC_POMRICK_TEXT = 1165;  // the question

// ---- controls: mail progress (IDD_MAIL_PROGRESS) -----------------------------------
inline constexpr int IDC_MAIL_PROGRESS_CANCEL = 2;
inline constexpr int IDC_MAIL_PROGRESS_BAR = 1018;

// ---- controls: send-files wizard, page 1 (IDD_TRANSFER_WIZARD_1) --------------------
inline constexpr int IDC_WIZ1_OMIT_SENT = 1019;  // "Omit %u file(s) that have already been sent"
inline constexpr int IDC_WIZ1_SELECTED = 1168;   // the selected or latest file
inline constexpr int IDC_WIZ1_RELATED = 1169;    // all files of this driver or vehicle
inline constexpr int IDC_WIZ1_ALL = 1170;        // all files
inline constexpr int IDC_WIZ1_HEADING = 1177;
inline constexpr int IDC_WIZ1_COUNT = 1178;  // "Files to send: %u"

// ---- controls: send-files wizard, page 2 (IDD_TRANSFER_WIZARD_2) --------------------
inline constexpr int IDC_WIZ2_EMAIL = 1096;
inline constexpr int IDC_WIZ2_FOLDER = 1097;
inline constexpr int IDC_WIZ2_STICK = 1098;
inline constexpr int IDC_WIZ2_TEXT = 1104;  // "There are %d file(s) selected for sending"
inline constexpr int IDC_WIZ2_HEADING = 1105;

// ---- controls: send-files wizard, page 3 (IDD_TRANSFER_WIZARD_3) --------------------
inline constexpr int IDC_WIZ3_FROM_LABEL = 1059;
inline constexpr int IDC_WIZ3_FROM = 1060;
inline constexpr int IDC_WIZ3_TO = 1061;
inline constexpr int IDC_WIZ3_FILES = 1063;  // the names of the files to send (read-only)
inline constexpr int IDC_WIZ3_TEXT = 1104;   // how the files go
inline constexpr int IDC_WIZ3_TO_LABEL = 1105;
inline constexpr int IDC_WIZ3_ATTACH_LABEL = 1173;
inline constexpr int IDC_WIZ3_SUBJECT_LABEL = 1174;
inline constexpr int IDC_WIZ3_SUBJECT = 1175;

// ---- controls: USB stick wait (IDD_RETRY) -------------------------------------------
inline constexpr int IDC_RETRY_CANCEL = 2;
inline constexpr int IDC_RETRY_TEXT = 285;  // "Please insert Kestrum USB stick"

// ---- controls: options dialog (COptionsDlg) and its pages -----------------------------
inline constexpr int IDC_OPTIONS_RESET = 1058;  // "Reset to default values"
inline constexpr int IDC_OPTIONS_HELP = 9;

// card page (IDD_OPTIONS_CARD)
inline constexpr int IDC_OPT_CARD_READING_GROUP = 1005;
inline constexpr int IDC_OPT_CARD_READER_LABEL = 1151;
inline constexpr int IDC_OPT_CARD_READER = 1006;
inline constexpr int IDC_OPT_CARD_AUTOREAD = 1007;
inline constexpr int IDC_OPT_CARD_AUTOSHOW = 1008;
inline constexpr int IDC_OPT_CARD_UPDATE_LAST = 1182;
inline constexpr int IDC_OPT_CARD_FILE_GROUP = 1009;
inline constexpr int IDC_OPT_CARD_FOLDER_LABEL = 1026;
inline constexpr int IDC_OPT_CARD_FOLDER = 1010;
inline constexpr int IDC_OPT_CARD_BROWSE = 1011;
inline constexpr int IDC_OPT_CARD_FORMAT_LABEL = 1038;
inline constexpr int IDC_OPT_CARD_FORMAT = 1039;

// vehicle-unit page (IDD_OPTIONS_VU)
inline constexpr int IDC_OPT_VU_READING_GROUP = 1028;
inline constexpr int IDC_OPT_VU_AUTOREAD = 1020;
inline constexpr int IDC_OPT_VU_AUTODELETE = 1035;
inline constexpr int IDC_OPT_VU_AUTOSHOW = 1013;
inline constexpr int IDC_OPT_VU_CONNECT_GROUP = 1147;
inline constexpr int IDC_OPT_VU_PORT_LABEL = 1146;
inline constexpr int IDC_OPT_VU_PORT = 1145;
inline constexpr int IDC_OPT_VU_FILE_GROUP = 1016;
inline constexpr int IDC_OPT_VU_FOLDER_LABEL = 1027;
inline constexpr int IDC_OPT_VU_FOLDER = 1014;
inline constexpr int IDC_OPT_VU_BROWSE = 1015;
inline constexpr int IDC_OPT_VU_FORMAT_LABEL = 1040;
inline constexpr int IDC_OPT_VU_FORMAT = 1041;

// e-mail page (IDD_OPTIONS_EMAIL)
inline constexpr int IDC_OPT_MAIL_GROUP = 1041;
inline constexpr int IDC_OPT_MAIL_FROM_LABEL = 1056;
inline constexpr int IDC_OPT_MAIL_FROM = 1055;
inline constexpr int IDC_OPT_MAIL_TO_LABEL = 1057;
inline constexpr int IDC_OPT_MAIL_TO = 1054;
inline constexpr int IDC_OPT_MAIL_MAPI = 1042;     // send through the desktop's mail program
inline constexpr int IDC_OPT_MAIL_BUILTIN = 1043;  // send with the program's own sender
inline constexpr int IDC_OPT_MAIL_SERVER_LABEL = 1047;
inline constexpr int IDC_OPT_MAIL_SERVER = 1044;
inline constexpr int IDC_OPT_MAIL_USER_LABEL = 1050;
inline constexpr int IDC_OPT_MAIL_USER = 1049;
inline constexpr int IDC_OPT_MAIL_PASSWORD_LABEL = 1052;
inline constexpr int IDC_OPT_MAIL_PASSWORD = 1051;
inline constexpr int IDC_OPT_MAIL_ALLOW_PLAIN = 1053;    // let the login go to a server without TLS
inline constexpr int IDC_OPT_MAIL_CAFILE_LABEL = 1048;   // text 1146
inline constexpr int IDC_OPT_MAIL_CAFILE = 1089;         // the server's certificate file to trust
inline constexpr int IDC_OPT_MAIL_CAFILE_BROWSE = 1090;  // text 121
inline constexpr int IDC_OPT_MAIL_SUBJECT_LABEL = 1046;
inline constexpr int IDC_OPT_MAIL_SUBJECT = 1045;

// reminders page (IDD_OPTIONS_REMINDERS): drivers' rows, then vehicles' rows
inline constexpr int IDC_OPT_REM_DRIVERS_GROUP = 1077;
inline constexpr int IDC_OPT_REM_VEHICLES_GROUP = 1078;
inline constexpr int IDC_OPT_REM_CARD_AMBER_MARK = 1069;
inline constexpr int IDC_OPT_REM_CARD_AMBER_LABEL = 1071;
inline constexpr int IDC_OPT_REM_CARD_AMBER = 1073;
inline constexpr int IDC_OPT_REM_CARD_AMBER_SPIN = 1067;
inline constexpr int IDC_OPT_REM_CARD_AMBER_DAYS = 1072;
inline constexpr int IDC_OPT_REM_CARD_RED_MARK = 1070;
inline constexpr int IDC_OPT_REM_CARD_RED_LABEL = 1076;
inline constexpr int IDC_OPT_REM_CARD_RED = 1074;
inline constexpr int IDC_OPT_REM_CARD_RED_SPIN = 1068;
inline constexpr int IDC_OPT_REM_CARD_RED_DAYS = 1075;
inline constexpr int IDC_OPT_REM_VU_AMBER_MARK = 1084;
inline constexpr int IDC_OPT_REM_VU_AMBER_LABEL = 1083;
inline constexpr int IDC_OPT_REM_VU_AMBER = 1079;
inline constexpr int IDC_OPT_REM_VU_AMBER_SPIN = 1080;
inline constexpr int IDC_OPT_REM_VU_AMBER_DAYS = 1085;
inline constexpr int IDC_OPT_REM_VU_RED_MARK = 1088;
inline constexpr int IDC_OPT_REM_VU_RED_LABEL = 1087;
inline constexpr int IDC_OPT_REM_VU_RED = 1081;
inline constexpr int IDC_OPT_REM_VU_RED_SPIN = 1082;
inline constexpr int IDC_OPT_REM_VU_RED_DAYS = 1086;

// file types page (IDD_OPTIONS_FILE_TYPES)
inline constexpr int IDC_OPT_TYPES_GROUP = 1120;
inline constexpr int IDC_OPT_TYPES_TEXT = 1123;
inline constexpr int IDC_OPT_TYPES_ESM = 1019;
inline constexpr int IDC_OPT_TYPES_DDD = 1013;
inline constexpr int IDC_OPT_TYPES_TGD = 1121;

// USB stick page (IDD_OPTIONS_POMRICK)
inline constexpr int IDC_OPT_STICK_GROUP = 1144;
inline constexpr int IDC_OPT_STICK_IMPORT = 1142;
inline constexpr int IDC_OPT_STICK_IMPORT_QUIET = 1019;
inline constexpr int IDC_OPT_STICK_BACKUP = 1141;
inline constexpr int IDC_OPT_STICK_BACKUP_QUIET = 1020;
inline constexpr int IDC_OPT_STICK_DRIVE = 1162;
inline constexpr int IDC_OPT_STICK_CREATE = 1143;
inline constexpr int IDC_OPT_STICK_CREATE_TEXT = 1171;

// general page (IDD_OPTIONS_GENERAL)
inline constexpr int IDC_OPT_GEN_GROUP = 1132;
inline constexpr int IDC_OPT_GEN_AUTOUPDATE = 1013;
inline constexpr int IDC_OPT_GEN_START_WITH_SESSION = 1131;
inline constexpr int IDC_OPT_GEN_LANGUAGE_LABEL = 1181;
inline constexpr int IDC_OPT_GEN_LANGUAGE = 1004;

// display page (IDD_OPTIONS_DISPLAY)
inline constexpr int IDC_OPT_DISPLAY_GROUP = 1012;
inline constexpr int IDC_OPT_DISPLAY_CLASSIC = 1013;

// ---- controls: display window (CDisplayFrame, its views and bars) --------------------
inline constexpr int IDC_DISPLAY_TABS = 101;    // the top tabs, the left tabs, the sub-tabs
inline constexpr int IDC_DAY_LIST = 102;        // the left view's day list
inline constexpr int IDC_SELECT_ALL = 1021;     // CActivityFilter: "Select all"
inline constexpr int IDC_FILE_COMBO = 1029;     // CDisplayFilter: the stored files
inline constexpr int IDC_FILE_LABEL = 1064;     // CDisplayFilter: "Selected File:"
inline constexpr int IDC_SLOT_DRIVER = 1030;    // CSlotSelectDlg: "Driver Slot"
inline constexpr int IDC_SLOT_CODRIVER = 1031;  // "Co-Driver Slot"
inline constexpr int IDC_SLOT_BOTH = 1032;      // "Both Slots"
inline constexpr int IDC_SLOT_LABEL = 1034;     // "Show:"

// ---- timers ---------------------------------------------------------------------
inline constexpr int IDT_STATUS_PHASE = 1;  // main frame: alternates the two progress bars

// ---- controls: Connect to VU (IDD_VU_DOWNLOAD) ------------------------------------
inline constexpr int IDC_VU_DOWNLOAD = 1;         // "Download VU" (text 1203), the default button
inline constexpr int IDC_VU_OVERVIEW_ONLY = 112;  // hidden and disabled radio: overview choice
inline constexpr int IDC_VU_DOWNLOAD_CARD = 113;  // "Download Card" (text 1204)
inline constexpr int IDC_VU_CANCEL = 114;         // text 1205 "Cancel", 1282 "OK" after a download
inline constexpr int IDC_VU_DIAGNOSTICS = 115;    // hidden and disabled check box (text 1207)
inline constexpr int IDC_VU_LATEST = 116;         // radio: latest days (text 1200)
inline constexpr int IDC_VU_ALL = 117;            // radio: all activities (text 1201)
inline constexpr int IDC_VU_PROGRESS = 1000;
inline constexpr int IDC_VU_DIAGNOSTIC_TEXT = 1060;  // hidden edit of the diagnostic lines
inline constexpr int IDC_VU_GROUP = 1103;            // group box "VU Download" (text 1199)
inline constexpr int IDC_VU_PROGRESS_LABEL = 1104;   // "Download Progress" (text 1202)
inline constexpr int IDC_VU_STATUS_PAGE = 1119;      // the status page "HARLOX.HTM"

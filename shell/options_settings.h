#pragma once
// The values of the options dialog's pages, without any window: how each
// page reads its settings when it is first shown, what its Reset puts in,
// and how its values are written when OK is pressed (shell/ui/options_dlg.h).
//
// OK writes all or nothing: every page that was shown first accepts its
// values (checks them and asks its questions, writing nothing); only when
// every one of them has accepted are they all written, in the pages' save
// order. A page that was never shown reads and writes nothing.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/pomrick.h"

// ---- page 1: card reading -----------------------------------------------------------

struct CardOptions {
  bool autoRead = true;             // [CARD] AUTOREAD
  bool autoShow = true;             // [CARD] AUTOSHOW
  bool updateLastDownload = false;  // [CARD] UpdateLastDownload
  int nameFormat = 0;               // [FILES] CardNameProforma: index in CardNameFormats()
  std::string folder;               // [FILES] DataDirectoryCard
  bool operator==(const CardOptions&) const = default;
};

// The file-name formats offered: text 364 when the text table has it, then
// texts 360 and 362 (the display forms of the naming templates).
std::vector<std::string> CardNameFormats();
std::vector<std::string> VuNameFormats();  // 374 when there, 370, 372

// AUTOSHOW is read only when AUTOREAD is not 0 (else it shows unchecked); a
// stored format that is no index of the list selects the first.
CardOptions LoadCardOptions(const std::string& settingsFile);
// Reset: the data root's "card" folder, format 0, both boxes checked, the
// download time not written back.
CardOptions DefaultCardOptions();
// AUTOREAD, AUTOSHOW, UpdateLastDownload and CardNameProforma (the folder and
// the reader choice go their own ways). False when a write failed.
bool SaveCardOptions(const CardOptions& options, const std::string& settingsFile);

// ---- page 2: vehicle-unit reading ----------------------------------------------------

struct VuOptions {
  bool autoRead = true;     // [VU] AUTOREAD
  bool autoDelete = false;  // [VU] AUTODELETE
  bool autoShow = true;     // [VU] AUTOSHOW
  int port = -1;            // [VUDOWNLOAD] Port, -1 automatic
  int nameFormat = 0;       // [FILES] VUNameProforma: index in VuNameFormats(), -1 none
  std::string folder;       // [FILES] DataDirectoryVU
  bool operator==(const VuOptions&) const = default;
};

// Clicking "read automatically": the delete box is cleared (and usable only
// while reading is on); the popup box follows the reading box.
void ApplyVuAutoReadRule(VuOptions& options);
// AUTODELETE and AUTOSHOW are read only when AUTOREAD is set, else the rule
// above gives them; a stored format that is no index of the list selects
// none (-1).
VuOptions LoadVuOptions(const std::string& settingsFile);
// Reset: the data root's "VU" folder, reading on (so delete off, popup on),
// the automatic port, format 0.
VuOptions DefaultVuOptions();
// AUTOREAD, AUTODELETE, AUTOSHOW, Port and VUNameProforma.
bool SaveVuOptions(const VuOptions& options, const std::string& settingsFile);

// The port list: "Auto" (text 862, port -1), then each port as "COM%u" in
// the order given, followed by " – " and its details when there are some
// (details[i] for ports[i]: the device path and its description, so that a
// user can tell which is the cable). A stored port above 0 that is not among
// them is put in as well, before the first port with a higher number or at
// the end, with the device the COM map gives it (storedPath, when known) and
// text 840 "(not present)": the user sees which device it was and that it is
// not there. The selection is "Auto" for -1, else the entry of the stored
// number; none (-1) when there is no such entry.
struct PortChoice {
  std::string text;
  int port = -1;
};
struct PortChoiceList {
  std::vector<PortChoice> entries;
  int selected = -1;
};
PortChoiceList BuildPortChoices(const std::vector<int>& ports, int storedPort,
                                const std::vector<std::string>& details = {},
                                const std::string& storedPath = {});

// A port's details for the list: "/dev/ttyUSB0 (USB Serial Port)".
std::string PortDetails(const std::string& devicePath, const std::string& description);

// ---- page 3: e-mail -----------------------------------------------------------------

// The SMTP password's stored form. The settings file never holds the
// password in clear text, only the text the program's data protection makes
// of it (AES-256-GCM under the machine key, Base64, with its mark). The
// protector below stands for that protection and is installed at start-up:
// - protect: the stored form of a password; nothing when it cannot be made;
// - unprotect: the password a stored value holds: a protected value
//   unprotected, a value without the mark (written in clear text by older
//   settings) as it stands; nothing when a protected value cannot be read.
// With no protector installed nothing can be protected, so the e-mail page
// refuses to write a password.
struct PasswordProtector {
  std::function<std::optional<std::string>(const std::string& password)> protect;
  std::function<std::optional<std::string>(const std::string& stored)> unprotect;
};
void SetPasswordProtector(PasswordProtector protector);
// The program's own protection, in force until another is set: the machine
// key of the data folder (store/email_settings.h, platform/protect.h).
PasswordProtector MachinePasswordProtector();
std::optional<std::string> ProtectPassword(const std::string& password);
std::optional<std::string> UnprotectPassword(const std::string& stored);

// Each text is at most this long (a buffer of 512 bytes).
inline constexpr std::size_t kEmailFieldLength = 511;

struct EmailOptions {
  bool mapi = false;             // [EMAIL] MAPI: send through the desktop's mail program
  std::string from;              // FROM
  std::string to;                // TO
  std::string server;            // SERVER
  std::string userName;          // USERNAME
  std::string password;          // PASSWORD, in clear text here only
  std::string subject;           // SUBJECT, default text 990
  bool allowPlainLogin = false;  // ALLOWPLAINLOGIN: the login may go to a server without TLS, in clear
  std::string caFile;            // CAFILE: a certificate file (PEM) trusted besides the system's
  bool operator==(const EmailOptions&) const = default;
};

// A stored password that cannot be unprotected shows as empty.
EmailOptions LoadEmailOptions(const std::string& settingsFile);
// Reset: the built-in sender and the default subject; the other texts stay.
void ResetEmailOptions(EmailOptions& options);
// Writes MAPI, FROM, TO, SERVER, USERNAME, PASSWORD (storedPassword: the
// protected form), ALLOWPLAINLOGIN, CAFILE and SUBJECT. A subject equal to text 990 is not stored:
// the key is removed, so the default (in the language of the day) applies.
bool SaveEmailOptions(const EmailOptions& options, const std::string& storedPassword,
                      const std::string& settingsFile);

// ---- page 4: download reminders ------------------------------------------------------

struct ReminderOptions {
  int amberCard = 21;  // [SETTINGS] AmberTime-CARD
  int redCard = 28;    // RedTime-CARD
  int amberVu = 78;    // AmberTime-VU
  int redVu = 90;      // RedTime-VU (written as "RedTime-vU")
  bool operator==(const ReminderOptions&) const = default;
};

inline constexpr int kReminderMaxDays = 999;

ReminderOptions LoadReminderOptions(const std::string& settingsFile);
// The number in a reminder edit: a whole number from 0 to 999, blanks
// around it allowed; nothing otherwise.
std::optional<int> ParseReminderDays(const std::string& text);
bool SaveReminderOptions(const ReminderOptions& options, const std::string& settingsFile);

// ---- page 5: file types ---------------------------------------------------------------

struct FileTypeOptions {
  bool esm = true;  // [FILES] ESM
  bool ddd = true;  // DDD
  bool tgd = true;  // TGD
  bool operator==(const FileTypeOptions&) const = default;
};
FileTypeOptions LoadFileTypeOptions(const std::string& settingsFile);
bool SaveFileTypeOptions(const FileTypeOptions& options, const std::string& settingsFile);

// ---- page 6: USB stick -----------------------------------------------------------------

// The "without prompting" boxes are read only when their feature is on.
PomrickSettings LoadPomrickOptions(const std::string& settingsFile);
// Reset: both features on, both prompts on.
PomrickSettings DefaultPomrickOptions();
bool SavePomrickOptions(const PomrickSettings& options, const std::string& settingsFile);

// The drive list's text of a removable volume: its mount point, and its
// label in parentheses when it has one.
std::string DriveChoiceText(const std::string& mountPoint, const std::string& label);

// ---- page 7: general -------------------------------------------------------------------

struct GeneralOptions {
  bool autoUpdate = true;     // [GENERAL] Autoupdate
  bool startWithWin = false;  // [GENERAL] StartWithWin, and the autostart entry
  bool operator==(const GeneralOptions&) const = default;
};
GeneralOptions LoadGeneralOptions(const std::string& settingsFile);
bool SaveGeneralOptions(const GeneralOptions& options, const std::string& settingsFile);

// ---- page 8: display -------------------------------------------------------------------

// [LAYOUT] CLASSIC (default 0); Reset turns classic mode on.
bool LoadClassicOption(const std::string& settingsFile);
// Written only when it differs from the stored value.
bool SaveClassicOption(bool classic, const std::string& settingsFile);

// ---- OK: all or nothing -----------------------------------------------------------------

// One page as OK sees it.
class OptionsPageLogic {
 public:
  virtual ~OptionsPageLogic() = default;
  // The page has been shown (and so has read its settings).
  virtual bool IsLoaded() const = 0;
  // Checks the page's values and asks its questions; writes nothing. False
  // keeps the dialog open on this page.
  virtual bool Accept() = 0;
  // Writes the accepted values.
  virtual void Apply() = 0;
};

// Accepts every loaded page in order; when one refuses, nothing is written
// and its index is returned. Otherwise every loaded page is applied in the
// same order and the result is -1.
int ApplyAllOrNothing(std::span<OptionsPageLogic* const> pagesInSaveOrder);

// True when the settings file can be written (it, or its folder when it does
// not exist yet, is writable).
bool CanWriteSettingsFile(const std::string& settingsFile);

// What an OK changed, for the application to refresh after the dialog.
struct OptionsOutcome {
  bool accepted = false;            // OK: every page's values are written
  bool restartRequested = false;    // the language changed and the user wants the restart now
  bool cardReadingChanged = false;  // [CARD] values or the reader (the status bar's reading pane)
  bool dataFoldersChanged = false;  // a data folder moved (the navigator's lists)
  bool remindersChanged = false;    // the reminder days (the navigator's colours)
  bool fileTypesChanged = false;    // the associations to apply
  bool displayModeChanged = false;  // classic mode
  bool languageChanged = false;     // a new language, in effect after a restart
  unsigned filesImported = 0;       // files copied from an old data folder
};

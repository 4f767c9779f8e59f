#pragma once
// The rules of the send-files wizard, without its windows
// (store/ui/transfer_wizard.h shows them): which stored files to send
// (page 1), where to (page 2: e-mail, a folder, the program's USB stick)
// and, for e-mail, the addresses and subject (page 3). The wizard sends
// nothing and changes no stored file; the main frame acts on its outputs.
//
// Each page model holds what its page shows (texts, which choices are on,
// which wizard buttons are enabled) and changes it the way the user's
// actions do; the window copies it onto its controls after each call.

#include <cstdint>
#include <string>
#include <vector>

#include "store/email_settings.h"
#include "store/mailer.h"
#include "store/stored_file_record.h"

class CFileStore;

// Figures about the stored files that the navigator gathers for the wizard.
struct TransferWizardInputs {
  int tab = -1;                // the navigator's current tab, -1 none
  unsigned total = 0;          // records in the store index
  unsigned unsent = 0;         // records not sent
  int32_t selectedId = -1;     // the navigator's selected file, -1 none
  bool selectedSent = false;   // whether it was sent
  unsigned related = 1;        // files of its driver or vehicle, itself included; 1 with none selected
  unsigned relatedUnsent = 0;  // how many of those are not sent
  bool preselect = false;      // from the navigator's own send command: the selected file is proposed
};

// The wizard buttons a page enables (none of them: 0).
inline constexpr unsigned kWizardBack = 1;
inline constexpr unsigned kWizardNext = 2;
inline constexpr unsigned kWizardFinish = 4;

// What the wizard ends with.
inline constexpr int kWizardNothing = 0;
inline constexpr int kWizardToFolder = 11;
inline constexpr int kWizardToStick = 12;
inline constexpr int kWizardByEmail = 13;

// The most files one run sends.
inline constexpr std::size_t kMaxSendFiles = 1000;

// Which files page 1 sends.
enum class SendChoice : int { All = 1, Selected = 2, Related = 3 };

// What page 1 passes on.
struct SendSelection {
  int32_t idToSend = -1;  // -1: all files
  bool related = false;   // the file and the others of its driver or vehicle
  bool omitSent = true;   // leave out files already sent
  unsigned files = 0;     // how many files that is
};

class TransferPage1 {
 public:
  explicit TransferPage1(const TransferWizardInputs& inputs);

  // Each time the page becomes active; cameBack once the user went back
  // from page 2 or 3 (the choice made then stays).
  void OnSetActive(bool cameBack);
  // A click on a choice, or on the omit box (which re-runs the choice).
  void Choose(SendChoice choice);
  void SetOmit(bool omit);
  // Next: false (the page stays) when the count is 0.
  bool Next(SendSelection& out) const;

  std::string heading;       // 1177
  std::string allText;       // 1170
  std::string selectedText;  // 1168
  std::string relatedText;   // 1169
  std::string omitText;      // 1019
  std::string countText;     // 1178
  bool selectedEnabled = true;
  bool relatedEnabled = true;
  SendChoice choice = SendChoice::All;  // a disabled choice is also cleared
  bool omit = true;
  unsigned count = 0;
  unsigned buttons = 0;

 private:
  void RunChoice();

  TransferWizardInputs m_in;
  std::string m_word;  // "this driver", "this vehicle", or none for other tabs
  bool m_otherTab = false;
};

// Where page 2 sends.
enum class SendTarget : int { Email = 0, Folder = 1, Stick = 2 };

class TransferPage2 {
 public:
  // Reads the last destination ([FILES] "SendFileAction").
  explicit TransferPage2(std::string settingsFile);

  void OnSetActive(unsigned files);
  void Choose(SendTarget target);
  // Next (e-mail only): remembers e-mail.
  void Next();
  // Finish (folder or stick): remembers it; kWizardToFolder or kWizardToStick.
  int Finish();

  std::string text;     // 1104 "There are %d file(s) selected for sending"
  std::string heading;  // 1105
  std::string emailText, folderText, stickText;
  SendTarget target = SendTarget::Email;
  bool choicesEnabled = true;
  unsigned buttons = 0;

 private:
  void SetButtons();

  std::string m_settingsFile;
  unsigned m_files = 0;
};

// The files page 3 attaches: copies of their records, taken under the index
// lock and kept after it.
struct SendList {
  std::vector<int32_t> ids;               // in list order
  std::vector<StoredFileRecord> records;  // the same files
  int32_t idToSend = -1;                  // the first file (or -1 for all)
  bool available = false;                 // every file can be read
  bool truncated = false;                 // more files than kMaxSendFiles: the first ones are sent
  unsigned total = 0;                     // the files chosen, before the cut at kMaxSendFiles
  bool busy = false;                      // the index was busy (a long rebuild): no list
};

// Builds the list for a selection: all records in list order (without sent
// ones when omitting), or the selected file followed by the others of its
// driver or vehicle, or the selected file alone. A selected file that is
// sent is left out when omitting, and the first related file becomes the
// file to send. available only when the list has files and every one can be
// opened for reading now.
SendList BuildSendList(CFileStore& store, const SendSelection& selection);

class TransferPage3 {
 public:
  // Reads [EMAIL] of the settings file.
  explicit TransferPage3(std::string settingsFile);

  // Each time the page becomes active: builds the send list; when a file of
  // it cannot be read, text 311 is shown (after the index is let go) and
  // only Back stays: no list is made, none from earlier is used.
  void OnSetActive(CFileStore& store, const SendSelection& selection);
  // Each change of the To field (not with the mail program): Finish waits
  // for one or more valid addresses, apart by commas or semicolons.
  void OnToChanged(const std::string& to);
  // Finish with what the three fields hold: kWizardByEmail with the mail
  // fields filled; without a server and without the mail program text 981
  // is shown and the result is kWizardNothing.
  int Finish(const std::string& from, const std::string& to, const std::string& subject);

  std::string toLabel, fromLabel, subjectLabel, attachLabel;
  std::string text;               // 1104
  std::string from, to, subject;  // what the fields show
  std::string fileBox;            // the names of the files, one a line
  bool fromEnabled = true;
  unsigned buttons = 0;

  const EmailSettings& Settings() const { return m_settings; }
  const SendList& List() const { return m_list; }
  const MailFields& Mail() const { return m_mail; }

 private:
  std::string m_settingsFile;
  EmailSettings m_settings;
  SendList m_list;
  MailFields m_mail;
};

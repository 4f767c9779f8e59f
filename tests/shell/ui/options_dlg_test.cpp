// The options dialog under Xvfb, driven by synthesised clicks and typing:
// every option written only on OK and read back on the next open, Cancel
// and a refused OK writing nothing, the pages' rules, Reset, Help, the USB
// stick's Create, the data folder move with its import, and the language
// choice with its restart question.

#include "shell/ui/options_dlg.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "download/card_monitor.h"
#include "platform/ini.h"
#include "platform/ports.h"
#include "platform/volumes.h"
#include "resources/resource_ids.h"
#include "shell/autostart.h"
#include "store/file_store.h"
#include "store/folder_picker.h"
#include "store/store_fixture.h"
#include "support/fake_main_frame.h"
#include "support/fixture_volumes.h"
#include "support/settings_file.h"
#include "support/stub_program.h"
#include "support/temp_folder.h"
#include "support/ui/input.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;
namespace fs = std::filesystem;

namespace {

// Reads in binary, so a before and after comparison of the settings file is byte for byte. A file
// that can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stored form of a password for these tests: "P:" and the password
// reversed (the program's real protection is installed at start-up).
PasswordProtector TestProtector() {
  // The first function protects and the second gets the password back. "s3cret" is stored as
  // "P:terc3s", which the first test expects in the file.
  return {[](const std::string& p) -> std::optional<std::string> {
            return "P:" + std::string(p.rbegin(), p.rend());
          },
          [](const std::string& s) -> std::optional<std::string> {
            // Text without the prefix is handed back as it stands instead of being refused.
            if (s.rfind("P:", 0) != 0) return s;
            // Walks the text from its end and stops two characters short of the front, which drops
            // the "P:" and undoes the reversal in one go: "P:terc3s" gives "s3cret".
            return std::string(s.rbegin(), s.rend() - 2);
          }};
}

// The values are the notebook's page indexes, passed to SelectPage and compared with CurrentPage.
// Their order must stay that of the tabs: kCard is 0 for "Card Reading", kDisplay is 7 for
// "Display".
enum Tab { kCard, kVu, kEmail, kReminders, kFileTypes, kStick, kGeneral, kDisplay };

// Each test drives a real dialog with its own settings file and data folder. The dialog is shown
// without a modal loop, so the test itself clicks and pumps events. After OK it is hidden but
// still exists until the next Open or TearDown, and what it decided is read from m_run.
class OptionsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    m_savedData = g_DataFolder;
    // The data folder is the folder of the settings file, so the default card and VU folders lie
    // inside it and go with it. The old value was saved first, for TearDown to put back.
    g_DataFolder = m_settings.Folder().Path();
    // OK applies the reader page's choice, which starts the card monitor:
    // it watches a reader that is not attached, never the card tests'
    // virtual reader, whose card it would read beside them.
    platform::ini::WriteString("READER", "CURRENT", "Kestrum Test Reader 99", g_SettingsFile);
    fs::create_directories(g_DataFolder + "/card");
    fs::create_directories(g_DataFolder + "/VU");
    SetPasswordProtector(TestProtector());
    // Takes the place of the folder chooser: it notes the title and hands over m_nextFolder. With
    // no folder prepared it returns false, as a chooser does that the user cancelled. It captures
    // the fixture, so TearDown has to replace it before the fixture goes.
    CFolderPicker::SetBrowser([this](const std::string& title, int, std::string& folder) {
      m_browseTitles.push_back(title);
      if (m_nextFolder.empty()) return false;
      folder = m_nextFolder;
      return true;
    });
  }
  void TearDown() override {
    // Destroy on a top-level window only marks it for deletion; the Pump that follows lets wx
    // carry it out. That has to happen here, while m_run, m_monitor and the settings file still
    // exist.
    if (m_dlg) m_dlg->Destroy();
    Pump(50);
    CFolderPicker::SetBrowser({});
    SetPasswordProtector({});
    g_DataFolder = m_savedData;
  }

  // Destroys the dialog of an earlier call and pumps it away before m_run is replaced, since that
  // dialog was built on the old run. The fresh OptionsRun means an outcome seen after the next OK
  // can't be left over from the previous one. Page and control pointers taken before this call are
  // dead afterwards.
  COptionsDlg* Open() {
    if (m_dlg) m_dlg->Destroy();
    Pump(50);
    m_run = std::make_unique<OptionsRun>();
    m_run->monitor = &m_monitor;
    m_dlg = new COptionsDlg(nullptr, *m_run);
    m_dlg->Show();
    Pump(250);
    return m_dlg;
  }
  // Brings the page up and gives it time to be laid out, which Click needs because it works with
  // screen positions. Visiting also has an effect of its own: a page that was never shown leaves
  // its keys alone on OK, as APageNeverShownKeepsItsKeys checks.
  void Visit(Tab tab) {
    m_dlg->SelectPage(tab);
    Pump(150);
  }
  // Clicks the centre of the control in screen coordinates, so its page must be the visible one.
  // The assertion leaves this helper but not the test that called it; the test runs on with the
  // failure recorded.
  static void Click(wxWindow* w) {
    ASSERT_TRUE(w->IsShownOnScreen());
    const wxRect r = w->GetScreenRect();
    ClickAt(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  }
  // Replaces the edit's text by typing.
  static void Type(wxTextCtrl* edit, const std::string& text) {
    // Selecting the old text makes the first typed character replace it. The short pump lets the
    // focus arrive before the keys are sent. Empty text needs a Delete of its own, because typing
    // nothing would leave the old text in place.
    edit->SetFocus();
    edit->SelectAll();
    Pump(50);
    wxUIActionSimulator sim;
    if (text.empty())
      sim.Char(WXK_DELETE);
    else
      sim.Text(text.c_str());
    Pump(100);
  }
  void PressOk() { Click(m_dlg->FindWindow(wxID_OK)); }
  static std::string Read(const char* section, const std::string& key) {
    return platform::ini::ReadString(section, key, "<none>", g_SettingsFile);
  }
  // Picks the folder with the Browse button.
  void BrowseTo(wxButton* browse, const std::string& folder) {
    m_nextFolder = folder;
    Click(browse);
    m_nextFolder.clear();
  }

  // Receives the dialog's message boxes. Answers are queued with ScriptAnswers before the click
  // that raises the question, and the texts are read back with Messages.
  FakeMainFrame m_frame;
  ScopedSettingsFile m_settings;
  TempFolder m_config;
  // Points the user's configuration folder at a temporary one, so the autostart entry that OK
  // writes doesn't land in the real session. It takes its path from m_config, which must therefore
  // be declared before it.
  ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.Path()};
  CCardMonitor m_monitor;
  // Open stores the address of m_monitor in it. Declared after m_monitor, it is destroyed first.
  std::unique_ptr<OptionsRun> m_run;
  // A plain pointer because wx deletes its windows itself: they are ended with Destroy, never with
  // delete.
  COptionsDlg* m_dlg = nullptr;
  std::string m_savedData;
  std::string m_nextFolder;
  std::vector<std::string> m_browseTitles;
};

// Changes something on each of the eight pages, checks that the file is still untouched, presses
// OK, compares the keys with a table and opens the dialog again to see the same values. The
// expected table is the sum of the clicks on the way, so a click added or moved here changes it.
TEST_F(OptionsDlgTest, EveryOptionIsWrittenOnlyOnOkAndReadBackOnTheNextOpen) {
  const std::string newCard = m_settings.Folder().MakeFolder("cards2");
  const std::string newVu = m_settings.Folder().MakeFolder("units2");
  Open();
  EXPECT_EQ(m_dlg->GetTitle(), "Kestrum - Options");
  EXPECT_EQ(m_dlg->Notebook()->GetPageCount(), 8u);
  const char* titles[] = {"Card Reading", "VU Reading", "Email",   "Download Reminders",
                          "File Types",   "USB stick",  "General", "Display"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m_dlg->Notebook()->GetPageText(i), titles[i]);

  COptionsCard* card = m_dlg->CardPage();
  EXPECT_TRUE(card->m_autoRead->GetValue());
  Click(card->m_autoRead);  // off: the popup box goes off and greys
  EXPECT_FALSE(card->m_autoShow->GetValue());
  EXPECT_FALSE(card->m_autoShow->IsEnabled());
  Click(card->m_updateLast);
  // Setting a wxChoice from code sends no event, so the page has to read the selection itself when
  // OK is pressed. The table below expects it as CardNameProforma "1".
  card->m_format->SetSelection(1);
  BrowseTo(card->m_browse, newCard);
  EXPECT_EQ(m_browseTitles.back(), "Please select the location for card files");
  EXPECT_EQ(card->m_folder->GetValue(), newCard);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_card"));

  Visit(kVu);
  COptionsVU* vu = m_dlg->VuPage();
  Click(vu->m_autoRead);  // off: both dependent boxes clear and grey
  EXPECT_FALSE(vu->m_autoShow->GetValue());
  EXPECT_FALSE(vu->m_autoDelete->IsEnabled());
  Click(vu->m_autoRead);  // on again: the popup box follows it
  EXPECT_TRUE(vu->m_autoShow->GetValue());
  EXPECT_FALSE(vu->m_autoDelete->GetValue());
  Click(vu->m_autoDelete);
  Click(vu->m_autoShow);
  // Which ports exist depends on the machine, so the last entry is taken whatever it is and its
  // text kept for comparison with the stored number. With no serial port at all that entry is
  // "Auto".
  vu->m_port->SetSelection(vu->m_port->GetCount() - 1);
  const std::string portText = vu->m_port->GetStringSelection().utf8_string();
  vu->m_format->SetSelection(1);
  BrowseTo(vu->m_browse, newVu);
  EXPECT_EQ(m_browseTitles.back(), "Please select the location for VU files");
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_vu"));

  Visit(kEmail);
  COptionsEmailConfig* email = m_dlg->EmailPage();
  EXPECT_TRUE(email->m_builtIn->GetValue());
  Type(email->m_from, "office@fleet.example");
  Type(email->m_to, "boss@fleet.example");
  Type(email->m_server, "smtp.fleet.example");
  Type(email->m_user, "office");
  Type(email->m_password, "s3cret");
  Type(email->m_subject, "Files of the week");
  EXPECT_FALSE(email->m_allowPlain->GetValue()) << "a login in clear is off until the user ticks it";
  Click(email->m_allowPlain);
  // A server whose certificate no public CA signed: its file is trusted.
  EXPECT_EQ(email->m_caFileLabel->GetLabel(), "Trusted certificate:");
  Type(email->m_caFile, "/etc/kestrum/mail-server.pem");
  EXPECT_TRUE(email->m_caFileBrowse->IsShownOnScreen());
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_email"));
  Click(email->m_mapi);  // the mail program: sender and server grey, keeping their values
  EXPECT_FALSE(email->m_server->IsEnabled());
  EXPECT_FALSE(email->m_serverLabel->IsEnabled());
  EXPECT_FALSE(email->m_from->IsEnabled());
  EXPECT_FALSE(email->m_allowPlain->IsEnabled());
  EXPECT_FALSE(email->m_caFile->IsEnabled());
  EXPECT_TRUE(email->m_to->IsEnabled());
  EXPECT_TRUE(email->m_subject->IsEnabled());
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_email_mail_program"));

  Visit(kReminders);
  COptionsReminders* reminders = m_dlg->RemindersPage();
  // Nothing is stored yet, so these are the defaults. The four edits are, in order,
  // AmberTime-CARD, RedTime-CARD, AmberTime-VU and RedTime-VU, as the expected table shows for 14,
  // 30, 60 and 120.
  EXPECT_EQ(reminders->m_days[0]->GetValue(), "21");
  EXPECT_EQ(reminders->m_days[3]->GetValue(), "90");
  const char* days[] = {"14", "30", "60", "120"};
  for (int i = 0; i < 4; ++i) Type(reminders->m_days[i], days[i]);
  // The spin button has to follow what is typed in its edit.
  EXPECT_EQ(reminders->m_spins[3]->GetValue(), 120);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_reminders"));

  Visit(kFileTypes);
  Click(m_dlg->FileTypesPage()->m_ddd);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_file_types"));

  Visit(kStick);
  COptionsPomrick* stick = m_dlg->PomrickPage();
  // Ticked before the import itself is switched off, so that there is a tick for that to clear.
  // Done the other way round, the box would be greyed and the check would prove nothing.
  Click(stick->m_importQuiet);
  Click(stick->m_import);  // off: its prompt box clears and greys
  EXPECT_FALSE(stick->m_importQuiet->GetValue());
  EXPECT_FALSE(stick->m_importQuiet->IsEnabled());
  Click(stick->m_backupQuiet);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_usb_stick"));

  Visit(kGeneral);
  COptionsGeneral* general = m_dlg->GeneralPage();
  EXPECT_TRUE(general->m_autoUpdate->GetValue());
  Click(general->m_autoUpdate);
  Click(general->m_startWithSession);
  EXPECT_EQ(general->m_language->GetStringSelection(), "English");
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_general"));

  Visit(kDisplay);
  Click(m_dlg->DisplayPage()->m_classic);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_display"));

  // Nothing is written before OK.
  for (const char* section :
       {"CARD", "VU", "VUDOWNLOAD", "EMAIL", "SETTINGS", "POMRICK", "GENERAL", "LAYOUT"})
    EXPECT_TRUE(platform::ini::ReadSection(section, g_SettingsFile).empty()) << section;
  // FILES is checked by this key. READER isn't in the list above because SetUp writes its CURRENT
  // entry before the dialog opens.
  EXPECT_EQ(Read("FILES", "DataDirectoryCard"), "<none>");
  EXPECT_FALSE(IsAutostartEntryPresent());

  // Both folder moves ask whether to copy the old files: no.
  m_frame.ScriptAnswers({MessageAnswer::No, MessageAnswer::No});
  // The questions come up while the click on OK is handled, the card folder's first and then the
  // VU folder's, so both answers had to be queued before it.
  PressOk();
  EXPECT_FALSE(m_dlg->IsShown());
  ASSERT_TRUE(m_run->outcome.accepted);
  EXPECT_EQ(
      m_frame.Messages(),
      (std::vector<std::string>{"You have changed the location for storing card files. Do you want to copy "
                                "any existing files to the new location?",
                                "You have changed the location for storing VU files. Do you want to copy "
                                "any existing files to the new location?"}));
  // No to both questions means no old folder is noted for import, yet the folders themselves have
  // moved, which dataFoldersChanged reports.
  EXPECT_TRUE(m_run->importFolders.empty());
  EXPECT_TRUE(m_run->outcome.cardReadingChanged);
  EXPECT_TRUE(m_run->outcome.dataFoldersChanged);
  EXPECT_TRUE(m_run->outcome.remindersChanged);
  EXPECT_TRUE(m_run->outcome.fileTypesChanged);
  EXPECT_TRUE(m_run->outcome.displayModeChanged);
  EXPECT_FALSE(m_run->outcome.languageChanged);

  // Values that were never touched are written as well when their page was visited, such as ESM
  // "1" and AutoBackUp "1". The sender and server are stored although MAPI is "1" and their edits
  // are greyed, so switching back to the built-in sender finds them again.
  const std::map<std::pair<std::string, std::string>, std::string> expected = {
      {{"CARD", "AUTOREAD"}, "0"},
      {{"CARD", "AUTOSHOW"}, "0"},
      {{"CARD", "UpdateLastDownload"}, "1"},
      {{"FILES", "CardNameProforma"}, "1"},
      {{"FILES", "DataDirectoryCard"}, newCard},
      {{"VU", "AUTOREAD"}, "1"},
      {{"VU", "AUTODELETE"}, "1"},
      {{"VU", "AUTOSHOW"}, "0"},
      {{"FILES", "VUNameProforma"}, "1"},
      {{"FILES", "DataDirectoryVU"}, newVu},
      {{"EMAIL", "MAPI"}, "1"},
      {{"EMAIL", "FROM"}, "office@fleet.example"},
      {{"EMAIL", "TO"}, "boss@fleet.example"},
      {{"EMAIL", "SERVER"}, "smtp.fleet.example"},
      {{"EMAIL", "USERNAME"}, "office"},
      {{"EMAIL", "PASSWORD"}, "P:terc3s"},  // never in clear text
      {{"EMAIL", "SUBJECT"}, "Files of the week"},
      {{"EMAIL", "ALLOWPLAINLOGIN"}, "1"},
      {{"EMAIL", "CAFILE"}, "/etc/kestrum/mail-server.pem"},
      {{"SETTINGS", "AmberTime-CARD"}, "14"},
      {{"SETTINGS", "RedTime-CARD"}, "30"},
      {{"SETTINGS", "AmberTime-VU"}, "60"},
      {{"SETTINGS", "RedTime-VU"}, "120"},
      {{"FILES", "ESM"}, "1"},
      {{"FILES", "DDD"}, "0"},
      {{"FILES", "TGD"}, "1"},
      {{"POMRICK", "AutoImportIn"}, "0"},
      {{"POMRICK", "AutoImportPromptOff"}, "0"},
      {{"POMRICK", "AutoBackUp"}, "1"},
      {{"POMRICK", "AutoBackUpPromptOff"}, "1"},
      {{"GENERAL", "Autoupdate"}, "0"},
      {{"GENERAL", "StartWithWin"}, "1"},
      {{"LAYOUT", "CLASSIC"}, "1"},
  };
  for (const auto& [key, value] : expected)
    EXPECT_EQ(Read(key.first.c_str(), key.second), value) << key.second;
  // Searches the whole file, so the clear password would be found under any key and not just under
  // PASSWORD.
  EXPECT_EQ(ReadAll(g_SettingsFile).find("s3cret"), std::string::npos);
  const int port = platform::ini::ReadInt("VUDOWNLOAD", "Port", -99, g_SettingsFile);
  EXPECT_EQ(portText.rfind(port == -1 ? std::string("Auto") : "COM" + std::to_string(port), 0), 0u)
      << portText;
  // Start with the session: the autostart entry runs this program hidden.
  ASSERT_TRUE(IsAutostartEntryPresent());
  // The line breaks at both ends pin the whole line, so a further argument or a missing quote
  // round the program's path would fail.
  EXPECT_NE(ReadAll(AutostartEntryPath()).find("\nExec=\"" + RunningProgramPath() + "\" -TRAY\n"),
            std::string::npos);

  // The next open shows every value.
  Open();
  // The pages have to be fetched again: Open destroyed the dialog the earlier pointers belonged
  // to.
  card = m_dlg->CardPage();
  EXPECT_FALSE(card->m_autoRead->GetValue());
  EXPECT_FALSE(card->m_autoShow->GetValue());
  EXPECT_FALSE(card->m_autoShow->IsEnabled());
  EXPECT_TRUE(card->m_updateLast->GetValue());
  EXPECT_EQ(card->m_format->GetSelection(), 1);
  EXPECT_EQ(card->m_folder->GetValue(), newCard);
  Visit(kVu);
  vu = m_dlg->VuPage();
  EXPECT_TRUE(vu->m_autoRead->GetValue());
  EXPECT_TRUE(vu->m_autoDelete->GetValue());
  EXPECT_FALSE(vu->m_autoShow->GetValue());
  EXPECT_EQ(vu->m_port->GetStringSelection().utf8_string(), portText);
  EXPECT_EQ(vu->m_format->GetSelection(), 1);
  EXPECT_EQ(vu->m_folder->GetValue(), newVu);
  Visit(kEmail);
  email = m_dlg->EmailPage();
  EXPECT_TRUE(email->m_mapi->GetValue());
  EXPECT_FALSE(email->m_server->IsEnabled());
  EXPECT_EQ(email->m_from->GetValue(), "office@fleet.example");
  EXPECT_EQ(email->m_to->GetValue(), "boss@fleet.example");
  EXPECT_EQ(email->m_server->GetValue(), "smtp.fleet.example");
  EXPECT_EQ(email->m_user->GetValue(), "office");
  // The file holds "P:terc3s"; the protector's second function has turned it back for the edit.
  EXPECT_EQ(email->m_password->GetValue(), "s3cret");
  EXPECT_EQ(email->m_subject->GetValue(), "Files of the week");
  Visit(kReminders);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_dlg->RemindersPage()->m_days[i]->GetValue(), days[i]);
  Visit(kFileTypes);
  EXPECT_TRUE(m_dlg->FileTypesPage()->m_esm->GetValue());
  EXPECT_FALSE(m_dlg->FileTypesPage()->m_ddd->GetValue());
  EXPECT_TRUE(m_dlg->FileTypesPage()->m_tgd->GetValue());
  Visit(kStick);
  stick = m_dlg->PomrickPage();
  EXPECT_FALSE(stick->m_import->GetValue());
  EXPECT_FALSE(stick->m_importQuiet->IsEnabled());
  EXPECT_TRUE(stick->m_backup->GetValue());
  EXPECT_TRUE(stick->m_backupQuiet->GetValue());
  Visit(kGeneral);
  EXPECT_FALSE(m_dlg->GeneralPage()->m_autoUpdate->GetValue());
  EXPECT_TRUE(m_dlg->GeneralPage()->m_startWithSession->GetValue());
  Visit(kDisplay);
  EXPECT_TRUE(m_dlg->DisplayPage()->m_classic->GetValue());
}

// The ports as a user sees them: the number with the device and its
// description, in a device tree of the test's own.
TEST_F(OptionsDlgTest, PortsShowTheirDeviceAndDescription) {
  // A small copy of what Linux offers about serial devices. The number in a port's dev file leads
  // to its udev record: "188:0" for ttyUSB0 is found as run/udev/data/c188:0. ttyS0 gets no
  // record, so its description has to come from elsewhere and is expected as "Communications
  // Port".
  const auto root = std::filesystem::path(g_DataFolder) / "devices";
  std::filesystem::create_directories(root / "sys/class/tty/ttyS0/device");
  std::ofstream(root / "sys/class/tty/ttyS0/dev") << "4:64\n";
  std::ofstream(root / "sys/class/tty/ttyS0/type") << "4\n";
  std::filesystem::create_directories(root / "sys/class/tty/ttyUSB0/device");
  std::ofstream(root / "sys/class/tty/ttyUSB0/dev") << "188:0\n";
  std::filesystem::create_directories(root / "run/udev/data");
  std::ofstream(root / "run/udev/data/c188:0")
      << "E:ID_MODEL=KestrumConnect\nE:ID_MODEL_FROM_DATABASE=USB serial cable\n";
  // Must come before Open, so that the ports page lists this tree and not the machine's own
  // devices.
  platform::ports::SetSystemRoot(root.string());
  ASSERT_TRUE(platform::ini::WriteString("VUDOWNLOAD", "Port", "2", g_SettingsFile));
  Open();
  Visit(kVu);
  COptionsVU* vu = m_dlg->VuPage();
  std::vector<std::string> texts;
  for (unsigned i = 0; i < vu->m_port->GetCount(); ++i)
    texts.push_back(vu->m_port->GetString(i).utf8_string());
  // The record of ttyUSB0 holds two names, and the one from the database, "USB serial cable", is
  // expected rather than ID_MODEL.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Auto", "COM1 \u2013 " + root.string() + "/dev/ttyS0 (Communications Port)",
                       "COM2 \u2013 " + root.string() + "/dev/ttyUSB0 (USB serial cable)"}));
  // The stored port 2 is also index 2 here, because "Auto" takes index 0 and COM1 index 1.
  EXPECT_EQ(vu->m_port->GetSelection(), 2);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_vu_ports"));
  Click(m_dlg->FindWindow(wxID_CANCEL));
  platform::ports::SetSystemRoot("");
}

// The stored port's device is gone (its cable pulled): the list names the
// device the number was given to and says it is not there, and it stays
// the choice.
TEST_F(OptionsDlgTest, AnAbsentStoredPortShowsItsDeviceAndThatItIsNotPresent) {
  const auto root = std::filesystem::path(g_DataFolder) / "devices";
  std::filesystem::create_directories(root / "sys/class/tty/ttyS0/device");
  std::ofstream(root / "sys/class/tty/ttyS0/dev") << "4:64\n";
  std::ofstream(root / "sys/class/tty/ttyS0/type") << "4\n";
  platform::ports::SetSystemRoot(root.string());
  // The number's device comes from this entry in the PORTS section. The tree holds nothing but
  // ttyS0, so /dev/ttyUSB7 is known by name but not there.
  ASSERT_TRUE(platform::ini::WriteString("PORTS", "COM9", "/dev/ttyUSB7", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("VUDOWNLOAD", "Port", "9", g_SettingsFile));
  Open();
  Visit(kVu);
  COptionsVU* vu = m_dlg->VuPage();
  EXPECT_EQ(vu->m_port->GetStringSelection().utf8_string(), "COM9 \u2013 /dev/ttyUSB7 (not present)");
  // The absent port is added after the ones that are present.
  EXPECT_EQ(vu->m_port->GetString(vu->m_port->GetCount() - 1), vu->m_port->GetStringSelection());
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_vu_absent_port"));
  // Kept as it was when the page is left alone.
  PressOk();
  EXPECT_EQ(Read("VUDOWNLOAD", "Port"), "9");
  platform::ports::SetSystemRoot("");
}

// The settings file's sections and values, but for the device layer's map of
// COM numbers, which is written whenever the ports are listed (a new serial
// device gets its number when it is first seen).
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> OptionsInFile() {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> all;
  for (const std::string& section : platform::ini::ReadSectionNames(g_SettingsFile))
    if (section != "PORTS") all.emplace_back(section, platform::ini::ReadSection(section, g_SettingsFile));
  return all;
}

// Makes a change on six pages and expects the file's options to equal the snapshot taken before
// the dialog opened. The two stored values give the snapshot something that a stray write on the
// email or general page would alter.
TEST_F(OptionsDlgTest, CancelAfterChangesOnSeveralPagesWritesNothing) {
  ASSERT_TRUE(platform::ini::WriteString("EMAIL", "SUBJECT", "Ours", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("GENERAL", "StartWithWin", "0", g_SettingsFile));
  const auto before = OptionsInFile();
  Open();
  Click(m_dlg->CardPage()->m_autoRead);
  Visit(kVu);
  Click(m_dlg->VuPage()->m_autoRead);
  Visit(kEmail);
  Type(m_dlg->EmailPage()->m_subject, "Changed");
  Visit(kReminders);
  Type(m_dlg->RemindersPage()->m_days[1], "5");
  Visit(kGeneral);
  Click(m_dlg->GeneralPage()->m_startWithSession);
  Visit(kDisplay);
  Click(m_dlg->DisplayPage()->m_classic);
  Click(m_dlg->FindWindow(wxID_CANCEL));
  EXPECT_FALSE(m_dlg->IsShown());
  EXPECT_FALSE(m_run->outcome.accepted);
  EXPECT_EQ(OptionsInFile(), before);
  EXPECT_FALSE(IsAutostartEntryPresent());
  EXPECT_TRUE(m_frame.Messages().empty());

  // The close box is Cancel too.
  Open();
  // Gives the close box a change to throw away; without one, an unchanged file would prove
  // nothing.
  Click(m_dlg->CardPage()->m_updateLast);
  m_dlg->Close();
  Pump(100);
  EXPECT_FALSE(m_dlg->IsShown());
  EXPECT_EQ(OptionsInFile(), before);
}

// One dialog stays open through four refused attempts, each stopped for a different reason, and
// keeps its edits from one to the next. The last OK then writes what was entered at the start,
// which shows that a refusal loses none of it.
TEST_F(OptionsDlgTest, RefusedOkWritesNothing) {
  ASSERT_TRUE(platform::ini::WriteString("SETTINGS", "AmberTime-CARD", "21", g_SettingsFile));
  // The raw bytes are compared here, PORTS section included, which is stricter than OptionsInFile.
  const std::string before = ReadAll(g_SettingsFile);
  const std::string newCard = m_settings.Folder().MakeFolder("cards2");
  Open();
  Click(m_dlg->CardPage()->m_updateLast);
  BrowseTo(m_dlg->CardPage()->m_browse, newCard);
  Visit(kEmail);
  Type(m_dlg->EmailPage()->m_to, "boss@fleet.example");
  Visit(kReminders);
  Type(m_dlg->RemindersPage()->m_days[3], "9x");
  Visit(kDisplay);
  Click(m_dlg->DisplayPage()->m_classic);
  // Goes back to the first page so that finding kReminders as the current page after OK shows that
  // the dialog itself turned to the page that refused.
  Visit(kCard);

  // A reminder that is no number: the card page has accepted its new folder
  // (Yes, copy the files), yet nothing is written and nothing imported.
  m_frame.ScriptAnswers({MessageAnswer::Yes});
  PressOk();
  EXPECT_TRUE(m_dlg->IsShown());
  EXPECT_EQ(m_dlg->CurrentPage(), kReminders);
  ASSERT_EQ(m_frame.Messages().size(), 2u);
  // Message 0 is the card folder's question, answered Yes; the refusal follows it because the
  // reminders page is asked after the card page.
  EXPECT_EQ(m_frame.Messages()[1], "Please enter an integer between 0 and 999.");
  EXPECT_EQ(ReadAll(g_SettingsFile), before);
  // The new folder was accepted by its page but must not be in use yet, and the Yes must not have
  // left a folder to import.
  EXPECT_EQ(GetCardDataDirectory(), g_DataFolder + "/card");
  EXPECT_TRUE(m_run->importFolders.empty());

  // Values beyond 999 (as a stored 1000 shows; the edit takes only three
  // digits from the keyboard) are refused the same way.
  m_dlg->RemindersPage()->m_days[3]->ChangeValue("1000");
  // The folder question is put again on each OK, since nothing of the refused attempt was kept. It
  // therefore needs an answer again.
  m_frame.ScriptAnswers({MessageAnswer::No});
  PressOk();
  EXPECT_TRUE(m_dlg->IsShown());
  EXPECT_EQ(ReadAll(g_SettingsFile), before);

  // Cancel in the folder question keeps the dialog open, nothing stored.
  Type(m_dlg->RemindersPage()->m_days[3], "90");
  // Drops the messages of the earlier attempts, so the count below is for this OK alone.
  m_frame.Clear();
  m_frame.ScriptAnswers({MessageAnswer::Cancel});
  PressOk();
  EXPECT_TRUE(m_dlg->IsShown());
  EXPECT_EQ(m_frame.Messages().size(), 1u);
  EXPECT_EQ(ReadAll(g_SettingsFile), before);

  // A folder that cannot be used is refused before any question.
  m_dlg->CardPage()->m_folder->ChangeValue(wxString::FromUTF8(g_DataFolder + "/missing"));
  // No answer is queued, because the folder must be refused before the question about copying is
  // reached.
  m_frame.Clear();
  PressOk();
  EXPECT_TRUE(m_dlg->IsShown());
  ASSERT_EQ(m_frame.Messages().size(), 1u);
  EXPECT_NE(m_frame.Messages()[0].find("Unable to write to"), std::string::npos);
  EXPECT_EQ(ReadAll(g_SettingsFile), before);

  // Put right, the same OK writes everything.
  BrowseTo(m_dlg->CardPage()->m_browse, newCard);
  m_frame.ScriptAnswers({MessageAnswer::No});
  PressOk();
  EXPECT_FALSE(m_dlg->IsShown());
  EXPECT_EQ(Read("CARD", "UpdateLastDownload"), "1");
  EXPECT_EQ(Read("EMAIL", "TO"), "boss@fleet.example");
  EXPECT_EQ(Read("LAYOUT", "CLASSIC"), "1");
  EXPECT_EQ(GetCardDataDirectory(), newCard);
}

// RedTime-VU holds 5000, beyond the 999 that the reminders page accepts. OK still goes through and
// the value stays, so a page that was never shown is neither checked nor written.
TEST_F(OptionsDlgTest, APageNeverShownKeepsItsKeys) {
  ASSERT_TRUE(platform::ini::WriteString("EMAIL", "MAPI", "1", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("SETTINGS", "RedTime-VU", "5000", g_SettingsFile));
  Open();
  Click(m_dlg->CardPage()->m_updateLast);
  Visit(kDisplay);
  PressOk();
  EXPECT_FALSE(m_dlg->IsShown());
  EXPECT_EQ(Read("CARD", "UpdateLastDownload"), "1");
  EXPECT_EQ(Read("EMAIL", "MAPI"), "1");
  EXPECT_EQ(Read("EMAIL", "PASSWORD"), "<none>");
  EXPECT_EQ(Read("SETTINGS", "RedTime-VU"), "5000");
  EXPECT_EQ(Read("FILES", "ESM"), "<none>");
  EXPECT_EQ(Read("GENERAL", "Autoupdate"), "<none>");
  EXPECT_EQ(Read("POMRICK", "AutoBackUp"), "<none>");
  // The display page was shown; its value did not change, so it stays unwritten.
  EXPECT_EQ(Read("LAYOUT", "CLASSIC"), "<none>");
}

// Stores values that differ from the defaults, then resets four pages one by one, each after its
// question. Reset changes the controls alone; the file and the autostart entry follow when OK is
// pressed.
TEST_F(OptionsDlgTest, ResetPutsThePageBackAfterTheQuestion) {
  ASSERT_TRUE(platform::ini::WriteString("EMAIL", "MAPI", "1", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("EMAIL", "SUBJECT", "Ours", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("EMAIL", "SERVER", "smtp.fleet.example", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("SETTINGS", "AmberTime-VU", "10", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("GENERAL", "StartWithWin", "1", g_SettingsFile));
  // Puts a real autostart entry in place, so that its removal on OK can be seen.
  ASSERT_TRUE(SetAutostart(true, "/opt/kestrum/Kestrum"));
  Open();
  wxWindow* reset = m_dlg->FindWindow(IDC_OPTIONS_RESET);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->GetLabel(), "Reset to default values");

  Visit(kEmail);
  // Cancel in the question: nothing changes.
  m_frame.ScriptAnswers({MessageAnswer::Cancel});
  // The same button serves every page and acts on the one showing, which is why it is looked up
  // once and clicked again after each Visit.
  Click(reset);
  EXPECT_TRUE(m_dlg->EmailPage()->m_mapi->GetValue());
  EXPECT_EQ(m_frame.Messages(),
            std::vector<std::string>{"This will reset the settings on this page to standard values"});
  EXPECT_EQ(m_frame.CallsOf("ShowMessage")[0].b, static_cast<int>(MessageIcon::Information));
  // OK: the built-in sender and the default subject; the other texts stay.
  m_frame.ScriptAnswers({MessageAnswer::Ok});
  Click(reset);
  EXPECT_TRUE(m_dlg->EmailPage()->m_builtIn->GetValue());
  EXPECT_TRUE(m_dlg->EmailPage()->m_server->IsEnabled());
  EXPECT_EQ(m_dlg->EmailPage()->m_subject->GetValue(), "Digital tachograph file");
  EXPECT_EQ(m_dlg->EmailPage()->m_server->GetValue(), "smtp.fleet.example");

  Visit(kReminders);
  m_frame.ScriptAnswers({MessageAnswer::Ok});
  Click(reset);
  // In the order of the edits: amber and red for cards, then amber and red for VUs. The stored
  // AmberTime-VU of 10 becomes 78, which OK writes below.
  const char* defaults[] = {"21", "28", "78", "90"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_dlg->RemindersPage()->m_days[i]->GetValue(), defaults[i]);

  Visit(kGeneral);
  m_frame.ScriptAnswers({MessageAnswer::Ok});
  Click(reset);
  EXPECT_TRUE(m_dlg->GeneralPage()->m_autoUpdate->GetValue());
  EXPECT_FALSE(m_dlg->GeneralPage()->m_startWithSession->GetValue());

  Visit(kDisplay);
  m_frame.ScriptAnswers({MessageAnswer::Ok});
  Click(reset);
  // Reset chooses the classic display, which is not the mode shown while CLASSIC is unset. It
  // therefore counts as a change, and OK writes "1".
  EXPECT_TRUE(m_dlg->DisplayPage()->m_classic->GetValue());

  // Nothing is written until OK.
  EXPECT_EQ(Read("EMAIL", "MAPI"), "1");
  EXPECT_TRUE(IsAutostartEntryPresent());
  PressOk();
  EXPECT_FALSE(m_dlg->IsShown());
  EXPECT_EQ(Read("EMAIL", "MAPI"), "0");
  EXPECT_EQ(Read("EMAIL", "SUBJECT"), "<none>");  // the default text is not stored
  EXPECT_EQ(Read("SETTINGS", "AmberTime-VU"), "78");
  EXPECT_EQ(Read("GENERAL", "StartWithWin"), "0");
  EXPECT_FALSE(IsAutostartEntryPresent());  // Reset and OK remove the entry
  EXPECT_EQ(Read("LAYOUT", "CLASSIC"), "1");
}

// Stores a port that isn't there and name formats outside the lists, and checks what the pages
// make of them, first on opening and then after Reset.
TEST_F(OptionsDlgTest, CardAndVuResetAndTheStoredPort) {
  ASSERT_TRUE(platform::ini::WriteString("VUDOWNLOAD", "Port", "97", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("FILES", "VUNameProforma", "5", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("FILES", "CardNameProforma", "5", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("CARD", "AUTOREAD", "0", g_SettingsFile));
  Open();
  COptionsCard* card = m_dlg->CardPage();
  // A stored card format of 5 is shown as the first entry. The VU page treats the same number
  // differently and shows no selection at all.
  EXPECT_EQ(card->m_format->GetSelection(), 0);
  EXPECT_EQ(card->m_reader->GetString(0), "Use all attached readers");
  m_frame.ScriptAnswers({MessageAnswer::Ok});
  Click(m_dlg->FindWindow(IDC_OPTIONS_RESET));
  EXPECT_TRUE(card->m_autoRead->GetValue());
  EXPECT_TRUE(card->m_autoShow->GetValue());
  EXPECT_TRUE(card->m_autoShow->IsEnabled());
  EXPECT_EQ(card->m_folder->GetValue(), g_DataFolder + "/card");

  Visit(kVu);
  COptionsVU* vu = m_dlg->VuPage();
  // COM97 is not present, yet it is listed (and said to be absent) and chosen.
  EXPECT_EQ(vu->m_port->GetStringSelection(), "COM97 (not present)");
  EXPECT_EQ(vu->m_port->GetString(0), "Auto");
  EXPECT_EQ(vu->m_format->GetSelection(), wxNOT_FOUND);
  m_frame.ScriptAnswers({MessageAnswer::Ok});
  Click(m_dlg->FindWindow(IDC_OPTIONS_RESET));
  EXPECT_EQ(vu->m_port->GetStringSelection(), "Auto");
  EXPECT_EQ(vu->m_format->GetSelection(), 0);
  EXPECT_TRUE(vu->m_autoShow->GetValue());
  EXPECT_FALSE(vu->m_autoDelete->GetValue());
  PressOk();
  // "Auto" is stored as -1, the same value the first test reads back as "Auto".
  EXPECT_EQ(Read("VUDOWNLOAD", "Port"), "-1");
  EXPECT_EQ(Read("FILES", "VUNameProforma"), "0");
  EXPECT_EQ(Read("CARD", "AUTOREAD"), "1");
}

TEST_F(OptionsDlgTest, VuFormatOutOfRangeIsSavedAsNone) {
  ASSERT_TRUE(platform::ini::WriteString("FILES", "VUNameProforma", "5", g_SettingsFile));
  Open();
  Visit(kVu);
  PressOk();
  // With 5 stored the list has no selection, which wxChoice reports as wxNOT_FOUND, or -1. OK on
  // the visited page writes that number in place of the 5.
  EXPECT_EQ(Read("FILES", "VUNameProforma"), "-1");
}

TEST_F(OptionsDlgTest, HelpOpensTheGuideAtOptions) {
  Open();
  wxWindow* help = m_dlg->FindWindow(IDC_OPTIONS_HELP);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->GetLabel(), "Help");
  Click(help);
  const auto calls = m_frame.CallsOf("OpenUserGuide");
  ASSERT_EQ(calls.size(), 1u);
  // The text handed to the guide is the topic it opens at.
  EXPECT_EQ(calls[0].text, "Options");
}

TEST_F(OptionsDlgTest, CreateMakesAStickOfTheChosenDrive) {
  const std::string bin = m_settings.Folder().MakeFolder("bin");
  // The stub label tool first on the path; the rest stays for the screenshot.
  const char* oldPath = std::getenv("PATH");
  // The stub's folder goes in front of the old path, so "fatlabel" is found there first and no
  // real label tool runs.
  ScopedEnv path("PATH", bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
  StubProgram fatlabel(bin, "fatlabel");
  FixtureVolumes volumes(m_settings.Folder() / "sys");
  Open();
  Visit(kStick);
  COptionsPomrick* page = m_dlg->PomrickPage();
  // No drive: the user is asked to choose one.
  ASSERT_EQ(page->m_drive->GetCount(), 0u);
  Click(page->m_create);
  ASSERT_EQ(m_frame.Messages(),
            std::vector<std::string>{"Please select a drive to make into a Kestrum USB stick"});
  EXPECT_EQ(m_frame.CallsOf("ShowMessage")[0].caption, "Kestrum USB stick");

  // AddStick gives back the path the drive list shows. The second stick already has a label, which
  // the list adds in brackets and which Create has to leave alone.
  const std::string plain = volumes.AddStick("sdb", "PLAIN");
  const std::string labelled = volumes.AddStick("sdc", "FLEET", "vfat", true, "FLEET");
  m_dlg->SelectPage(kGeneral);
  m_dlg->SelectPage(kStick);
  // The list is filled again each time it drops down.
  wxCommandEvent drop(wxEVT_COMBOBOX_DROPDOWN, page->m_drive->GetId());
  // The event is sent by hand in place of opening the list on screen. It names the combo box as
  // its source, as a real one would.
  drop.SetEventObject(page->m_drive);
  page->m_drive->GetEventHandler()->ProcessEvent(drop);
  ASSERT_EQ(page->m_drive->GetCount(), 2u);
  EXPECT_EQ(page->m_drive->GetString(0), plain);
  EXPECT_EQ(page->m_drive->GetString(1), labelled + " (FLEET)");
  EXPECT_EQ(page->m_drive->GetSelection(), 0);
  EXPECT_TRUE(SaveScreenshot(m_dlg, "options_usb_stick_drives"));

  m_frame.Clear();
  Click(page->m_create);  // a stick without a label gets the program's name
  EXPECT_TRUE(IsPomrickVolume(plain));
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Kestrum USB stick created successfully"});
  page->m_drive->SetSelection(1);
  Click(page->m_create);  // a label stays
  EXPECT_TRUE(IsPomrickVolume(labelled));
  // Two sticks were made but the tool ran once: for the stick without a label, with "Kestrum" as
  // its last argument.
  ASSERT_EQ(fatlabel.Runs().size(), 1u);
  EXPECT_EQ(fatlabel.Runs()[0].back(), "Kestrum");

  // The label tool failing: the stick is ready, and the message says the
  // label was not set.
  fatlabel.SetExitCode(1);
  // The stub only records its runs and sets no label, so the first stick still counts as
  // unlabelled and the tool is called again, this time failing.
  page->m_drive->SetSelection(0);
  m_frame.Clear();
  Click(page->m_create);
  EXPECT_EQ(m_frame.Messages(),
            std::vector<std::string>{"The USB stick is ready, but its label was not set: the "
                                     "program that sets it failed."});
  EXPECT_EQ(m_frame.CallsOf("ShowMessage").back().caption, "Kestrum USB stick");
  // Chosen while the stick is still present. The list isn't dropped down again after its removal,
  // so Create works on an entry whose drive has gone.
  page->m_drive->SetSelection(1);

  // A stick that cannot be written.
  volumes.Remove(labelled);
  m_frame.Clear();
  Click(page->m_create);
  ASSERT_EQ(m_frame.Messages().size(), 1u);
  // Compares the start of the message and leaves open what follows it.
  EXPECT_EQ(m_frame.Messages()[0].rfind("Kestrum USB stick creation failed.", 0), 0u);
}

TEST_F(OptionsDlgTest, MovedFolderFilesAreImportedAfterTheDialogCloses) {
  const std::string oldCard = GetCardDataDirectory();
  const storetest::Bytes card = storetest::CardFile();
  {
    // The inner block closes the stream, so the card is complete on disk before the import reads
    // it.
    std::ofstream out(oldCard + "/JOHN.esm", std::ios::binary);
    out.write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
  }
  const std::string newCard = m_settings.Folder().MakeFolder("cards2");
  CFileStore store;
  Open();
  BrowseTo(m_dlg->CardPage()->m_browse, newCard);
  m_frame.ScriptAnswers({MessageAnswer::Yes});
  PressOk();
  ASSERT_TRUE(m_run->outcome.accepted);
  // Yes notes the old folder, where the files still are; the copying itself waits for
  // FinishOptions, which is given the store.
  EXPECT_EQ(m_run->importFolders, std::vector<std::string>{oldCard});
  // Nothing is imported while the dialog is up.
  EXPECT_FALSE(fs::exists(newCard + "/JOHN.esm"));
  FinishOptions(*m_run, store);
  EXPECT_TRUE(fs::exists(newCard + "/JOHN.esm"));
  EXPECT_TRUE(fs::exists(oldCard + "/JOHN.esm"));  // copied, not moved
  EXPECT_EQ(m_run->outcome.filesImported, 1u);
}

TEST_F(OptionsDlgTest, LanguageChoiceAsksForTheRestart) {
  TempFolder program;
  std::ofstream(program / "Kestrum_DE.lng")
      << "@name \"Deutsch\"\n@version \"5\"\n@code \"DE\"\n850 \"Kartenlesen\"\n";
  // The table lists the modules of this program folder; English stays loaded.
  struct TableGuard {
    // g_TextTable is shared by the whole program, so it is put back even when an assertion ends
    // the test early. The guard is declared after the temporary folder and so runs before that
    // folder is deleted.
    ~TableGuard() {
      g_TextTable.Init("", "Kestrum_", "", false);
      g_TextTable.Free();
    }
  } guard;
  ASSERT_TRUE(platform::ini::WriteString("LANGUAGE", "Language", "EN", g_SettingsFile));
  g_TextTable.Init(program.Path() + "/", "Kestrum_", g_SettingsFile, false);
  ASSERT_EQ(g_TextTable.LanguageFileName(), "");
  CFileStore store;

  struct Case {
    MessageAnswer answer;
    bool restart;
  };
  for (const Case& c : {Case{MessageAnswer::No, false}, Case{MessageAnswer::Yes, true}}) {
    // Removes the language the previous round stored. Otherwise the second round would open with
    // "Deutsch" already chosen, and choosing it again would be no change.
    ASSERT_TRUE(platform::ini::DeleteSection("LANGUAGE", g_SettingsFile));
    m_frame.Clear();
    Open();
    Visit(kGeneral);
    wxChoice* language = m_dlg->GeneralPage()->m_language;
    ASSERT_EQ(language->GetCount(), 2u);
    EXPECT_EQ(language->GetString(1), "Deutsch");
    language->SetSelection(1);
    PressOk();
    ASSERT_TRUE(m_run->outcome.accepted);
    EXPECT_TRUE(m_run->outcome.languageChanged);
    EXPECT_EQ(Read("LANGUAGE", "LanguageDLL"), "Kestrum_DE.lng");
    // The question comes once the dialog has closed; the answer goes back to
    // the caller, which restarts the program with "-RESTART".
    EXPECT_TRUE(m_frame.Messages().empty());
    // Queued after the check that no message has appeared, so the question can't have come from
    // the dialog itself.
    m_frame.ScriptAnswers({c.answer});
    FinishOptions(*m_run, store);
    EXPECT_EQ(
        m_frame.Messages(),
        std::vector<std::string>{"The language has been changed. This will take effect the next time that "
                                 "Kestrum is launched. Do you want to restart Kestrum now?"});
    EXPECT_EQ(m_run->outcome.restartRequested, c.restart);
  }

  // The same language again is no change: no question.
  m_frame.Clear();
  // The last round left Kestrum_DE.lng stored, so the page opens with that language chosen and OK
  // finds the same one.
  Open();
  Visit(kGeneral);
  PressOk();
  EXPECT_FALSE(m_run->outcome.languageChanged);
  FinishOptions(*m_run, store);
  EXPECT_TRUE(m_frame.Messages().empty());
}

// RunOptionsDialog doesn't return until the dialog closes, so the clicks have to come from a timer
// that fires inside its modal loop.
TEST_F(OptionsDlgTest, RunOptionsDialogIsModalAndReturnsWhatChanged) {
  CFileStore store;
  OptionsOutcome outcome;
  wxTimer timer;
  bool acted = false;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dlg = dynamic_cast<COptionsDlg*>(w);
      // Other top-level windows may be open, and the dialog may not be up yet at the first tick.
      // The timer looks again every 100 ms until the dialog is shown and modal.
      if (!dlg || !dlg->IsShown() || !dlg->IsModal()) continue;
      // Stopped before anything is pumped: Pump and the clicks handle events, and another tick
      // during them would run this handler inside itself.
      timer.Stop();
      acted = true;
      dlg->SelectPage(kFileTypes);
      Pump(150);
      Click(dlg->FileTypesPage()->m_tgd);
      Click(dlg->FindWindow(wxID_OK));
      // Leaves the loop at once, as the click on OK has ended the dialog whose list of windows is
      // being walked.
      return;
    }
  });
  timer.Start(100);
  outcome = RunOptionsDialog(nullptr, store, m_monitor);
  timer.Stop();
  // Tells a dialog that was really driven from a call that came back without the handler having
  // found it.
  EXPECT_TRUE(acted);
  EXPECT_TRUE(outcome.accepted);
  EXPECT_TRUE(outcome.fileTypesChanged);
  EXPECT_FALSE(outcome.restartRequested);
  EXPECT_EQ(Read("FILES", "TGD"), "0");
}

TEST_F(OptionsDlgTest, PasswordThatCannotBeProtectedIsNotWritten) {
  // Takes away the protector SetUp installed. Without one the password can't be turned into its
  // stored form, and OK must be refused on the email page rather than write it in clear.
  SetPasswordProtector({});
  Open();
  Visit(kEmail);
  Type(m_dlg->EmailPage()->m_password, "s3cret");
  PressOk();
  EXPECT_TRUE(m_dlg->IsShown());
  EXPECT_EQ(m_dlg->CurrentPage(), kEmail);
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Unable to update options file"});
  EXPECT_EQ(Read("EMAIL", "PASSWORD"), "<none>");
}

}  // namespace

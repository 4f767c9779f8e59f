// The send-files wizard on screen, driven with the mouse: two stored files
// sent to a real SMTP server over STARTTLS (received byte for byte, then
// marked sent), a wrong password and a dropped line (their texts, nothing
// marked), copies to a folder and to a stick folder, and a hand-over to the
// user's mail program (a recording xdg-email first on PATH).

#include "store/ui/transfer_wizard.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>

#include "core/text_table.h"
#include "platform/ini.h"
#include "store/email_settings.h"
#include "store/folder_picker.h"
#include "store/pomrick.h"
#include "store/ui/mail_progress_dlg.h"
#include "tests/store/smtp_test_server.h"
#include "tests/store/store_fixture.h"
#include "tests/store/ui/store_ui_support.h"
#include "tests/support/fixture_volumes.h"
#include "tests/support/stub_program.h"

namespace {

using namespace storetest;
using namespace kestrum::testing;
using namespace storeui;
using namespace smtptest;
namespace fs = std::filesystem;
using smtptest::ReadFile;

std::string Label(wxWindow* w) { return w->GetLabel().utf8_string(); }

// Fixture for the wizard tests: a store with one card file and one vehicle unit file, and a plain
// frame as parent of the windows. The sheet only collects choices here. Each test that finishes it
// copies out what it needs, closes the sheet, and then does the sending or copying itself.
class WizardTest : public StoreTest {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    StoreTest::SetUp();
    m_frame.m_bInTray = false;
    m_window = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(40, 40), wxSize(900, 700));
    m_window->Show();
    m_cardBytes = CardFile({.size = 60000});  // more than a few pieces of 1024 bytes
    m_vuBytes = VuFile();
    Card("C_SMITH_20240305.ddd", m_cardBytes);
    Vu("V_AB123_20240305.ddd", m_vuBytes);
    // The index is built after both files are in place, since ByName must find them. A fatal
    // failure in SetUp makes gtest skip the test body, while TearDown still runs.
    ASSERT_TRUE(m_store.RebuildIndex());
    // With the addresses already in the settings, page 3 opens with a recipient, so a test can
    // reach Finish without typing one.
    platform::ini::WriteString("EMAIL", "TO", "boss@fleet.example", g_SettingsFile);
    platform::ini::WriteString("EMAIL", "FROM", "office@fleet.example", g_SettingsFile);
    Pump();
  }
  void TearDown() override {
    // The browser is set on the class, not on an object, so it would outlast the test. The one set
    // by the copy test refers to a local string of that test.
    CFolderPicker::SetBrowser({});
    // The sheet goes before the frame that is its parent, because a wxWidgets parent deletes its
    // children. Either pointer may be null: m_sheet after CloseSheet, m_window when SetUp ended
    // early.
    if (m_sheet) m_sheet->Destroy();
    // Destroy on a frame only queues the deletion until the event loop is idle, which the Pump
    // below gives it.
    if (m_window) m_window->Destroy();
    Pump(50);
  }
  // The Send Files command from the main menu: nothing selected in the navigator.
  void Open() {
    // These counts are fixed to match the two files from SetUp and are not read from the store. A
    // second Open in the same test still passes unsent = 2, even when both files have been marked
    // sent.
    TransferWizardInputs in;
    in.tab = 0;
    in.total = 2;
    in.unsent = 2;
    m_frame.m_bBusy = true;  // the command sets it before the sheet opens
    m_sheet = new CTransferPropertySheet(m_window, m_store, in);
    m_sheet->Show();
    Pump(200);
  }
  // The caller must keep the returned pointer for as long as the server is needed. All servers of
  // a test share one directory, so one has to be gone before the next starts, as happens at the
  // end of each loop turn in the failure test.
  std::unique_ptr<SmtpServer> StartServer(std::vector<std::string> args) {
    fs::create_directories(m_tmp / "server");
    auto server = std::make_unique<SmtpServer>(fs::path(m_tmp / "server"), std::move(args));
    // Points the mailer at the test server's own ca.pem, since a test authority is not among the
    // ones the system knows.
    platform::ini::WriteString("EMAIL", "CAFILE", (server->Dir() / "ca.pem").string(), g_SettingsFile);
    return server;
  }
  void UseServer(const std::string& password) {
    // Loading first and saving the whole set keeps the settings not changed here. The port is not
    // set: the tests pass server->Port() to the send.
    EmailSettings s = LoadEmailSettings(g_SettingsFile);
    s.server = "localhost";
    // A login only with a password: a login the server refuses ends the send.
    s.userName = password.empty() ? "" : "kestrum";
    s.password = password;
    ASSERT_TRUE(SaveEmailSettings(s, g_SettingsFile));
  }
  // Page 1 Next, page 2 e-mail and Next: page 3.
  void ToPageThree() {
    // CurrentPage counts from 0, so 1 means page 2 and 2 means page 3. E-mail is clicked
    // explicitly, so the way to page 3 does not depend on the destination used last.
    Click(m_sheet->NextButton());
    ASSERT_EQ(m_sheet->CurrentPage(), 1);
    Click(m_sheet->Page2()->Email(), true);
    Click(m_sheet->NextButton());
    ASSERT_EQ(m_sheet->CurrentPage(), 2);
  }
  // Reads the sheet's list, so it must be called before CloseSheet.
  std::vector<std::string> Attachments() const { return AttachmentPaths(m_sheet->List().records); }
  // As the Send Files command's sheet goes at the end of its scope.
  void CloseSheet() {
    // A direct delete runs the destructor at once, where Destroy could put it off. Clearing the
    // pointer keeps TearDown from destroying the sheet a second time.
    delete m_sheet;
    m_sheet = nullptr;
    Pump(30);
  }
  // Looks the id up by name on each call, so it can be used after an index rebuild. The name must
  // be in the index. A file with no "Sent" entry reads as 0 and so counts as not sent.
  bool Sent(const std::string& name) const {
    const auto copy = m_store.GetRecordCopy(ByName(name)->m_nId);
    return m_store.GetMetaInt(copy->m_nId, "Sent", 0) == 1;
  }

  wxFrame* m_window = nullptr;
  // Set only while a sheet is open, from its creation until CloseSheet or TearDown.
  CTransferPropertySheet* m_sheet = nullptr;
  // The files as they were stored, kept to compare with the attachments the server receives.
  Bytes m_cardBytes, m_vuBytes;
};

TEST_F(WizardTest, TwoFilesByEmailOverStartTls) {
  auto server = StartServer({"--tls", "--user", "kestrum", "--password", "s3cret", "--auth-required"});
  ASSERT_NE(server->Port(), 0);
  UseServer("s3cret");
  // The password has to be stored in protected form. That it can still be read back shows later,
  // when the server reports the login as authenticated.
  ASSERT_NE(platform::ini::ReadString("EMAIL", "PASSWORD", "", g_SettingsFile).find("{protected}"),
            std::string::npos);
  Open();

  // Page 1: all files proposed, nothing selected.
  auto* page1 = m_sheet->Page1();
  EXPECT_EQ(m_sheet->GetTitle(), "Send Files");
  EXPECT_EQ(Label(page1->Heading()), "Choose the file(s) to send");
  EXPECT_TRUE(page1->All()->GetValue());
  EXPECT_FALSE(page1->Selected()->IsEnabled());
  EXPECT_FALSE(page1->Related()->IsEnabled());
  EXPECT_EQ(Label(page1->Count()), "Files to send: 2");
  EXPECT_FALSE(m_sheet->BackButton()->IsEnabled());
  EXPECT_TRUE(m_sheet->NextButton()->IsEnabled());
  EXPECT_TRUE(SaveScreenshot(m_sheet, "send_wizard_page1"));

  Click(m_sheet->NextButton());
  ASSERT_EQ(m_sheet->CurrentPage(), 1);
  auto* page2 = m_sheet->Page2();
  EXPECT_EQ(Label(page2->Text()), "There are 2 file(s) selected for sending");
  EXPECT_TRUE(page2->Email()->GetValue()) << "no destination used before: e-mail";
  EXPECT_TRUE(SaveScreenshot(m_sheet, "send_wizard_page2"));
  // The folder choice needs no third page, so Finish takes the place of Next. Going back to e-mail
  // must bring Next back, or page 3 could not be reached.
  Click(page2->Folder(), true);
  EXPECT_TRUE(m_sheet->FinishButton()->IsShown()) << "a folder finishes here";
  Click(page2->Email(), true);
  EXPECT_TRUE(m_sheet->NextButton()->IsShown());
  Click(m_sheet->NextButton());
  ASSERT_EQ(m_sheet->CurrentPage(), 2);

  auto* page3 = m_sheet->Page3();
  EXPECT_EQ(Label(page3->Text()), "Send 2 file(s) via Kestrum's built-in emailer");
  EXPECT_EQ(page3->To()->GetValue(), "boss@fleet.example");
  EXPECT_EQ(page3->From()->GetValue(), "office@fleet.example");
  EXPECT_EQ(page3->Subject()->GetValue(), "Digital tachograph file");
  EXPECT_NE(page3->Files()->GetValue().Find("C_SMITH_20240305.ddd"), wxNOT_FOUND);
  EXPECT_NE(page3->Files()->GetValue().Find("V_AB123_20240305.ddd"), wxNOT_FOUND);
  EXPECT_TRUE(m_sheet->FinishButton()->IsEnabled());
  // SetValue sends a text event, as typing does, and that lets the sheet bring Finish up to date.
  // ChangeValue would send none.
  page3->To()->SetValue("boss");  // as typed: no "@" yet
  EXPECT_FALSE(m_sheet->FinishButton()->IsEnabled());
  page3->To()->SetValue("boss@fleet.example");
  EXPECT_TRUE(m_sheet->FinishButton()->IsEnabled());
  EXPECT_TRUE(SaveScreenshot(m_sheet, "send_wizard_page3"));
  Click(m_sheet->FinishButton());
  ASSERT_TRUE(m_sheet->Ended());
  ASSERT_EQ(m_sheet->Result(), kWizardByEmail);
  EXPECT_EQ(platform::ini::ReadString("FILES", "SendFileAction", "", g_SettingsFile), "0");

  // The mail worker, with the progress window on this thread.
  const MailFields mail = m_sheet->Mail();
  const std::vector<int32_t> sendList = m_sheet->List().ids;
  const std::vector<std::string> attachments = Attachments();
  EXPECT_FALSE(m_frame.m_bBusy.load()) << "the sheet cleared the busy flag as it ended";
  m_frame.m_bBusy = true;  // the send's worker, started before the sheet goes
  CloseSheet();
  EXPECT_TRUE(m_frame.m_bBusy.load()) << "the sheet going leaves the worker's flag alone";
  m_frame.m_bBusy = false;
  m_store.RebuildIndex();  // an index rebuild meanwhile: the lists are copies

  // The worker reports to HeldProgress, which passes each report on to this window. On a total of
  // 100000 the hold begins at the first report of 50000 or more.
  auto* progress = new CProgressDlg(m_window);
  HeldProgress held(progress);
  bool shot = false;
  const std::uint32_t code = SendOnWorker(mail, attachments, server->Port(), &held, [&] {
    // Runs again and again while the worker is busy. The worker being held is not enough: its
    // reports reach the window through this thread, so the check also waits until the window is
    // shown and the bar has moved. The shot flag makes the branch run once.
    if (!shot && held.IsHeld() && progress->IsShown() && progress->Bar()->GetValue() > 0) {
      shot = true;
      EXPECT_EQ(progress->GetTitle(), "Sending Email");
      EXPECT_TRUE(SaveScreenshot(progress, "mail_progress"));
      held.Release();
    }
  });
  // The send returns only after the worker thread is joined, so no report can still be on its way
  // to the window.
  progress->Destroy();
  EXPECT_TRUE(shot) << "the window showed the send";
  ASSERT_EQ(code, 0u);
  // Marking needs both the result code and the ids copied earlier. With code 0 it returns the
  // number of files marked.
  EXPECT_EQ(MarkMailedFiles(m_store, code, sendList), 2);

  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  EXPECT_TRUE(msg["tls"].get<bool>());
  EXPECT_TRUE(msg["authenticated"].get<bool>());
  EXPECT_EQ(msg["rcpt_tos"], nlohmann::json({"boss@fleet.example"}));
  const auto& parts = msg["parts"];
  // Part 0 is the message text and the two attachments follow, so the loop below starts at 1.
  // Keying by file name makes the check independent of their order.
  ASSERT_EQ(parts.size(), 3u);
  std::map<std::string, std::string> received;
  for (std::size_t i = 1; i < parts.size(); ++i)
    received[parts[i]["filename"].get<std::string>()] = ReadFile(parts[i]["file"].get<std::string>());
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary content, as
  // EXPECT_EQ would.
  EXPECT_TRUE(received["C_SMITH_20240305.ddd"] == std::string(m_cardBytes.begin(), m_cardBytes.end()));
  EXPECT_TRUE(received["V_AB123_20240305.ddd"] == std::string(m_vuBytes.begin(), m_vuBytes.end()));
  // The marks are read after a rebuild, so they have to survive it.
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_TRUE(Sent("C_SMITH_20240305.ddd"));
  EXPECT_TRUE(Sent("V_AB123_20240305.ddd"));
  // The send action reads 1 after a mail. The copy test gets 2 for a folder and 3 for a stick, and
  // these numbers are apart from the "0" saved as SendFileAction.
  EXPECT_EQ(m_store.GetSendAction(ByName("V_AB123_20240305.ddd")->m_nId, 0), 1);
}

TEST_F(WizardTest, WrongPasswordOrDroppedLineShowTheirTextsAndMarkNothing) {
  // Each case gives the server's arguments, the password the client uses and the full text
  // expected. The first fails at the login. The second has an empty password, so UseServer sets no
  // user name and the send gets past that point before the line drops.
  struct Case {
    std::vector<std::string> server;
    std::string password;
    std::string text;
  } cases[] = {
      {{"--tls", "--user", "kestrum", "--password", "s3cret", "--auth-required"},
       "wrong",
       "Error sending email (the server refused the user name or password; see View/Options/Email)"},
      {{"--tls", "--drop-at-data"},
       "",
       "Error sending email (the connection to the server was lost: the server closed the connection)"},
  };
  // Both cases run on the same store. The second can start from two unsent files only because the
  // first marked none.
  for (const Case& c : cases) {
    auto server = StartServer(c.server);
    ASSERT_NE(server->Port(), 0);
    UseServer(c.password);
    Open();
    ToPageThree();
    Click(m_sheet->FinishButton());
    ASSERT_EQ(m_sheet->Result(), kWizardByEmail);
    const MailFields mail = m_sheet->Mail();
    const std::vector<std::string> attachments = Attachments();
    const std::vector<int32_t> sendList = m_sheet->List().ids;
    // Without two ids in the list, the later check that nothing was marked would prove nothing.
    ASSERT_EQ(sendList.size(), 2u);
    CloseSheet();
    auto* progress = new CProgressDlg(m_window);
    // The whole outcome is needed here, not just the code, because the text shown is built from
    // the problem as well.
    const MailOutcome outcome = SendOutcomeOnWorker(mail, attachments, server->Port(), progress);
    const std::uint32_t code = outcome.code;
    progress->Destroy();
    EXPECT_EQ(MailResultText(code, outcome.problem), c.text);
    // The send's outcome goes through the marking as the mail worker's does
    // (the good send's test shows it marks): after a failure, nothing.
    EXPECT_EQ(MarkMailedFiles(m_store, code, sendList), 0);
    ASSERT_TRUE(m_store.RebuildIndex());
    EXPECT_FALSE(Sent("C_SMITH_20240305.ddd"));
    EXPECT_FALSE(Sent("V_AB123_20240305.ddd"));
    EXPECT_TRUE(server->Message(1).is_null());
  }
}

TEST_F(WizardTest, CopiesToAFolderAndToTheStick) {
  // A folder: the store asks for it with the folder browser.
  const std::string folder = m_tmp.MakeFolder("outbox");
  // Stands in for the folder dialog: it fills in the path and returns true, as when the user picks
  // a folder and confirms.
  CFolderPicker::SetBrowser([&](const std::string&, int, std::string& picked) {
    picked = folder;
    return true;
  });
  Open();
  Click(m_sheet->NextButton());
  Click(m_sheet->Page2()->Folder(), true);
  Click(m_sheet->FinishButton());
  ASSERT_EQ(m_sheet->Result(), kWizardToFolder);
  const SendSelection folderChoice = m_sheet->Selection();
  CloseSheet();
  // The path is left empty so that the store asks the browser set above. The stick run further
  // down passes its path instead.
  const StoreRun toFolder = m_store.OnTransferToFolder("", kWizardToFolder, folderChoice.omitSent,
                                                       folderChoice.related, folderChoice.idToSend);
  EXPECT_EQ(toFolder.result, StoreRunResult::Completed);
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"C_SMITH_20240305.ddd", "V_AB123_20240305.ddd"}));
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_TRUE(Sent("C_SMITH_20240305.ddd"));
  EXPECT_EQ(m_store.GetSendAction(ByName("C_SMITH_20240305.ddd")->m_nId, 0), 2);

  // The stick, with the omit box cleared (both files were just sent).
  FixtureVolumes volumes(m_tmp / "volumes");
  const std::string stick = volumes.AddStick("sdb", "STICK");
  CPomrick preparer;
  // One object prepares the stick and another finds it, so the finder has to recognise it by what
  // is on the stick, not by anything the first one remembers.
  ASSERT_TRUE(preparer.PrepareStick(stick, ""));
  Open();
  EXPECT_EQ(Label(m_sheet->Page1()->Count()), "Files to send: 2");
  // The box starts ticked, so one click clears it. The choice then reaches the store as omitSent =
  // false, and the files just sent to the folder are copied again.
  Click(m_sheet->Page1()->Omit(), true);
  EXPECT_FALSE(m_sheet->Page1()->Omit()->GetValue());
  Click(m_sheet->NextButton());
  EXPECT_TRUE(m_sheet->Page2()->Folder()->GetValue()) << "the destination used last";
  Click(m_sheet->Page2()->Stick(), true);
  Click(m_sheet->FinishButton());
  ASSERT_EQ(m_sheet->Result(), kWizardToStick);
  const SendSelection stickChoice = m_sheet->Selection();
  EXPECT_FALSE(stickChoice.omitSent);
  CloseSheet();
  CPomrick finder;
  ASSERT_TRUE(finder.FindStick());
  const auto transfer = finder.GetTransferPath();
  ASSERT_TRUE(transfer.has_value());
  const StoreRun toStick = m_store.OnTransferToFolder(*transfer, kWizardToStick, stickChoice.omitSent,
                                                      stickChoice.related, stickChoice.idToSend);
  EXPECT_EQ(toStick.result, StoreRunResult::Completed);
  // The folder is spelled out here and not taken from the transfer path, so the check also covers
  // where that path leads.
  EXPECT_EQ(FilesIn(stick + "/Kestrum/Transfers"),
            (std::vector<std::string>{"C_SMITH_20240305.ddd", "V_AB123_20240305.ddd"}));
  ASSERT_TRUE(m_store.RebuildIndex());
  EXPECT_EQ(m_store.GetSendAction(ByName("V_AB123_20240305.ddd")->m_nId, 0), 3);
}

TEST_F(WizardTest, MailProgramGetsTheFiles) {
  const std::string bin = m_tmp.MakeFolder("bin");
  // The folder with the stub comes first, so it is found before an installed xdg-email. PATH may
  // be unset, and a std::string must not be made from a null pointer.
  ScopedEnv path("PATH", bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
  StubProgram xdg(bin, "xdg-email");
  // Written before the sheet opens, so that page 3 offers the default mail client and not the
  // built-in emailer.
  platform::ini::WriteString("EMAIL", "MAPI", "1", g_SettingsFile);
  Open();
  ToPageThree();
  auto* page3 = m_sheet->Page3();
  EXPECT_EQ(Label(page3->Text()), "Send 2 file(s) via your default email client");
  EXPECT_FALSE(page3->From()->IsEnabled());
  EXPECT_EQ(page3->From()->GetValue(), "This will be set by the default email client");
  EXPECT_TRUE(m_sheet->FinishButton()->IsEnabled());
  Click(m_sheet->FinishButton());
  ASSERT_EQ(m_sheet->Result(), kWizardByEmail);
  const std::vector<std::string> attachments = Attachments();
  const MailFields mail = m_sheet->Mail();
  CloseSheet();
  // No server runs in this test and there is no progress window: the result comes from the stub
  // program alone.
  const std::uint32_t code = SendOnWorker(mail, attachments, kMailPort, nullptr);
  ASSERT_EQ(code, 0u);
  const auto runs = xdg.Runs();
  // Both files must go in a single call, each with its own --attach, or the user would get two
  // messages to send.
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<std::string> expected = {
      "--utf8",          "--subject", "Digital tachograph file", "--body",
      MailBodyText(),    "--to",      "boss@fleet.example",      "--attach",
      attachments.at(0), "--attach",  attachments.at(1)};
  EXPECT_EQ(runs[0], expected);
}

// Several addresses in the To field, apart by commas and semicolons: Finish
// waits until each is an address, and every one of them gets the mail.
TEST_F(WizardTest, ThreeRecipientsInTheToField) {
  auto server = StartServer({"--tls"});
  ASSERT_NE(server->Port(), 0);
  UseServer("");
  Open();
  ToPageThree();
  auto* page3 = m_sheet->Page3();
  struct Case {
    const char* to;
    bool finish;
  } cases[] = {
      {"one@fleet.example, two", false},
      {"one@fleet.example, two@fleet.example three@fleet.example", false},
      {"one@fleet.example,, two@@fleet.example", false},
      {"one@fleet.example, two@fleet.example; three@fleet.example", true},
  };
  // The one valid entry has to stay last, because its text remains in the field for the Finish
  // click below. The others fail in turn for a name without "@", two addresses with only a space
  // between them, and a doubled "@".
  for (const Case& c : cases) {
    page3->To()->SetValue(c.to);
    EXPECT_EQ(m_sheet->FinishButton()->IsEnabled(), c.finish) << c.to;
  }
  EXPECT_TRUE(SaveScreenshot(m_sheet, "send_wizard_three_recipients"));
  Click(m_sheet->FinishButton());
  ASSERT_EQ(m_sheet->Result(), kWizardByEmail);
  const MailFields mail = m_sheet->Mail();
  const std::vector<std::string> attachments = Attachments();
  CloseSheet();
  auto* progress = new CProgressDlg(m_window);
  const MailOutcome outcome = SendOutcomeOnWorker(mail, attachments, server->Port(), progress);
  progress->Destroy();
  ASSERT_EQ(outcome.code, 0u) << outcome.problem;
  const auto msg = server->Message(1);
  ASSERT_FALSE(msg.is_null());
  // The server must list the recipients one by one in the order typed, whichever separator stood
  // between them.
  EXPECT_EQ(msg["rcpt_tos"],
            nlohmann::json({"one@fleet.example", "two@fleet.example", "three@fleet.example"}));
}

TEST_F(WizardTest, BackKeepsTheChoiceAndCancelEndsWithNothing) {
  // Filled in here and not through Open, because this test needs a file selected in the navigator.
  TransferWizardInputs in;
  in.tab = 1;
  in.total = 2;
  in.unsent = 2;
  in.selectedId = ByName("C_SMITH_20240305.ddd")->m_nId;
  in.related = 1;
  in.relatedUnsent = 1;
  in.preselect = true;
  m_frame.m_bBusy = true;
  m_sheet = new CTransferPropertySheet(m_window, m_store, in);
  m_sheet->Show();
  Pump(200);
  auto* page1 = m_sheet->Page1();
  EXPECT_TRUE(page1->Selected()->GetValue()) << "the navigator's file is proposed";
  EXPECT_FALSE(page1->Related()->IsEnabled());
  EXPECT_EQ(Label(page1->Related()), "All files for this driver");
  // Moves away from the proposed choice. Otherwise the check after going back could not tell a
  // kept choice from a fresh proposal.
  Click(page1->All(), true);
  EXPECT_EQ(Label(page1->Count()), "Files to send: 2");
  Click(m_sheet->NextButton());
  Click(m_sheet->Page2()->Email(), true);
  Click(m_sheet->NextButton());
  ASSERT_EQ(m_sheet->CurrentPage(), 2);
  Click(m_sheet->BackButton());
  Click(m_sheet->BackButton());
  ASSERT_EQ(m_sheet->CurrentPage(), 0);
  EXPECT_TRUE(page1->All()->GetValue()) << "back on page 1 the choice stays";
  EXPECT_TRUE(m_sheet->NextButton()->IsEnabled());
  Click(m_sheet->CancelButton());
  EXPECT_TRUE(m_sheet->Ended());
  EXPECT_EQ(m_sheet->Result(), kWizardNothing);
  // Cancel has to clear the busy flag just as Finish does.
  EXPECT_FALSE(m_frame.m_bBusy.load());
}

}  // namespace

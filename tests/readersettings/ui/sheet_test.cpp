/*
 * Drives the reader settings sheet through its real windows, as a user would, and checks what it
 * writes, asks, reports and opens. A test puts values into the machine file first, then Open shows
 * the sheet with hooks that record into the fixture. ShowPage, Click and PressOk play the user,
 * and the results are read from m_asked, m_errors, m_opened and the store's m_ops. A page starts
 * when first shown, so which pages a test visits decides what OK may write.
 */
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/generic/statbmpg.h>
#include <wx/generic/stattextg.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <fstream>

#include "readersettings/command_line.h"
#include "readersettings/fakes.h"
#include "readersettings/ui/pages.h"
#include "readersettings/ui/restart_dlg.h"
#include "readersettings/ui/wx_env.h"
#include "readersettings/ui/zorvane_dlg.h"

using namespace zorvane;
using namespace zorvane::testing;
using namespace zorvane::ui;

namespace {

// The variable only makes the call run before main; GoogleTest owns the environment and sets it up
// before the first test.
const auto* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// A sheet on a machine file of the test's own, with the user's answers to
// the confirmation dialog and the messages it shows recorded.
class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAIL returns from SetUp and GoogleTest then skips the test body, but TearDown still runs,
    // with m_sheet null.
    ZORVANE_REQUIRE_DISPLAY();
    m_dir = std::make_unique<TempDir>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    m_store = std::make_unique<RecordingStore>((m_dir->Path() / "machine.ini").string());
  }
  void TearDown() override {
    // Destroy only queues a top-level window for deletion. Pump lets that happen while the store,
    // the system and the fixture the hooks point to still exist.
    if (m_sheet) m_sheet->Destroy();
    Pump(20);
  }

  void Open(bool is64 = false) {
    m_system = std::make_unique<FakeSystem>(is64);
    CZorvaneDlg::Hooks hooks;
    hooks.confirm = [this](wxWindow*) {
      ++m_asked;
      return m_answer;
    };
    hooks.showError = [this](wxWindow*, const wxString& message) {
      m_errors.push_back(message.ToStdString());
    };
    hooks.openUrl = [this](const wxString& url) { m_opened.push_back(url.ToStdString()); };
    // The sheet is given the store and system as objects the fixture owns, so a test that wants
    // another store must replace it before Open. The sheet itself is freed by Destroy, hence the
    // plain pointer.
    m_sheet = new CZorvaneDlg(nullptr, *m_store, *m_system, hooks);
    m_sheet->Show();
    Pump();
  }
  void ShowPage(size_t index) {
    // SetSelection sends the page change events, so a page shown for the first time starts here as
    // it would after a click on its tab.
    m_sheet->GetBookCtrl()->SetSelection(index);
    Pump(50);
  }
  // As a click on a check box: the new state, then its event.
  static void Click(wxCheckBox* box) {
    // SetValue changes the box without sending wxEVT_CHECKBOX, so without the event below the page
    // would not hear of the change.
    box->SetValue(!box->GetValue());
    wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
    ev.SetEventObject(box);
    ev.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(ev);
  }
  void PressOk() {
    // The event is sent by hand, so a greyed button has to be caught here. The assertion leaves
    // only PressOk; the calling test goes on.
    ASSERT_TRUE(m_sheet->OkButton()->IsEnabled()) << "OK is greyed out";
    wxCommandEvent ev(wxEVT_BUTTON, wxID_OK);
    ev.SetEventObject(m_sheet->OkButton());
    m_sheet->OkButton()->GetEventHandler()->ProcessEvent(ev);
    Pump(20);
  }
  // Needs the sheet object to outlive its closing: OK hides it, and TearDown deletes it.
  bool SheetOpen() const { return m_sheet->IsShown(); }
  // A label's text without the line breaks its wrapping put in.
  static std::string Unwrapped(wxStaticText* label) {
    std::string text = label->GetLabel().ToStdString();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  }

  std::unique_ptr<TempDir> m_dir;
  std::unique_ptr<RecordingStore> m_store;
  std::unique_ptr<FakeSystem> m_system;
  CZorvaneDlg* m_sheet = nullptr;
  int m_answer = wxID_OK;
  int m_asked = 0;
  std::vector<std::string> m_errors;
  std::vector<std::string> m_opened;
};

TEST_F(SheetTest, ThreePagesAsTheyStartWithScreenshots) {
  // Written through m_file, not the recording store, so it does not appear in m_ops, which must be
  // empty at the end.
  m_store->m_file.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, 500);
  Open(true);
  wxBookCtrlBase* book = m_sheet->GetBookCtrl();
  ASSERT_EQ(book->GetPageCount(), 3u);
  EXPECT_EQ(book->GetPageText(0), "About");
  EXPECT_EQ(book->GetPageText(1), "SC Plug and Play");
  EXPECT_EQ(book->GetPageText(2), "Omnikey 5321");
  EXPECT_EQ(m_sheet->GetTitle(), "Zorvane");
  EXPECT_FALSE(m_sheet->OkButton()->IsEnabled());
  EXPECT_EQ(m_sheet->FindWindow(wxID_APPLY), nullptr);
  EXPECT_EQ(m_sheet->FindWindow(wxID_HELP), nullptr);
  EXPECT_TRUE(m_sheet->AboutPage()->IsInitialised());
  EXPECT_FALSE(m_sheet->ScPnPPage()->IsInitialised()) << "pages start when first shown";
  EXPECT_FALSE(m_sheet->OKclPage()->IsInitialised());
  EXPECT_EQ(m_sheet->AboutPage()->GetBackgroundColour(), wxColour(252, 253, 254));

  const std::string dir = KESTRUM_BINARY_DIR;
  EXPECT_TRUE(SaveScreenshot(m_sheet, dir + "/zorvane-sheet-about.png"));

  ShowPage(1);
  ASSERT_TRUE(m_sheet->ScPnPPage()->IsInitialised());
  EXPECT_TRUE(m_sheet->ScPnPPage()->Check()->IsEnabled());
  EXPECT_TRUE(m_sheet->ScPnPPage()->Check()->GetValue()) << "a missing policy counts as on";
  EXPECT_NE(Unwrapped(m_sheet->ScPnPPage()->Note()).find("pcsc-lite does not read it"), std::string::npos);
  EXPECT_TRUE(SaveScreenshot(m_sheet, dir + "/zorvane-sheet-scpnp.png"));

  ShowPage(2);
  OKcl* okcl = m_sheet->OKclPage();
  EXPECT_TRUE(okcl->Check()->GetValue());
  EXPECT_TRUE(okcl->Edit()->IsEnabled());
  EXPECT_EQ(okcl->Edit()->GetValue(), "500");
  // Filling in the stored 500 must not count as typing, or OK would be enabled before the user did
  // anything.
  EXPECT_FALSE(m_sheet->OkButton()->IsEnabled()) << "starting is no change";
  EXPECT_TRUE(SaveScreenshot(m_sheet, dir + "/zorvane-sheet-okcl.png"));
  EXPECT_TRUE(m_store->m_ops.empty());
}

TEST_F(SheetTest, AboutOpensTheProductPage) {
  Open();
  About* about = m_sheet->AboutPage();
  EXPECT_EQ(about->Version()->GetLabel(), "Version " ZORVANE_VERSION);
  // Banner and version label both act as links, so one button release on each gives two equal
  // entries in m_opened.
  for (wxWindow* w : {static_cast<wxWindow*>(about->Banner()), static_cast<wxWindow*>(about->Version())}) {
    ASSERT_NE(w->GetToolTip(), nullptr);
    EXPECT_EQ(w->GetToolTip()->GetTip(), "Go to " ZORVANE_PRODUCT_URL);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(up);
  }
  EXPECT_EQ(m_opened, (std::vector<std::string>{ZORVANE_PRODUCT_URL, ZORVANE_PRODUCT_URL}));
}

TEST_F(SheetTest, ContactlessChangeAlsoWritesTheShownPolicyPage) {
  Open();
  ShowPage(1);  // seen, not touched: the missing policy shows as on
  ShowPage(2);
  OKcl* okcl = m_sheet->OKclPage();
  // No pause is stored, so the box starts unticked; ticking it enables the field and puts 0 there.
  Click(okcl->Check());
  EXPECT_TRUE(okcl->Edit()->IsEnabled());
  EXPECT_EQ(okcl->Edit()->GetValue(), "0");
  PressOk();
  EXPECT_EQ(m_asked, 1);
  // The policy comes first, as 1, because the shown page says on while the file has no value.
  // Without the 64-bit system there is one policy write, not two.
  EXPECT_EQ(m_store->m_ops, (std::vector<std::string>{"write " + kNative + "=1", "write " + kPause + "=0"}));
  EXPECT_FALSE(SheetOpen());
}

TEST_F(SheetTest, APageNeverShownWritesNothing) {
  m_store->m_file.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, 300);
  Open(true);
  ShowPage(1);
  Click(m_sheet->ScPnPPage()->Check());  // policy off
  PressOk();
  // On a 64-bit system the policy goes to both places, the native one first.
  EXPECT_EQ(m_store->m_ops, (std::vector<std::string>{"write " + kNative + "=0", "write " + kWow64 + "=0"}))
      << "the contactless page was never shown: its value stays";
  EXPECT_EQ(m_store->ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 300u);
  EXPECT_FALSE(SheetOpen());
}

TEST_F(SheetTest, CancelledRestartKeepsTheSheetAndWritesNothing) {
  m_store->m_file.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, 300);
  Open();
  ShowPage(2);
  Click(m_sheet->OKclPage()->Check());  // unchecked: would delete
  EXPECT_TRUE(m_sheet->OKclPage()->Edit()->GetValue().empty());
  EXPECT_FALSE(m_sheet->OKclPage()->Edit()->IsEnabled());
  m_answer = wxID_CANCEL;
  PressOk();
  EXPECT_EQ(m_asked, 1);
  EXPECT_TRUE(SheetOpen());
  EXPECT_TRUE(m_store->m_ops.empty());
  EXPECT_FALSE(m_sheet->OKclPage()->Check()->GetValue()) << "the user's choice stays";

  // Same sheet, second try: the box is still unticked, so OK now deletes the value. It reads back
  // as missing, not as 0.
  m_answer = wxID_OK;
  PressOk();
  EXPECT_EQ(m_store->m_ops, std::vector<std::string>{"delete " + kPause});
  EXPECT_EQ(m_store->ReadMachineDword(kRfidKey, kStopTrackingTimeValue), std::nullopt);
  EXPECT_FALSE(SheetOpen());
}

TEST_F(SheetTest, SameNumberTypedClosesWithoutAsking) {
  // The policy has to be stored here: a missing one would be written as 1 once its page was shown,
  // and the sheet would ask.
  m_store->m_file.WriteMachineDword(kScPnPKey, kScPnPValue, 1);
  m_store->m_file.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, 250);
  Open();
  ShowPage(1);
  ShowPage(2);
  m_sheet->OKclPage()->Edit()->SetValue("250");  // typing
  // An edit enables OK even when the text is the same. On OK 250 equals the stored 250, so there
  // is nothing to ask or write.
  EXPECT_TRUE(m_sheet->OkButton()->IsEnabled());
  PressOk();
  EXPECT_EQ(m_asked, 0);
  EXPECT_TRUE(m_store->m_ops.empty());
  EXPECT_FALSE(SheetOpen());
}

// A write refused: the message names the machine file and the system's
// reason, and the sheet stays.
TEST_F(SheetTest, FailedWriteIsShownAndTheSheetStays) {
  Open();
  ShowPage(2);
  Click(m_sheet->OKclPage()->Check());
  m_store->m_failWrites = true;
  PressOk();
  ASSERT_EQ(m_errors.size(), 1u);
  EXPECT_EQ(m_errors[0], "The settings could not be saved in " + m_store->m_file.File() + ": " +
                             std::strerror(EACCES) + ".");
  EXPECT_TRUE(SheetOpen());

  // With the rights back, a second OK stores and closes.
  m_store->m_failWrites = false;
  // This also needs OK to stay enabled after the failure, which PressOk asserts. The 0 stored is
  // the one the click put in the field.
  PressOk();
  EXPECT_EQ(m_store->ReadMachineDword(kRfidKey, kStopTrackingTimeValue), 0u);
  EXPECT_FALSE(SheetOpen());
}

// The machine file cannot be written whoever runs the sheet (root too): its
// folder is a file. The message gives the file and the system's own reason,
// and does not send the user looking for rights.
TEST_F(SheetTest, AFailedSaveNamesTheFileAndTheSystemsReason) {
  // A path below a regular file cannot be opened by any user, whereas root would pass a mere
  // permission check.
  const auto blocker = m_dir->Path() / "not-a-folder";
  std::ofstream(blocker) << "a file where the machine file's folder should be\n";
  m_store = std::make_unique<RecordingStore>((blocker / "machine.ini").string());
  Open();
  ShowPage(2);
  Click(m_sheet->OKclPage()->Check());
  PressOk();
  ASSERT_EQ(m_errors.size(), 1u);
  const std::string failure = m_store->FailureText();
  // The 2 is the length of ": " between file and reason, so a longer text means that the reason is
  // not empty.
  EXPECT_GT(failure.size(), (blocker / "machine.ini").string().size() + 2) << "no reason: " << failure;
  EXPECT_EQ(failure.rfind((blocker / "machine.ini").string() + ": ", 0), 0u) << failure;
  EXPECT_EQ(m_errors[0], "The settings could not be saved in " + failure + ".");
  EXPECT_EQ(m_errors[0].find("root"), std::string::npos) << m_errors[0];
  EXPECT_TRUE(SheetOpen());
}

TEST_F(SheetTest, NumberTooLargeIsRefusedBeforeAsking) {
  Open();
  ShowPage(2);
  Click(m_sheet->OKclPage()->Check());
  // Ten digits, as many as the largest 32-bit value, 4294967295, but above it. The length check
  // shows that the field did not cut the number down to one that fits.
  m_sheet->OKclPage()->Edit()->SetValue("9999999999");
  EXPECT_EQ(m_sheet->OKclPage()->Edit()->GetValue().length(), 10u);
  PressOk();
  EXPECT_EQ(m_asked, 0);
  ASSERT_EQ(m_errors.size(), 1u);
  EXPECT_TRUE(m_store->m_ops.empty());
  EXPECT_TRUE(SheetOpen());
}

// Every text of the sheet, its pages, their tool tips and the confirmation
// dialog: none names Windows, and none offers a restart.
void CollectTexts(wxWindow* w, std::vector<std::string>& out) {
  out.push_back(w->GetLabel().ToStdString());
  if (w->GetToolTip()) out.push_back(w->GetToolTip()->GetTip().ToStdString());
  // Tab titles belong to the book control and are not labels of its child windows, so they are
  // fetched separately.
  if (auto* book = dynamic_cast<wxBookCtrlBase*>(w))
    for (size_t i = 0; i < book->GetPageCount(); ++i) out.push_back(book->GetPageText(i).ToStdString());
  for (wxWindow* child : w->GetChildren()) CollectTexts(child, out);
}

TEST_F(SheetTest, NoTextNamesWindowsOrOffersARestart) {
  Open(true);
  // Both pages are shown first so that they have started before their texts are collected.
  ShowPage(1);
  ShowPage(2);
  std::vector<std::string> texts;
  CollectTexts(m_sheet, texts);
  auto* dlg = new RestartDlg(m_sheet);
  // Show instead of ShowModal, which would not return until somebody closed the dialog.
  dlg->Show();
  Pump(50);
  EXPECT_TRUE(SaveScreenshot(dlg, std::string(KESTRUM_BINARY_DIR) + "/zorvane-confirm.png"));
  CollectTexts(dlg, texts);
  texts.push_back(kUsage);
  // Keeps the checks below from passing just because hardly any text was collected.
  ASSERT_GT(texts.size(), 20u);
  bool saysNoRestart = false;
  for (std::string text : texts) {
    // Wrapped labels hold line breaks, which would hide a phrase split over two lines.
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_EQ(text.find("Windows"), std::string::npos) << text;
    EXPECT_EQ(text.find("Restart now"), std::string::npos) << text;
    if (text.find("no restart is needed") != std::string::npos) saysNoRestart = true;
  }
  EXPECT_TRUE(saysNoRestart);
  EXPECT_EQ(dlg->FindWindow(kIdRestartNow), nullptr) << "no restart choice";
  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
  dlg->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
  EXPECT_FALSE(dlg->IsShown());
  dlg->Destroy();
}

}  // namespace

// The backup sheet: the remembered choice, the count, the stick seam, and
// how each way of closing it leaves the choice and the busy flag.

#include "store/ui/backup_sheet.h"

#include "core/text_table.h"
#include "platform/ini.h"
#include "store/ui/store_ui_fixture.h"

namespace {

using namespace storeuitest;

std::string Text(int n) { return g_TextTable.GetText(n); }

class BackupSheetTest : public StoreUiTest {
 protected:
  wxWindow* Button(wxDialog* d, int id) { return d->FindWindow(id); }
  // The cast is unchecked, so the dialog must be the one RunBackupSheet opened.
  CChooseLocDlg* Page(wxDialog* d) { return static_cast<CBackUpPropertySheet*>(d)->Page(); }
};

TEST_F(BackupSheetTest, OpensOnTheRememberedChoice) {
  struct Case {
    const char* comment;
    const char* stored;  // [FILES] BACKUPLOC, null: no key
    bool stick;          // the stick can be chosen
    // The folder button is expected to be the opposite, as exactly one of the two is checked.
    bool stickChecked;
  };
  const Case cases[] = {
      {"no key", nullptr, true, false},
      {"the stick", "12", true, true},
      {"a folder", "11", true, false},
      {"another value", "7", true, false},
      {"the stick, but none can be offered", "12", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    // Each row sets or deletes the key itself, because the settings keep what the row before
    // wrote.
    if (c.stored)
      platform::ini::WriteString("FILES", "BACKUPLOC", c.stored, g_SettingsFile);
    else
      platform::ini::DeleteKey("FILES", "BACKUPLOC", g_SettingsFile);
    // The flag is set by hand, so finding it clear afterwards shows that the sheet cleared it.
    m_main->m_bBusy = true;
    ModalDriver driver;
    Guard(driver);
    // The steps are queued before the sheet opens, since RunBackupSheet returns only once the
    // dialog has closed.
    driver.Then([&](wxDialog* d) {
      CChooseLocDlg* page = Page(d);
      EXPECT_EQ(page->StickButton()->GetValue(), c.stickChecked);
      EXPECT_EQ(page->FolderButton()->GetValue(), !c.stickChecked);
      EXPECT_EQ(page->StickButton()->IsEnabled(), c.stick);
      EXPECT_EQ(page->CountText().utf8_string(), g_TextTable.FormatText(1583, 0u));
      Click(Button(d, wxID_CANCEL));
    });
    EXPECT_EQ(RunBackupSheet(m_harness, m_store, [&] { return c.stick; }), kBackupNoChoice);
    // Without this, a sheet that never opened would skip the checks inside the step unnoticed.
    EXPECT_TRUE(driver.AllUsed());
    EXPECT_FALSE(m_main->m_bBusy.load()) << "the sheet clears the busy flag whatever the result";
  }
}

TEST_F(BackupSheetTest, FinishRecordsTheChoice) {
  Card("a.esm", CardFile());
  Vu("b.ddd", VuFile());
  ASSERT_TRUE(m_store.RebuildIndex());
  // The folder is remembered at first, so a result of the stick can only come from the click.
  platform::ini::WriteString("FILES", "BACKUPLOC", "11", g_SettingsFile);

  // The stick chosen with the mouse, then OK (the wizard's Finish).
  m_main->m_bBusy = true;
  ModalDriver driver;
  Guard(driver);
  driver.Then([&](wxDialog* d) {
    EXPECT_EQ(d->GetTitle().utf8_string(), Text(1587));
    EXPECT_EQ(Page(d)->CountText().utf8_string(), g_TextTable.FormatText(1583, 2u));
    EXPECT_EQ(Button(d, wxID_FORWARD)->GetLabel().utf8_string(), Text(464));
    EXPECT_EQ(Button(d, wxID_CANCEL)->GetLabel().utf8_string(), Text(465));
    // The sheet has a single page, so there is nothing to go back to.
    EXPECT_FALSE(Button(d, wxID_BACKWARD)->IsShown());
    kestrum::testing::SaveScreenRect(d->GetScreenRect(),
                                     kestrum::testing::ScreenshotPath("store_backup_sheet"));
    Click(Page(d)->StickButton());
    // The simulated click takes effect later, so OK is clicked only once the stick button reports
    // that it is checked.
    driver.When([d, this] { return Page(d)->StickButton()->GetValue(); },
                [d, this] { Click(Button(d, wxID_FORWARD)); });
  });
  // The marker shows whether the call wrote to the target at all.
  std::string target = "unchanged";
  EXPECT_EQ(RunBackupSheet(
                m_harness, m_store, [] { return true; }, &target),
            kBackupToStick);
  EXPECT_EQ(target, "");
  // The key holds the number of the result itself, so the two can be compared directly.
  EXPECT_EQ(platform::ini::ReadInt("FILES", "BACKUPLOC", -1, g_SettingsFile), kBackupToStick);
  EXPECT_FALSE(m_main->m_bBusy.load());

  // Without a stick seam: the folder, with the Enter key on OK.
  driver.Then([&](wxDialog* d) {
    // The stick is still the remembered choice from the run before, but with an empty function it
    // cannot be offered and the folder is checked instead.
    EXPECT_FALSE(Page(d)->StickButton()->IsEnabled());
    EXPECT_TRUE(Page(d)->FolderButton()->GetValue());
    kestrum::testing::SaveScreenRect(d->GetScreenRect(),
                                     kestrum::testing::ScreenshotPath("store_backup_sheet_no_stick"));
    Button(d, wxID_FORWARD)->SetFocus();
    // The focus change has to be processed first, or the key could go to another control.
    wxYieldIfNeeded();
    wxUIActionSimulator().Char(WXK_RETURN);
  });
  EXPECT_EQ(RunBackupSheet(m_harness, m_store, {}), kBackupToFolder);
  EXPECT_EQ(platform::ini::ReadInt("FILES", "BACKUPLOC", -1, g_SettingsFile), kBackupToFolder);

  // The close box: no choice, the key left as it was, the busy flag cleared.
  m_main->m_bBusy = true;
  driver.Then([](wxDialog* d) { d->Close(); });
  EXPECT_EQ(RunBackupSheet(m_harness, m_store, [] { return true; }), kBackupNoChoice);
  // The folder is still there from the run before: closing the box writes nothing.
  EXPECT_EQ(platform::ini::ReadInt("FILES", "BACKUPLOC", -1, g_SettingsFile), kBackupToFolder);
  EXPECT_FALSE(m_main->m_bBusy.load());
  // One driver served all three runs, so this covers the steps of each.
  EXPECT_TRUE(driver.AllUsed());
}

}  // namespace

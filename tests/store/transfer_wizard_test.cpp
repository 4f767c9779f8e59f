// The send-files wizard's rules without its windows: page 1's choices and
// counts, page 2's remembered destination, and page 3's send list built
// from copies of the index's records.

#include "store/transfer_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_table.h"
#include "platform/ini.h"
#include "store/file_store.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

// Nothing here calls OnSetActive, so these are the texts and states the constructor alone sets. No
// tab (-1) reads like tab 0, and a tab outside the four known ones (7) gets neutral labels with
// the related choice off.
TEST(TransferPage1, LabelsByTab) {
  struct Case {
    int tab;
    const char* selected;
    const char* related;
    bool relatedEnabled;
  } cases[] = {
      {-1, "Latest file for this driver", "All 3 files for this driver", true},
      {0, "Latest file for this driver", "All 3 files for this driver", true},
      {1, "Selected file for this driver", "All 3 files for this driver", true},
      {2, "Latest file for this vehicle", "All 3 files for this vehicle", true},
      {3, "Selected file for this vehicle", "All 3 files for this vehicle", true},
      {7, "Selected file", "Related files", false},
  };
  // Every row uses the same counts, so a difference between rows comes from the tab alone: 9 shows
  // up in the text for all files, 3 in the related one.
  for (const Case& c : cases) {
    TransferWizardInputs in;
    in.tab = c.tab;
    in.total = 9;
    in.related = 3;
    const TransferPage1 page(in);
    EXPECT_EQ(page.heading, "Choose the file(s) to send");
    EXPECT_EQ(page.allText, "All 9 files") << c.tab;
    EXPECT_EQ(page.selectedText, c.selected) << c.tab;
    EXPECT_EQ(page.relatedText, c.related) << c.tab;
    EXPECT_EQ(page.relatedEnabled, c.relatedEnabled) << c.tab;
    EXPECT_TRUE(page.omit) << "the omit box starts checked";
  }
}

// No selected id is given, so only the choice of all files can be made.
TEST(TransferPage1, FromTheMainMenuWithNothingSelected) {
  TransferWizardInputs in;
  in.tab = 0;
  in.total = 5;
  in.unsent = 2;
  TransferPage1 page(in);
  // False means the page is reached for the first time and proposes a choice; true, used further
  // down, means a return from a later page.
  page.OnSetActive(false);
  EXPECT_EQ(page.choice, SendChoice::All);
  EXPECT_FALSE(page.selectedEnabled);
  EXPECT_FALSE(page.relatedEnabled);
  // The sent files are derived: 5 in total less 2 unsent gives 3 to omit. The box starts checked,
  // so 2 remain to send.
  EXPECT_EQ(page.omitText, "Omit 3 file(s) that have already been sent");
  EXPECT_EQ(page.countText, "Files to send: 2");
  EXPECT_EQ(page.buttons, kWizardNext);
  // Clearing the box must recompute the count at once, without another OnSetActive: all 5 files
  // are back.
  page.SetOmit(false);
  EXPECT_EQ(page.count, 5u) << "the count follows the omit box";
  SendSelection s;
  ASSERT_TRUE(page.Next(s));
  // An id of -1 stands for the whole store, and BuildSendList takes it in the same sense.
  EXPECT_EQ(s.idToSend, -1);
  EXPECT_FALSE(s.related);
  EXPECT_FALSE(s.omitSent);
  EXPECT_EQ(s.files, 5u);
}

// With the omit box checked from the start, 4 files less 4 sent ones leave 0. The page then offers
// no button, and Next refuses as well, so an empty selection cannot go on to page 2.
TEST(TransferPage1, EverythingSentAndOmittedLeavesNoButton) {
  TransferWizardInputs in;
  in.tab = 0;
  in.total = 4;
  in.unsent = 0;
  TransferPage1 page(in);
  page.OnSetActive(false);
  EXPECT_EQ(page.countText, "Files to send: 0");
  EXPECT_EQ(page.buttons, 0u);
  SendSelection s;
  EXPECT_FALSE(page.Next(s)) << "the page stays";
}

// The related count includes the selected file itself. A count of 1 therefore means there is no
// other file, which turns the related choice off and drops the number from its label.
TEST(TransferPage1, SelectedFileWithNoOtherOfItsDriver) {
  TransferWizardInputs in;
  in.tab = 1;
  in.total = 6;
  in.unsent = 6;
  in.selectedId = 42;
  in.related = 1;
  in.relatedUnsent = 1;
  // This flag makes the page propose the selected file. The next test also has a selected id but
  // leaves the flag alone, and starts on all files.
  in.preselect = true;
  TransferPage1 page(in);
  page.OnSetActive(false);
  EXPECT_EQ(page.choice, SendChoice::Selected) << "proposed from the navigator";
  EXPECT_FALSE(page.relatedEnabled);
  EXPECT_EQ(page.relatedText, "All files for this driver");
  EXPECT_EQ(page.count, 1u);
  // The omit text counts within the current choice: the one selected file has not been sent, so
  // there are 0 to omit.
  EXPECT_EQ(page.omitText, "Omit 0 file(s) that have already been sent");
  SendSelection s;
  ASSERT_TRUE(page.Next(s));
  EXPECT_EQ(s.idToSend, 42);
  EXPECT_EQ(s.files, 1u);
}

// Each choice has its own pair of total and unsent: 10 and 7 for all files, 4 and 1 for the
// related ones, and the sent flag for the single selected file.
TEST(TransferPage1, ChoicesAndTheOmitBox) {
  TransferWizardInputs in;
  in.tab = 2;
  in.total = 10;
  in.unsent = 7;
  in.selectedId = 3;
  in.selectedSent = true;
  in.related = 4;
  in.relatedUnsent = 1;
  TransferPage1 page(in);
  page.OnSetActive(false);
  EXPECT_EQ(page.choice, SendChoice::All) << "from the main menu: all files";
  struct Case {
    SendChoice choice;
    bool omit;
    unsigned count;
    const char* omitText;
    unsigned buttons;
  } cases[] = {
      {SendChoice::All, true, 7, "Omit 3 file(s) that have already been sent", kWizardNext},
      {SendChoice::All, false, 10, "Omit 3 file(s) that have already been sent", kWizardNext},
      // The selected file was sent: omitted, nothing is left.
      {SendChoice::Selected, true, 0, "Omit 1 file(s) that have already been sent", 0},
      {SendChoice::Selected, false, 1, "Omit 1 file(s) that have already been sent", kWizardNext},
      {SendChoice::Related, true, 1, "Omit 3 file(s) that have already been sent", kWizardNext},
      {SendChoice::Related, false, 4, "Omit 3 file(s) that have already been sent", kWizardNext},
  };
  // One page goes through all the rows, so each row also checks the change from the row before.
  // The omit text stays the same when only the box changes, because it says how many would be left
  // out: 10 - 7 = 3 for all files, 4 - 1 = 3 for the related ones.
  for (const Case& c : cases) {
    page.Choose(c.choice);
    page.SetOmit(c.omit);
    EXPECT_EQ(page.count, c.count) << static_cast<int>(c.choice) << c.omit;
    EXPECT_EQ(page.omitText, c.omitText) << static_cast<int>(c.choice) << c.omit;
    EXPECT_EQ(page.buttons, c.buttons) << static_cast<int>(c.choice) << c.omit;
  }
  // The last row left the box clear, so it is checked again; Next must then hand on 1 file, the
  // only unsent related one, not 4.
  page.Choose(SendChoice::Related);
  page.SetOmit(true);
  SendSelection s;
  ASSERT_TRUE(page.Next(s));
  EXPECT_EQ(s.idToSend, 3);
  EXPECT_TRUE(s.related);
  EXPECT_TRUE(s.omitSent);
  EXPECT_EQ(s.files, 1u);

  // Back from a later page: the choice stays, Next is on.
  page.OnSetActive(true);
  EXPECT_EQ(page.choice, SendChoice::Related);
  EXPECT_EQ(page.buttons, kWizardNext);
}

// Three cards of one driver, a day (86400 seconds) apart, and one vehicle unit file: four records,
// of which the cards form the related group.
class WizardStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Card("C_SMITH_1.ddd", CardFile({.day = kDay}));
    Card("C_SMITH_2.ddd", CardFile({.day = kDay + 86400}));
    Card("C_SMITH_3.ddd", CardFile({.day = kDay + 2 * 86400}));
    Vu("V_AB123.ddd", VuFile());
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on a built
    // index when they look up ids.
    ASSERT_TRUE(m_store.RebuildIndex());
  }
  // The name must be in the current index, since the record found is used at once.
  int32_t Id(const std::string& name) const { return ByName(name)->m_nId; }
  // The order of the records is kept, so comparing with this result checks the order as well as
  // the content.
  std::vector<std::string> NamesOf(const SendList& list) const {
    std::vector<std::string> out;
    for (const auto& r : list.records) out.push_back(r.m_szFileName);
    return out;
  }
};

TEST_F(WizardStoreTest, SendListsOfEachSelection) {
  ASSERT_TRUE(m_store.MarkSent(Id("C_SMITH_2.ddd"), true));
  ASSERT_TRUE(m_store.MarkSent(Id("C_SMITH_1.ddd"), true));
  // The sent marks have to survive a rebuild: the lists below are built from the fresh index and
  // must still leave both cards out.
  ASSERT_TRUE(m_store.RebuildIndex());
  // The order is read from the store, not written out here, so the test does not depend on how the
  // index sorts.
  const std::vector<std::string> order = Names();
  std::vector<std::string> unsent;
  for (const auto& n : order)
    if (n != "C_SMITH_1.ddd" && n != "C_SMITH_2.ddd") unsent.push_back(n);

  SendList all = BuildSendList(m_store, {.idToSend = -1, .related = false, .omitSent = false});
  EXPECT_EQ(NamesOf(all), order) << "every record, in list order";
  EXPECT_TRUE(all.available);
  EXPECT_EQ(all.idToSend, -1);
  EXPECT_EQ(NamesOf(BuildSendList(m_store, {.idToSend = -1, .related = false, .omitSent = true})), unsent);

  // Omitting sent files changes nothing here, because the vehicle unit file was never marked as
  // sent.
  const SendList one =
      BuildSendList(m_store, {.idToSend = Id("V_AB123.ddd"), .related = false, .omitSent = true});
  EXPECT_EQ(NamesOf(one), (std::vector<std::string>{"V_AB123.ddd"}));
  EXPECT_EQ(one.ids, (std::vector<int32_t>{Id("V_AB123.ddd")}));

  // The selected file was sent and sent files are omitted: the first other
  // file of the driver becomes the file to send.
  const SendList related =
      BuildSendList(m_store, {.idToSend = Id("C_SMITH_1.ddd"), .related = true, .omitSent = true});
  EXPECT_EQ(NamesOf(related), (std::vector<std::string>{"C_SMITH_3.ddd"}));
  EXPECT_EQ(related.idToSend, Id("C_SMITH_3.ddd"));
  // The same selection with sent files kept brings back all three cards, and the file to send
  // stays the one selected.
  const SendList everything =
      BuildSendList(m_store, {.idToSend = Id("C_SMITH_1.ddd"), .related = true, .omitSent = false});
  // The size is asserted because front() on an empty vector is undefined.
  ASSERT_EQ(everything.records.size(), 3u);
  EXPECT_EQ(everything.records.front().m_szFileName, "C_SMITH_1.ddd") << "the selected file first";
  EXPECT_EQ(everything.idToSend, Id("C_SMITH_1.ddd"));
}

TEST_F(WizardStoreTest, EveryFileIsCheckedAndTheListOutlivesARebuild) {
  // This list is taken while all four files exist and is read again only after the index it came
  // from is gone.
  const SendList before = BuildSendList(m_store, {.idToSend = -1, .related = false, .omitSent = false});
  ASSERT_TRUE(before.available);
  // The index is rebuilt after a file went: the copies stay whole.
  fs::remove(m_card + "/C_SMITH_3.ddd");
  ASSERT_TRUE(m_store.RebuildIndex());
  // Freeing the index ends its records, so a list that merely pointed into it would be left
  // dangling when it is read below.
  m_store.FreeIndex();
  EXPECT_EQ(before.records.size(), 4u);
  EXPECT_FALSE(before.records.back().m_szPath.empty());

  // A file that can no longer be read, anywhere in the list, makes it unavailable.
  ASSERT_TRUE(m_store.RebuildIndex());
  // The first rebuild restored the freed index; the file comes back now, and the second rebuild
  // adds it as the fourth record.
  Card("C_SMITH_3.ddd", CardFile({.day = kDay + 2 * 86400}));
  ASSERT_TRUE(m_store.RebuildIndex());
  // The last file is the one removed, so a check that looked only at the start of the list would
  // fail this test.
  const std::string last = Names().back();
  // The index is not rebuilt after the removal. It still lists the file, so the list becomes
  // unavailable instead of just one record shorter.
  fs::remove((ByName(last)->m_nType == kStoredTypeVehicleUnit ? m_vu : m_card) + "/" + last);
  const SendList list = BuildSendList(m_store, {.idToSend = -1, .related = false, .omitSent = false});
  EXPECT_FALSE(list.available) << last << " is gone";
  EXPECT_FALSE(BuildSendList(m_store, {.idToSend = 99999, .related = false, .omitSent = false}).available)
      << "a file no longer in the store";
}

TEST_F(WizardStoreTest, PageTwoRemembersTheDestination) {
  struct Case {
    const char* stored;
    SendTarget target;
    unsigned buttons;
  } cases[] = {
      {"0", SendTarget::Email, kWizardBack | kWizardNext},
      {"1", SendTarget::Folder, kWizardBack | kWizardFinish},
      {"2", SendTarget::Stick, kWizardBack | kWizardFinish},
      {"7", SendTarget::Email, 0},  // checks e-mail, leaves the buttons alone
  };
  // The stored choice is read by the constructor, so each row writes the key first and then builds
  // a new page.
  for (const Case& c : cases) {
    platform::ini::WriteString("FILES", "SendFileAction", c.stored, g_SettingsFile);
    TransferPage2 page(g_SettingsFile);
    EXPECT_EQ(page.target, c.target) << c.stored;
    EXPECT_EQ(page.buttons, c.buttons) << c.stored;
  }
  // The key still holds 7 from the last row, so this page starts with no buttons set and
  // OnSetActive has to set them.
  TransferPage2 page(g_SettingsFile);
  page.OnSetActive(3);
  EXPECT_EQ(page.text, "There are 3 file(s) selected for sending");
  EXPECT_EQ(page.buttons, kWizardBack | kWizardNext);
  // E-mail leads on to page 3 and so has Next; the stick and the folder end the wizard here and
  // have Finish.
  page.Choose(SendTarget::Stick);
  EXPECT_EQ(page.buttons, kWizardBack | kWizardFinish);
  EXPECT_EQ(page.Finish(), kWizardToStick);
  EXPECT_EQ(platform::ini::ReadString("FILES", "SendFileAction", "", g_SettingsFile), "2");
  page.Choose(SendTarget::Folder);
  EXPECT_EQ(page.Finish(), kWizardToFolder);
  EXPECT_EQ(platform::ini::ReadString("FILES", "SendFileAction", "", g_SettingsFile), "1");
  page.Choose(SendTarget::Email);
  // Leaving with Next records the choice just as Finish does, here as 0 for e-mail.
  page.Next();
  EXPECT_EQ(platform::ini::ReadString("FILES", "SendFileAction", "", g_SettingsFile), "0");
  // With no files the choices are disabled, yet the buttons still follow the target, which is
  // e-mail.
  page.OnSetActive(0);
  EXPECT_FALSE(page.choicesEnabled);
  EXPECT_EQ(page.buttons, kWizardBack | kWizardNext);
}

TEST_F(WizardStoreTest, PageThreeWithAndWithoutTheMailProgram) {
  platform::ini::WriteString("EMAIL", "TO", "boss@fleet.example", g_SettingsFile);
  platform::ini::WriteString("EMAIL", "FROM", "office@fleet.example", g_SettingsFile);
  const SendSelection all{.idToSend = -1, .related = false, .omitSent = false, .files = 4};
  {
    // Each block builds its own page after the settings it needs have been written, so no state
    // carries over from the block before.
    TransferPage3 page(g_SettingsFile);
    EXPECT_EQ(page.subject, "Digital tachograph file");
    page.OnSetActive(m_store, all);
    EXPECT_EQ(page.text, "Send 4 file(s) via Kestrum's built-in emailer");
    EXPECT_TRUE(page.fromEnabled);
    EXPECT_EQ(page.from, "office@fleet.example");
    EXPECT_EQ(page.buttons, kWizardBack | kWizardFinish) << "the proposed To holds an @";
    // Finish depends on the @ alone: "boss" takes it away and "boss@x" brings it back, though x is
    // no full domain.
    page.OnToChanged("boss");
    EXPECT_EQ(page.buttons, kWizardBack);
    page.OnToChanged("boss@x");
    EXPECT_EQ(page.buttons, kWizardBack | kWizardFinish);
    // Three line breaks for four files: they separate the names, and none follows the last.
    EXPECT_EQ(std::count(page.fileBox.begin(), page.fileBox.end(), '\n'), 3);
    // No server and no mail program: text 981, nothing to do.
    EXPECT_EQ(page.Finish("a@b", "c@d", "s"), kWizardNothing);
    EXPECT_EQ(m_frame.Messages(),
              (std::vector<std::string>{"No SMTP server defined (see View/Options/Email)"}));
  }
  platform::ini::WriteString("EMAIL", "SERVER", "smtp.fleet.example", g_SettingsFile);
  {
    TransferPage3 page(g_SettingsFile);
    page.OnSetActive(m_store, all);
    ASSERT_EQ(page.Finish("office@fleet.example", "boss@fleet.example", "Files"), kWizardByEmail);
    EXPECT_EQ(page.Mail().server, "smtp.fleet.example");
    EXPECT_EQ(page.Mail().to, "boss@fleet.example");
    EXPECT_EQ(page.Mail().body,
              "Attached is a digital tachograph file sent by Kestrum (kestrum.example.org)");
    EXPECT_EQ(page.List().records.size(), 4u);
    // Four blanks for four files, one for each, where the file box has one break fewer than it has
    // files.
    EXPECT_EQ(std::count(page.Mail().fileNames.begin(), page.Mail().fileNames.end(), ' '), 4);
  }
  platform::ini::WriteString("EMAIL", "MAPI", "1", g_SettingsFile);
  // The server is emptied again to show that the mail program needs none.
  platform::ini::WriteString("EMAIL", "SERVER", "", g_SettingsFile);
  {
    TransferPage3 page(g_SettingsFile);
    page.OnSetActive(m_store, all);
    EXPECT_EQ(page.text, "Send 4 file(s) via your default email client");
    EXPECT_FALSE(page.fromEnabled);
    EXPECT_EQ(page.from, "This will be set by the default email client");
    EXPECT_EQ(page.buttons, kWizardBack | kWizardFinish);
    EXPECT_EQ(page.Finish(page.from, "boss@fleet.example", "Files"), kWizardByEmail);
    EXPECT_TRUE(page.Mail().useMapi);
  }
  // A file gone: text 311, only Back, and nothing attached.
  m_frame.Clear();
  // The index still lists this file, so the page finds out only when it builds its list.
  fs::remove(m_vu + "/V_AB123.ddd");
  TransferPage3 page(g_SettingsFile);
  page.OnSetActive(m_store, all);
  EXPECT_EQ(m_frame.Messages(), (std::vector<std::string>{"This file is no longer available"}));
  EXPECT_EQ(page.buttons, kWizardBack);
  // One missing file empties the whole list, although the three cards are still on disk.
  EXPECT_TRUE(page.List().records.empty());
  // The address holds an @, so it is the empty list that makes Finish do nothing.
  EXPECT_EQ(page.Finish("a", "b@c", "s"), kWizardNothing);
}

// Page 3 while a long rebuild holds the index says the store is busy, not
// that the file is gone; with more files than a mail takes it says so.
TEST_F(WizardStoreTest, PageThreeSaysWhenTheStoreIsBusyOrTheListIsCut) {
  const SendSelection all{.idToSend = -1, .related = false, .omitSent = false, .files = 4};
  {
    TransferPage3 page(g_SettingsFile);
    {
      // The lock is held for OnSetActive only; it is released at the end of the block, before the
      // rebuild below needs the index.
      HeldIndexLock rebuild(m_store);
      ASSERT_TRUE(rebuild.Held());
      page.OnSetActive(m_store, all);
    }
    EXPECT_TRUE(page.List().busy);
    EXPECT_EQ(m_frame.Messages(), (std::vector<std::string>{g_TextTable.GetText(1154)}));
    EXPECT_EQ(page.buttons, kWizardBack);
  }
  m_frame.Clear();
  // The loop runs up to and including the limit, so it adds one file more than a mail takes. With
  // the fixture's four that makes the limit plus 5: a limit of 10 would give 11 + 4 = 15.
  for (std::size_t i = 0; i <= kMaxSendFiles; ++i)
    Card("C_MANY_" + std::to_string(i) + ".ddd", CardFile({.day = kDay + static_cast<uint32_t>(i) * 86400}));
  ASSERT_TRUE(m_store.RebuildIndex());
  TransferPage3 page(g_SettingsFile);
  page.OnSetActive(m_store, all);
  const unsigned total = static_cast<unsigned>(kMaxSendFiles) + 5;
  EXPECT_TRUE(page.List().truncated);
  EXPECT_EQ(page.List().total, total);
  EXPECT_EQ(page.List().records.size(), kMaxSendFiles);
  // The first line names the files that will go, the second the full number before the cut. The 4
  // in the selection appears in neither, so the counts come from the list.
  EXPECT_EQ(page.text, g_TextTable.FormatText(1916, static_cast<unsigned>(kMaxSendFiles)) + "\n" +
                           g_TextTable.FormatText(1156, total));
}

}  // namespace

// The options pages' values without windows: what each page reads, resets
// and writes, the port list, the reminder numbers, the subject and password
// rules, and OK's all-or-nothing order.

#include "shell/options_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "store/email_settings.h"
#include "support/settings_file.h"

namespace {

using platform::ini::ReadSection;
using platform::ini::ReadString;
using platform::ini::WriteString;

// Points the global data folder at a temporary one for each test and puts the process-wide state
// back afterwards, so that the order of the tests does not matter.
class OptionsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedData = g_DataFolder;
    // The default card and VU folders are built from g_DataFolder, so it has to be set before a
    // test loads any options.
    g_DataFolder = m_settings.Folder().Path();
  }
  void TearDown() override {
    g_DataFolder = m_savedData;
    // Googletest runs TearDown even after a failed ASSERT, so a protector set by a test, or an
    // empty one, does not stay in force for the next test.
    SetPasswordProtector(MachinePasswordProtector());
  }
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  static void Write(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(WriteString(section, key, value, g_SettingsFile));
  }
  static std::string Read(const char* section, const char* key) {
    return ReadString(section, key, "<none>", g_SettingsFile);
  }

  ScopedSettingsFile m_settings;
  std::string m_savedData;
};

// Compares field by field, so a field added to PomrickSettings has to be added here too or a
// difference in it goes unnoticed.
bool Same(const PomrickSettings& a, const PomrickSettings& b) {
  return a.autoImportIn == b.autoImportIn && a.autoImportPromptOff == b.autoImportPromptOff &&
         a.autoBackUp == b.autoBackUp && a.autoBackUpPromptOff == b.autoBackUpPromptOff;
}

// A protector for the tests: "P:" and the password reversed.
PasswordProtector ReversingProtector() {
  // Protecting "secret" gives "P:terces", which a test can write by hand and recognise in the
  // file.
  return {[](const std::string& p) -> std::optional<std::string> {
            return "P:" + std::string(p.rbegin(), p.rend());
          },
          [](const std::string& s) -> std::optional<std::string> {
            if (s.rfind("P:", 0) != 0) return s;  // unmarked: clear text of older settings
            if (s == "P:") return std::nullopt;   // stands for a value that cannot be read
            // Stopping two characters before rend() leaves the "P:" mark out of the reversed text,
            // so "P:terces" gives "secret".
            return std::string(s.rbegin(), s.rend() - 2);
          }};
}

TEST_F(OptionsSettingsTest, EmptyFileGivesTheDefaults) {
  // Nothing has been written yet, so each loader has to supply its values without finding a key.
  const CardOptions card = LoadCardOptions(g_SettingsFile);
  EXPECT_EQ(card, DefaultCardOptions());
  EXPECT_EQ(card.folder, g_DataFolder + "/card");
  const VuOptions vu = LoadVuOptions(g_SettingsFile);
  EXPECT_EQ(vu, DefaultVuOptions());
  EXPECT_EQ(vu.folder, g_DataFolder + "/VU");
  // -1 is the number carried by the "Auto" entry of the port list, so a new installation starts on
  // Auto.
  EXPECT_EQ(vu.port, -1);
  EXPECT_EQ(LoadReminderOptions(g_SettingsFile), ReminderOptions{});
  EXPECT_EQ(LoadFileTypeOptions(g_SettingsFile), FileTypeOptions{});
  EXPECT_TRUE(Same(LoadPomrickOptions(g_SettingsFile), DefaultPomrickOptions()));
  EXPECT_EQ(LoadGeneralOptions(g_SettingsFile), GeneralOptions{});
  EXPECT_FALSE(LoadClassicOption(g_SettingsFile));
  const EmailOptions email = LoadEmailOptions(g_SettingsFile);
  EXPECT_FALSE(email.mapi);
  EXPECT_EQ(email.subject, "Digital tachograph file");
  EXPECT_EQ(email.password, "");
}

TEST_F(OptionsSettingsTest, DependentBoxesAreReadOnlyWhenTheirFeatureIsOn) {
  // The stored 1 for AUTOSHOW must not come through while AUTOREAD is 0.
  Write("CARD", "AUTOREAD", "0");
  Write("CARD", "AUTOSHOW", "1");
  EXPECT_FALSE(LoadCardOptions(g_SettingsFile).autoShow);

  Write("VU", "AUTOREAD", "0");
  Write("VU", "AUTODELETE", "1");
  Write("VU", "AUTOSHOW", "1");
  const VuOptions vu = LoadVuOptions(g_SettingsFile);
  EXPECT_FALSE(vu.autoDelete);
  EXPECT_FALSE(vu.autoShow);  // follows the reading box
  // Loading passes over the dependent value but does not erase it: once reading is on again, the
  // stored AUTODELETE of 1 counts.
  Write("VU", "AUTOREAD", "1");
  EXPECT_TRUE(LoadVuOptions(g_SettingsFile).autoDelete);

  // Import is switched off, so its prompt setting reads as false. Backup is not written and keeps
  // its default, and there the same stored 1 is read.
  Write("POMRICK", "AutoImportIn", "0");
  Write("POMRICK", "AutoImportPromptOff", "1");
  Write("POMRICK", "AutoBackUpPromptOff", "1");
  const PomrickSettings stick = LoadPomrickOptions(g_SettingsFile);
  EXPECT_FALSE(stick.autoImportPromptOff);
  EXPECT_TRUE(stick.autoBackUpPromptOff);
}

TEST_F(OptionsSettingsTest, NameFormatOutOfRange) {
  // A card format of 5 selects the first; a VU format of 5 selects none and
  // is saved as -1.
  Write("FILES", "CardNameProforma", "5");
  // The same number is given to both pages because they treat it differently: the card page falls
  // back to index 0, the VU page to no choice at all.
  Write("FILES", "VUNameProforma", "5");
  EXPECT_EQ(LoadCardOptions(g_SettingsFile).nameFormat, 0);
  const VuOptions vu = LoadVuOptions(g_SettingsFile);
  EXPECT_EQ(vu.nameFormat, -1);
  // Saving writes the value as loaded, so the 5 in the file is replaced by -1.
  ASSERT_TRUE(SaveVuOptions(vu, g_SettingsFile));
  EXPECT_EQ(Read("FILES", "VUNameProforma"), "-1");
  // There are two formats in each list, so 0 and 1 are the indexes that name one.
  EXPECT_EQ(CardNameFormats(),
            (std::vector<std::string>{"NAME_YY-MM-DD_HHMMSS.esm", "C_YYYYMMDD_HHMM_NAME_LICENSE.ddd"}));
  EXPECT_EQ(VuNameFormats(),
            (std::vector<std::string>{"REG_YY-MM-DD_HHMMSS.esm", "C_YYYYMMDD_HHMM_REG_VIN.ddd"}));
}

TEST_F(OptionsSettingsTest, SavedValuesReadBack) {
  CardOptions card;
  card.autoRead = true;
  card.autoShow = false;
  card.updateLastDownload = true;
  card.nameFormat = 1;
  ASSERT_TRUE(SaveCardOptions(card, g_SettingsFile));
  // The folder is taken over from the loaded options, so the comparison that follows checks the
  // other fields only. The VU options below are handled the same way.
  card.folder = LoadCardOptions(g_SettingsFile).folder;
  EXPECT_EQ(LoadCardOptions(g_SettingsFile), card);

  VuOptions vu;
  vu.autoDelete = true;
  vu.autoShow = false;
  vu.port = 7;
  vu.nameFormat = 1;
  ASSERT_TRUE(SaveVuOptions(vu, g_SettingsFile));
  vu.folder = LoadVuOptions(g_SettingsFile).folder;
  EXPECT_EQ(LoadVuOptions(g_SettingsFile), vu);

  // Four different numbers, so that two reminders swapped on saving or loading would show; 999 is
  // also the largest that ParseReminderDays accepts.
  const ReminderOptions reminders{1, 2, 3, 999};
  ASSERT_TRUE(SaveReminderOptions(reminders, g_SettingsFile));
  EXPECT_EQ(LoadReminderOptions(g_SettingsFile), reminders);
  // The red VU key keeps its own spelling in the file and reads as RedTime-VU.
  const auto keys = ReadSection("SETTINGS", g_SettingsFile);
  // The fourth value, 999, is the last entry of the section, and ReadSection returns the key with
  // the case it has in the file.
  EXPECT_EQ(keys.back(), (std::pair<std::string, std::string>{"RedTime-vU", "999"}));

  const FileTypeOptions types{false, true, false};
  ASSERT_TRUE(SaveFileTypeOptions(types, g_SettingsFile));
  EXPECT_EQ(LoadFileTypeOptions(g_SettingsFile), types);
  EXPECT_EQ(Read("FILES", "ESM"), "0");

  const PomrickSettings stick{false, false, true, true};
  ASSERT_TRUE(SavePomrickOptions(stick, g_SettingsFile));
  EXPECT_TRUE(Same(LoadPomrickOptions(g_SettingsFile), stick));

  const GeneralOptions general{false, true};
  ASSERT_TRUE(SaveGeneralOptions(general, g_SettingsFile));
  EXPECT_EQ(LoadGeneralOptions(g_SettingsFile), general);
}

TEST_F(OptionsSettingsTest, ClassicIsWrittenOnlyWhenItChanges) {
  // A missing key already reads as false, so saving false changes nothing and must not create the
  // key.
  ASSERT_TRUE(SaveClassicOption(false, g_SettingsFile));
  EXPECT_EQ(Read("LAYOUT", "CLASSIC"), "<none>");
  ASSERT_TRUE(SaveClassicOption(true, g_SettingsFile));
  EXPECT_EQ(Read("LAYOUT", "CLASSIC"), "1");
  // Now the stored value is 1, so false is a change. It is written as "0"; the key is not removed.
  ASSERT_TRUE(SaveClassicOption(false, g_SettingsFile));
  EXPECT_EQ(Read("LAYOUT", "CLASSIC"), "0");
}

// Each port with its device and description beside the number, so that a
// user can tell which one is the cable; a stored port that is not there
// says so, with the device it was when the COM map still knows it.
TEST_F(OptionsSettingsTest, PortList) {
  const std::string usb0 = PortDetails("/dev/ttyUSB0", "USB serial cable");
  const std::string s0 = PortDetails("/dev/ttyS0", "Communications Port");
  EXPECT_EQ(usb0, "/dev/ttyUSB0 (USB serial cable)");
  EXPECT_EQ(PortDetails("/dev/rfcomm0", ""), "/dev/rfcomm0");
  const std::string absent = g_TextTable.GetText(840);
  // The expected texts below spell this wording out, so the test stops here if the table holds
  // something else.
  ASSERT_EQ(absent, "(not present)");
  // One list to build: details runs parallel to ports and may be empty, storedPath is the device
  // remembered for the stored port, and selected is an index into texts, where "Auto" is 0.
  struct Case {
    std::vector<int> ports;
    std::vector<std::string> details;
    int stored;
    std::string storedPath;
    std::vector<std::string> texts;
    int selected;
  };
  // An absent stored port is inserted by number, not by text: 7 goes between 5 and 9 at index 2,
  // and 12 goes after 9 at index 3. The selection follows the inserted entry. For 0 and -3 no
  // entry is added and selected is -1.
  const Case cases[] = {
      {{}, {}, -1, "", {"Auto"}, 0},
      {{1, 5},
       {s0, usb0},
       5,
       "/dev/ttyUSB0",
       {"Auto", "COM1 \u2013 /dev/ttyS0 (Communications Port)",
        "COM5 \u2013 /dev/ttyUSB0 (USB serial cable)"},
       2},
      {{1, 3}, {}, -1, "", {"Auto", "COM1", "COM3"}, 0},
      {{1, 3}, {}, 3, "", {"Auto", "COM1", "COM3"}, 2},
      // A stored port that is not present still shows, in number order, and
      // says it is not there.
      {{5, 9},
       {usb0, ""},
       7,
       "",
       {"Auto", "COM5 \u2013 /dev/ttyUSB0 (USB serial cable)", "COM7 (not present)", "COM9"},
       2},
      {{5, 9}, {}, 12, "", {"Auto", "COM5", "COM9", "COM12 (not present)"}, 3},
      {{5}, {}, 2, "", {"Auto", "COM2 (not present)", "COM5"}, 1},
      // The COM map still names its device: which one it was.
      {{1},
       {s0},
       9,
       "/dev/ttyUSB7",
       {"Auto", "COM1 \u2013 /dev/ttyS0 (Communications Port)", "COM9 \u2013 /dev/ttyUSB7 (not present)"},
       2},
      // 0 or another negative value names no entry.
      {{5}, {}, 0, "", {"Auto", "COM5"}, -1},
      {{5}, {}, -3, "", {"Auto", "COM5"}, -1},
  };
  for (const Case& c : cases) {
    // The arguments are not in the order of the Case fields: the stored number comes before the
    // details.
    const PortChoiceList list = BuildPortChoices(c.ports, c.stored, c.details, c.storedPath);
    std::vector<std::string> texts;
    for (const auto& e : list.entries) texts.push_back(e.text);
    EXPECT_EQ(texts, c.texts) << c.stored;
    EXPECT_EQ(list.selected, c.selected) << c.stored;
    // Auto is first in each list and carries -1, the same number that an unset port loads as.
    EXPECT_EQ(list.entries.front().port, -1);
    // Starts after Auto, which has no COM number. rfind with position 0 tests for a prefix, so
    // each entry's number must agree with its text, for an inserted absent port as well.
    for (std::size_t i = 1; i < list.entries.size(); ++i)
      EXPECT_EQ(list.entries[i].text.rfind("COM" + std::to_string(list.entries[i].port), 0), 0u);
  }
}

TEST_F(OptionsSettingsTest, ReminderDays) {
  // Blanks around the number are dropped, but blanks alone are no number. The value is not all
  // that counts: "0999" is refused although 999 is allowed.
  const std::map<std::string, std::optional<int>> cases = {
      {"0", 0},
      {"21", 21},
      {"999", 999},
      {" 28 ", 28},
      {"1000", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"2a", std::nullopt},
      {"1.5", std::nullopt},
      {"0999", std::nullopt},
  };
  // The quotes in the message make the empty and the blank inputs visible when a case fails.
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseReminderDays(text), value) << '"' << text << '"';
}

TEST_F(OptionsSettingsTest, SubjectOfTheDefaultTextIsNotStored) {
  EmailOptions email = LoadEmailOptions(g_SettingsFile);
  email.subject = "Our files";
  // The second argument is the password in its stored form; it is empty here because this test is
  // about the subject only.
  ASSERT_TRUE(SaveEmailOptions(email, "", g_SettingsFile));
  EXPECT_EQ(Read("EMAIL", "SUBJECT"), "Our files");
  email.subject = "Digital tachograph file";
  ASSERT_TRUE(SaveEmailOptions(email, "", g_SettingsFile));
  // Saving the default text removes the key written just before, so the next load takes the
  // subject from the default again.
  EXPECT_EQ(Read("EMAIL", "SUBJECT"), "<none>");
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).subject, "Digital tachograph file");
}

TEST_F(OptionsSettingsTest, LoginWithoutEncryptionIsOffUntilTicked) {
  EmailOptions email = LoadEmailOptions(g_SettingsFile);
  EXPECT_FALSE(email.allowPlainLogin) << "off by default";
  email.allowPlainLogin = true;
  ASSERT_TRUE(SaveEmailOptions(email, "", g_SettingsFile));
  EXPECT_EQ(Read("EMAIL", "ALLOWPLAINLOGIN"), "1")
      << "beside the other SMTP settings, where the sender reads it";
  EXPECT_TRUE(LoadEmailOptions(g_SettingsFile).allowPlainLogin);
  email.allowPlainLogin = false;
  ASSERT_TRUE(SaveEmailOptions(email, "", g_SettingsFile));
  // Unlike the default subject, the value for off is stored and the key stays in the file.
  EXPECT_EQ(Read("EMAIL", "ALLOWPLAINLOGIN"), "0");
}

TEST_F(OptionsSettingsTest, ResetKeepsTheTextsButChoosesTheBuiltInSender) {
  // The list begins with mapi and ends with the subject. These are the two fields the reset
  // changes: mapi from true to false and "Mine" to the default subject.
  EmailOptions email{true, "a@b", "c@d", "smtp.example", "me", "pw", "Mine"};
  ResetEmailOptions(email);
  EXPECT_EQ(email,
            (EmailOptions{false, "a@b", "c@d", "smtp.example", "me", "pw", "Digital tachograph file"}));
}

TEST_F(OptionsSettingsTest, PasswordGoesThroughTheProtector) {
  // Without a protector nothing can be protected.
  SetPasswordProtector({});
  // With an empty protector the result is an empty optional, so a caller has to test it before
  // using the value.
  EXPECT_FALSE(ProtectPassword("secret"));
  Write("EMAIL", "PASSWORD", "P:terces");
  // The stored form is not shown in place of the password when it cannot be turned back.
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).password, "");

  SetPasswordProtector(ReversingProtector());
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).password, "secret");
  // A clear value of older settings is read as the password.
  Write("EMAIL", "PASSWORD", "plain");
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).password, "plain");
  // One that cannot be read shows empty.
  Write("EMAIL", "PASSWORD", "P:");
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).password, "");

  EmailOptions email = LoadEmailOptions(g_SettingsFile);
  email.password = "new one";
  // The caller protects the password and passes the stored form separately. Dereferencing is
  // allowed here because the reversing protector returns a value for any text.
  ASSERT_TRUE(SaveEmailOptions(email, *ProtectPassword(email.password), g_SettingsFile));
  EXPECT_EQ(Read("EMAIL", "PASSWORD"), "P:eno wen");
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).password, "new one");
}

TEST_F(OptionsSettingsTest, MachineProtectionIsInForceFromTheStart) {
  // The page and the mail sender read one stored form: the machine key's.
  const auto stored = ProtectPassword("s3cret \"quoted\"");
  // The checks below dereference the result, so the test must end here if there is none.
  ASSERT_TRUE(stored);
  // The mark distinguishes a protected value from a clear one, which has to be returned unchanged.
  EXPECT_NE(stored->find("{protected}"), std::string::npos);
  EXPECT_EQ(stored->find("s3cret"), std::string::npos);
  EXPECT_EQ(UnprotectPassword(*stored), "s3cret \"quoted\"");
  // Both readers must give the same password, quotes included, or the page and the sender would
  // disagree about one stored value.
  EXPECT_EQ(ReadStoredPassword(*stored), "s3cret \"quoted\"");
  // A clear value of older settings is read as it stands.
  EXPECT_EQ(UnprotectPassword("plain"), "plain");
}

TEST_F(OptionsSettingsTest, LongTextsAreCutTo511) {
  EmailOptions email = LoadEmailOptions(g_SettingsFile);
  email.from = std::string(600, 'f');
  // A text that is too long is no error: the save succeeds and keeps the first part.
  ASSERT_TRUE(SaveEmailOptions(email, "", g_SettingsFile));
  // Read goes straight to the file, which shows that the cut is made on saving and not only on
  // loading.
  EXPECT_EQ(Read("EMAIL", "FROM").size(), 511u);
  EXPECT_EQ(LoadEmailOptions(g_SettingsFile).from.size(), 511u);
}

TEST_F(OptionsSettingsTest, DriveText) {
  EXPECT_EQ(DriveChoiceText("/media/stick", "FLEET"), "/media/stick (FLEET)");
  // Without a volume label the brackets are left out as well.
  EXPECT_EQ(DriveChoiceText("/media/stick", ""), "/media/stick");
}

// A page that records what OK asked of it.
class RecordingPage : public OptionsPageLogic {
 public:
  // The log belongs to the test and is shared by reference, so the calls of several pages land in
  // one list in the order they were made. It must outlive the pages.
  RecordingPage(std::string name, bool loaded, bool accepts, std::vector<std::string>& log)
      : m_name(std::move(name)), m_loaded(loaded), m_accepts(accepts), m_log(log) {}
  bool IsLoaded() const override { return m_loaded; }
  // The call is logged before the answer is given, so a page that refuses appears in the log too.
  bool Accept() override {
    m_log.push_back("accept " + m_name);
    return m_accepts;
  }
  void Apply() override { m_log.push_back("apply " + m_name); }

 private:
  std::string m_name;
  bool m_loaded, m_accepts;
  std::vector<std::string>& m_log;
};

TEST(OptionsApply, AllOrNothing) {
  std::vector<std::string> log;
  // The VU page is not loaded and would also refuse. If it were asked, the result would not be -1,
  // so skipping it is really tested.
  RecordingPage card("card", true, true, log), vu("vu", false, false, log), email("email", true, true, log),
      general("general", true, true, log);
  std::vector<OptionsPageLogic*> pages{&card, &vu, &email, &general};
  // A page never shown is neither asked nor written.
  EXPECT_EQ(ApplyAllOrNothing(pages), -1);
  // All the accept calls come before the first apply; this order is what makes it possible to
  // refuse without having written anything.
  EXPECT_EQ(log, (std::vector<std::string>{"accept card", "accept email", "accept general", "apply card",
                                           "apply email", "apply general"}));

  // A later page that refuses leaves the earlier ones unwritten.
  log.clear();
  RecordingPage refusing("reminders", true, false, log);
  pages = {&card, &email, &refusing, &general};
  // The result is the index of the refusing page in the list, here 2. The page after it is not
  // even asked, and no apply appears in the log.
  EXPECT_EQ(ApplyAllOrNothing(pages), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"accept card", "accept email", "accept reminders"}));
}

TEST(OptionsApply, SettingsFileWritable) {
  TempFolder dir;
  EXPECT_TRUE(CanWriteSettingsFile(dir / "Kestrum.ini"));  // not there yet: its folder counts
  EXPECT_FALSE(CanWriteSettingsFile(dir / "missing/Kestrum.ini"));
  const std::string locked = dir.MakeFolder("locked");
  // Where the folder cannot be made read-only the check would prove nothing, so the test is
  // skipped instead of failing.
  if (!MakeReadOnly(locked)) GTEST_SKIP() << "cannot make a read-only folder here";
  // The answer is kept and checked only after the folder is writable again, so the folder is not
  // left locked when the test ends.
  const bool writable = CanWriteSettingsFile(locked + "/Kestrum.ini");
  MakeWritable(locked);
  EXPECT_FALSE(writable);
}

}  // namespace

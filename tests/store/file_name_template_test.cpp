/*
 * Checks how a template and a record become the name of a stored file. Some tests pass patterns
 * straight to ExpandTemplateName with a fixed time and compare tokens, cleaned texts and the
 * length limit. Others write settings and a language file, from which ChooseFileNameTemplate picks
 * the pattern. ExpandFileNameTemplate joins both steps and puts the folder in front.
 */
#include "store/file_name_template.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include "core/text_table.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;

// 2024-03-05 14:07:09 UTC, a Tuesday.
SystemTime March5() {
  SystemTime t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wDayOfWeek = 2;
  t.wHour = 14;
  t.wMinute = 7;
  t.wSecond = 9;
  return t;
}

// The user's abbreviated names, asked of the locale another way.
std::string LocaleItem(nl_item item) {
  // The empty name takes the locale from the environment; newlocale returns a null handle if it is
  // not installed, and C then stands in.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  // The text belongs to the locale object, so it is copied into a string before freelocale
  // releases it.
  std::string s = nl_langinfo_l(item, loc);
  freelocale(loc);
  return s;
}

StoredFileRecord Holder() {
  StoredFileRecord r;
  r.m_szIdentity1 = "  JOHN SMITH ";
  r.m_szIdentity2 = "D1234567";
  r.m_szIdentity3 = "D1234567000001";
  r.m_strAuthorityNation = "UK";
  r.m_nType = 1;
  return r;
}

TEST(FileNameTemplate, Tokens) {
  // nl_langinfo counts weekdays from Sunday and months from January, so ABDAY_3 is Tuesday and
  // ABMON_3 is March, as in March5.
  const std::string tue = LocaleItem(ABDAY_3), mar = LocaleItem(ABMON_3);
  struct Case {
    const char* pattern;
    std::string expected;
    const char* comment;
  };
  // The longest token wins, read from the left: YYYYY is YYYY and a lone Y, giving 2024Y, while
  // YYY is YY and a Y, giving 24Y. MM is minutes, MN the month number, and MMM and MNM the month
  // name.
  const Case cases[] = {
      {"N_YY-MN-DD_HHMMSS.esm", "JOHN SMITH_24-03-05_140709.esm", "built-in card template, identity trimmed"},
      {"C_YYYYMNDD_HHMM_N_L.ddd", "C_20240305_1407_JOHN SMITH_D1234567.ddd", "second built-in card template"},
      {"R_V", "JOHN SMITH_D1234567", "R and V are N and L"},
      {"^N^L^^", "NL^", "escaped letters and caret"},
      {"a^", "a^", "a caret at the end stays"},
      {"MMSS", "0709", "minutes then seconds"},
      {"MMM", mar, "month name"},
      {"MNM", mar, "MNM is the month name too"},
      {"MN", "03", "month number"},
      {"MMMM", mar + "M", "month name, then a lone M"},
      {"YYY", "24Y", "two-digit year and a literal Y"},
      {"YYYYY", "2024Y", "four-digit year first"},
      {"DDD", tue, "weekday name"},
      {"DDDD", tue + "D", "weekday name, then a lone D"},
      {"D H S Y C X M", "D H S Y C X M", "single letters are literal"},
      {"CCC-XXX", "UK-D1234567000001", "authority nation and card number"},
      {"CC XX", "CC XX", "two letters are literal"},
      {"n_l.esm", "n_l.esm", "lower case is always literal"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandTemplateName(c.pattern, Holder(), March5()), c.expected)
        << c.pattern << ": " << c.comment;
}

// Nothing from a file may add a separator, leave the folder or make an empty
// name.
TEST(FileNameTemplate, TextsFromAFileAreCleaned) {
  struct Case {
    const char* pattern;
    std::string identity1, identity3, nation;
    std::string expected;
    const char* comment;
  };
  const std::string long40(40, 'A');
  // Dots are replaced only at the start: ../../etc/passwd gives XX for the first two, X for the
  // slash, then keeps the next two. Some literals are split in pieces because a hex escape runs on
  // through following hex digits, and B or C would be read as part of it.
  const Case cases[] = {
      {"N.esm", "A/B", "", "", "AXB.esm", "a slash becomes X"},
      {"N", "a\\b:c*d?e\"f<g>h|i\tj", "", "", "aXbXcXdXeXfXgXhXiXj", "every forbidden character and a tab"},
      {"N", "../../etc/passwd", "", "", "XXX..XetcXpasswd", "no parent folder"},
      {"N", "..", "", "", "XX", "a name of dots only"},
      {"N", "", "", "", "X", "an empty name"},
      {"N", "   ", "", "", "X", "a name of blanks"},
      {"XXX.ddd", "", "../x/y", "", "XXXxXy.ddd", "card number token cleaned"},
      {"N.ddd", ".Meier", "", "", "XMeier.ddd", "no hidden file: a leading dot becomes X"},
      {"N.ddd", "Meier\x7F", "", "", "MeierX.ddd", "DEL"},
      {"N.ddd",
       "A\xC2\x85"
       "B\xC2\x9F"
       "C\xC2\x80",
       "", "", "AXBXCX.ddd", "C1 controls, one X each"},
      {"N.ddd",
       "A\xC2\xA0"
       "B\xE2\x82\xAC"
       "C\xC3\x9C",
       "", "",
       "A\xC2\xA0"
       "B\xE2\x82\xAC"
       "C\xC3\x9C.ddd",
       "other characters stay, their second bytes in the C1 range too"},
      {"N.ddd", "X\nY\r\nZ", "", "", "XXYXXZ.ddd", "line ends"},
      {"CCC.ddd", "", "", "A/\x01", "AXX.ddd", "authority nation token cleaned"},
      {"N", long40, "", "", std::string(35, 'A'), "identity cut to 35 characters"},
      {"N", "\xC3\x9C" + std::string(39, 'B'), "", "", "\xC3\x9C" + std::string(34, 'B'),
       "35 characters, not bytes"},
      {"N", std::string("AB\0CD", 5), "", "", "AB", "cut at a NUL"},
      {"N^/x", "A", "", "", "AXx", "a separator in the template itself"},
  };
  for (const Case& c : cases) {
    StoredFileRecord r;
    r.m_szIdentity1 = c.identity1;
    r.m_szIdentity3 = c.identity3;
    r.m_strAuthorityNation = c.nation;
    EXPECT_EQ(ExpandTemplateName(c.pattern, r, March5()), c.expected) << c.comment;
  }
}

TEST(FileNameTemplate, LongNamesAreCutBeforeTheExtension) {
  StoredFileRecord r;
  r.m_szIdentity1 = std::string(35, 'A');
  r.m_szIdentity2 = std::string(35, 'B');
  std::string pattern;
  // Each round expands to 72 characters, 35 + 1 + 35 + 1, so eight rounds and the extension would
  // come to 580.
  for (int i = 0; i < 8; ++i) pattern += "N_L_";
  pattern += ".ddd";
  const std::string name = ExpandTemplateName(pattern, r, March5());
  EXPECT_EQ(name.size(), kMaxStoredFileName);
  EXPECT_EQ(name.substr(name.size() - 4), ".ddd");

  // A multi-byte character is never split at the cut.
  r.m_szIdentity1 = "";
  // 35 two-byte characters are 70 bytes, and the limit of 35 characters per identity lets them
  // through. Four of them and the extension make 284 bytes, so a cut to kMaxStoredFileName falls
  // among two-byte characters.
  for (int i = 0; i < 35; ++i) r.m_szIdentity1 += "\xC3\x9C";
  const std::string utf8 = ExpandTemplateName("NNNN.esm", r, March5());
  EXPECT_LE(utf8.size(), kMaxStoredFileName);
  const std::string stem = utf8.substr(0, utf8.size() - 4);
  EXPECT_EQ(stem.size() % 2, 0u) << "whole two-byte characters only";
}

class TemplateChoice : public StoreTest {
 protected:
  // The text table is global, so a language loaded by one test is dropped before the next test
  // runs.
  void TearDown() override { g_TextTable.Free(); }
};

TEST_F(TemplateChoice, SettingIndexesTheCandidates) {
  struct Case {
    const char* value;
    const char* card;
    const char* vu;
  };
  // Without a language file there are two candidates, at 0 and 1, and a value that is no valid
  // index falls back to the first. The null row must stay on top, because later rows leave their
  // value in the settings.
  const Case builtIn[] = {
      {nullptr, "N_YY-MN-DD_HHMMSS.esm", "R_YY-MN-DD_HHMMSS.esm"},
      {"1", "C_YYYYMNDD_HHMM_N_L.ddd", "C_YYYYMNDD_HHMM_R_V.ddd"},
      {"2", "N_YY-MN-DD_HHMMSS.esm", "R_YY-MN-DD_HHMMSS.esm"},  // no text 365: out of range
      {"-1", "N_YY-MN-DD_HHMMSS.esm", "R_YY-MN-DD_HHMMSS.esm"},
      {"junk", "N_YY-MN-DD_HHMMSS.esm", "R_YY-MN-DD_HHMMSS.esm"},
  };
  for (const Case& c : builtIn) {
    if (c.value) {
      SetFiles("CardNameProforma", c.value);
      SetFiles("VUNameProforma", c.value);
    }
    EXPECT_EQ(ChooseFileNameTemplate(1), c.card) << (c.value ? c.value : "unset");
    EXPECT_EQ(ChooseFileNameTemplate(kStoredTypeVehicleUnit), c.vu) << (c.value ? c.value : "unset");
  }

  // A language with its own templates puts them first.
  m_tmp.WriteFile("Kestrum_DE.lng", "@code \"DE\"\n@version \"5\"\n365 \"DDD_N.esm\"\n375 \"DDD_R.ddd\"\n");
  // The setting names the language file, so it is written before Init looks for it. Text 365 then
  // leads the card candidates and 375 those of the vehicle unit.
  platform::ini::WriteString("LANGUAGE", "LanguageDLL", "Kestrum_DE.lng", g_SettingsFile);
  g_TextTable.Init(m_tmp.Path(), "Kestrum_", g_SettingsFile, false);
  ASSERT_EQ(FileNameTemplateCandidates(1).size(), 3u);
  SetFiles("CardNameProforma", "0");
  EXPECT_EQ(ChooseFileNameTemplate(1), "DDD_N.esm");
  // The built-in templates have moved up by one: 2 was out of range above and now names the second
  // of them.
  SetFiles("CardNameProforma", "2");
  EXPECT_EQ(ChooseFileNameTemplate(1), "C_YYYYMNDD_HHMM_N_L.ddd");
  SetFiles("VUNameProforma", "0");
  EXPECT_EQ(ChooseFileNameTemplate(kStoredTypeVehicleUnit), "DDD_R.ddd");
}

TEST_F(TemplateChoice, ExpandsIntoTheFolder) {
  StoredFileRecord card = Holder();
  EXPECT_EQ(ExpandFileNameTemplate(m_card, card, March5()), m_card + "/JOHN SMITH_24-03-05_140709.esm");
  StoredFileRecord vu;
  vu.m_nType = kStoredTypeVehicleUnit;
  vu.m_szIdentity1 = "AB-123";
  vu.m_szIdentity2 = "VIN1";
  SetFiles("VUNameProforma", "1");
  EXPECT_EQ(ExpandFileNameTemplate(m_vu, vu, March5()), m_vu + "/C_20240305_1407_AB-123_VIN1.ddd");
}

}  // namespace

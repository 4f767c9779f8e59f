/*
 * Tests the numbered text table from its parts up to the whole: first the parser and the built-in
 * English texts, then the printf-style formatter, then a table that loads language modules. The
 * fixture gives a test its own temporary folder with a program folder for modules and an ini file
 * for the stored choice. A typical test writes a module, stores its name, runs Init and then reads
 * texts by number or looks at what went back into the ini file. Init comes before the language
 * list and the applying of a choice, while texts can be read without it and are then English.
 */
#include "core/text_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/ini.h"
#include "tests/support/fake_main_frame.h"
#include "tests/support/temp_folder.h"

namespace {

// ---- the built-in table --------------------------------------------------------

TEST(BuiltInTexts, ParseCleanlyAndCarryTheSpecialStrings) {
  const auto& texts = BuiltInTexts();
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(texts.problems.empty()) << texts.problems.front();
  EXPECT_EQ(texts.name, "English");
  EXPECT_EQ(texts.version, "5");
  EXPECT_EQ(texts.code, "EN");
  EXPECT_GT(texts.texts.size(), 500u);
}

// FormatConversions puts '!' for a conversion that is not taken, so one '!' in the result marks a
// text that must not be used as a format.
TEST(BuiltInTexts, TextsAreSafeToUseAsFormats) {
  // Every text goes through printf-style formatting somewhere; none may hold
  // a conversion the checked formatter does not take.
  for (const auto& [n, text] : BuiltInTexts().texts)
    EXPECT_EQ(FormatConversions(text).find('!'), std::string::npos) << n << ": " << text;
}

// The reader texts say what is true with pcsc-lite: the service that must
// see the reader, its cable and its driver package, no re-installing.
TEST(BuiltInTexts, ReaderTextsGiveThePcscLiteAdvice) {
  // at() throws for a missing number, so a removed text fails the test instead of being searched
  // as an empty string.
  const std::string none = BuiltInTexts().texts.at(40), error = BuiltInTexts().texts.at(41);
  // The misspelling has its own check because finding the right spelling once does not rule out a
  // wrong one elsewhere in the text.
  EXPECT_EQ(none.find("smarcard"), std::string::npos) << none;
  EXPECT_NE(none.find("smartcard reader"), std::string::npos) << none;
  EXPECT_NE(error.find("pcscd"), std::string::npos) << error;
  EXPECT_NE(error.find("driver package"), std::string::npos) << error;
  EXPECT_NE(error.find("cable"), std::string::npos) << error;
  EXPECT_EQ(error.find("install your card reader"), std::string::npos) << error;
}

TEST(TextSource, LinesThatDoNotParseAreReportedAndSkipped) {
  const auto source = ParseTextSource(
      "# comment\n"
      "\n"
      "@code \"DE\"\n"
      "10 \"ten\"\n"
      "10 \"ten again\"\n"  // repeated: the first stays
      "2000 \"too far\"\n"  // beyond the table
      "-4 \"negative\"\n"
      "12 unquoted\n"
      "13 \"open\n"  // no closing quote
      "14 \"bad \\q escape\"\n"
      "15 \"trailing\" junk\n"
      "16 \"tab\\there \\\"q\\\" \\\\ \\n\"\r\n"
      "  17   \"  spaced  \"  \n");
  EXPECT_EQ(source.code, "DE");
  EXPECT_EQ(source.texts.at(10), "ten");
  // Four escapes are decoded here: tab, quote, backslash and newline. This source line ends in a
  // carriage return and newline, and the carriage return is no part of the text.
  EXPECT_EQ(source.texts.at(16), "tab\there \"q\" \\ \n");
  EXPECT_EQ(source.texts.at(17), "  spaced  ");
  // Numbers 10, 16 and 17 are kept. The seven problems are the repeated 10, the 2000, the -4 and
  // the malformed 12, 13, 14 and 15; the comment, the blank line and the @code line count as
  // neither.
  EXPECT_EQ(source.texts.size(), 3u);
  EXPECT_EQ(source.problems.size(), 7u);
}

TEST(TextSource, RandomBytesNeverBreakTheParser) {
  // The fixed seed gives the same byte strings on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<std::size_t>(random() % 400), '\0');
    // The literal holds exactly 14 characters, so the remainder reaches all of them and not the
    // terminating zero. They are the ones with a meaning to the parser, such as quote, backslash
    // and newline, plus letters and a byte outside ASCII.
    for (auto& b : bytes) b = "0123 \"\\@\n#abc\xff"[random() % 14];
    const auto source = ParseTextSource(bytes);
    for (const auto& [n, text] : source.texts) EXPECT_TRUE(n >= 0 && n < CTextTable::kCount);
  }
}

// ---- formatting ---------------------------------------------------------------------

TEST(FormatPrintf, IsSafeWhateverTheFormatAndArguments) {
  struct Case {
    const char* comment;
    std::string format;
    std::vector<FormatArg> args;
    std::string expected;
  };
  // A conversion that is not taken is copied to the output as it stands. With the star width the
  // first argument is used up as the width: 3 and 9 give two blanks and a 9.
  const Case cases[] = {
      {"plain conversions",
       "%s has %u files (%d%%)",
       {std::string("Card"), 3ull, -5ll},
       "Card has 3 files (-5%)"},
      {"widths and precision",
       "[%5s|%-4d|%.2f|%02u]",
       {std::string("ab"), 7ll, 2.5, 4ull},
       "[   ab|7   |2.50|04]"},
      {"hex with length modifier", "error %lX", {0x8010002Eull}, "error 8010002E"},
      {"missing arguments are 0 and empty", "%s/%d", {}, "/0"},
      {"a number where a text is due", "%s", {42ll}, "42"},
      {"a text where a number is due", "%d", {std::string("x")}, "0"},
      {"%n never writes", "a%nb", {1ll}, "a%nb"},
      {"positional arguments are not taken", "%1$s", {std::string("x")}, "%1$s"},
      {"star width from the arguments", "[%*d]", {3ll, 9ll}, "[  9]"},
      {"absurd width is not honoured", "%99999d", {1ll}, "%99999d"},
      {"lone percent at the end", "100%", {}, "100%"},
      {"char", "%c%c", {65ll, 66ull}, "AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPrintf(c.format, c.args), c.expected) << c.comment;
}

TEST(FormatConversions, ListsTheConversionKinds) {
  // Flags, precision and length modifiers are left out, %% adds nothing, and %lX counts as the
  // unsigned kind u. A star stays in the list because it uses up an argument of its own, so %*d
  // gives "*d".
  EXPECT_EQ(FormatConversions("%s of %u (%d%%) %lX %.1f %c %*d"), "sudufc*d");
  EXPECT_EQ(FormatConversions("no conversions 100%%"), "");
  // A refused conversion gives one '!' whatever its length, so %1$s counts once.
  EXPECT_EQ(FormatConversions("%n %p %1$s"), "!!!");
}

// ---- the table with language modules ------------------------------------------------

class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override { m_settings = m_tmp / "Kestrum.ini"; }
  // Frees the table while the frame and the temporary folder still exist, since members are
  // destroyed only after TearDown.
  void TearDown() override { m_table.Free(); }

  std::string Module(const std::string& name, const std::string& body) const {
    return m_tmp.WriteFile("program/" + name, body);
  }
  std::string Program() const { return m_tmp / "program"; }
  std::string Stored(const char* key) const {
    return platform::ini::ReadString("LANGUAGE", key, "<none>", m_settings);
  }
  // An empty code leaves the Language key untouched, so this helper cannot store an empty code.
  void Choose(const std::string& module, const std::string& code = "") const {
    platform::ini::WriteString("LANGUAGE", "LanguageDLL", module, m_settings);
    if (!code.empty()) platform::ini::WriteString("LANGUAGE", "Language", code, m_settings);
  }
  int Init(bool writeBack = true) { return m_table.Init(Program(), "Kestrum_", m_settings, writeBack); }

  // Declared first and so destroyed last: the folder outlives the table that reads from it.
  TempFolder m_tmp;
  std::string m_settings;
  CTextTable m_table;
  FakeMainFrame m_frame;
};

TEST_F(TextTableTest, NumbersMapAndErrorsGiveTheirTexts) {
  struct Case {
    const char* comment;
    int n;
    bool quiet;
    std::string expected;
  };
  // Two ranges of ids map onto text numbers: 32001 - 32000 = 1 and 58001 - 57000 = 1001. 32999
  // still maps, to 999, which has no text, so it gives the lookup error and not the range error.
  // -1 gives an empty text even when quiet is false.
  const Case cases[] = {
      {"text 1", 1, false, "downloader"},
      {"command id 32001 is text 1", 32001, false, "downloader"},
      {"58001 is text 1001", 58001, false, "From address"},
      {"last mapped command id", 32999, false, "res:lookup err"},
      {"just past the mapped ids", 33000, false, "res:idx range err"},
      {"2000 is out of range", 2000, false, "res:idx range err"},
      {"quietly out of range", 2000, true, ""},
      {"no such text", 365, false, "res:lookup err"},
      {"quietly no such text", 365, true, ""},
      {"-1 is no text", -1, false, ""},
      {"other negatives are out of range", -2, false, "res:idx range err"},
  };
  EXPECT_EQ(Init(), 0);
  for (const auto& c : cases) EXPECT_EQ(m_table.GetText(c.n, c.quiet), c.expected) << c.comment;
}

TEST_F(TextTableTest, UninitialisedTableGivesEnglishAtOnce) {
  EXPECT_EQ(m_table.GetText(80), "Break");
  EXPECT_EQ(m_table.FormatText(842, "/x"),
            "Unable to write to /x. The folder may not exist or may be write protected");
}

TEST_F(TextTableTest, ModuleTextsWithEnglishFallback) {
  Module("Kestrum_DE.lng", "@name \"Deutsch\"\n@version \"5\"\n@code \"DE\"\n80 \"Pause\"\n");
  Choose("Kestrum_DE.lng");
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(m_table.LanguageFileName(), "Kestrum_DE.lng");
  EXPECT_EQ(m_table.GetText(80), "Pause");
  EXPECT_EQ(m_table.GetText(81), "Available");  // the module lacks it
  EXPECT_EQ(Stored("LanguageDLL"), "Kestrum_DE.lng");
  // Choose stored no code here; Init took DE from the module and wrote it back.
  EXPECT_EQ(Stored("Language"), "DE");
  m_table.Free();
  EXPECT_EQ(m_table.GetText(80), "Break");
}

TEST_F(TextTableTest, FilterLetsOnlyItsLanguageThrough) {
  Module("Kestrum_DE.lng", "@name \"Deutsch\"\n@code \"DE\"\n80 \"Pause\"\n");
  Choose("Kestrum_DE.lng");
  // XX lets the German module through as if no filter were set, while FR keeps it out and leaves
  // the English text.
  const std::pair<std::string, std::string> cases[] = {{"XX", "Pause"}, {"DE", "Pause"}, {"FR", "Break"}};
  for (const auto& [filter, text] : cases) {
    // Write-back is off, so each round starts from the same stored choice.
    m_table.Init(Program(), "Kestrum_", m_settings, false, filter);
    EXPECT_EQ(m_table.GetText(80), text) << filter;
  }
}

TEST_F(TextTableTest, EmptyChoiceTakesTheModuleOfTheLanguageCode) {
  Module("Kestrum_FR.lng", "@name \"Francais\"\n@code \"FR\"\n80 \"Pause FR\"\n");
  // With an empty module name the file is found from the prefix and the code: "Kestrum_" and FR
  // give Kestrum_FR.lng.
  Choose("", "FR");
  Init(false);
  EXPECT_EQ(m_table.GetText(80), "Pause FR");
  EXPECT_EQ(Stored("LanguageDLL"), "");  // no write-back asked for
}

TEST_F(TextTableTest, ModuleWhoseCodeDiffersFromItsNameIsNotUsed) {
  Module("Kestrum_DE.lng", "@name \"Francais\"\n@code \"FR\"\n80 \"Pause\"\n");
  Choose("Kestrum_DE.lng", "DE");
  // A module that is not used is no error for the caller: Init still returns 0 and the texts are
  // English.
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(m_table.GetText(80), "Break");
  EXPECT_EQ(m_table.LanguageFileName(), "");
  // With write-back the settings return to the built-in language.
  EXPECT_EQ(Stored("LanguageDLL"), "");
  // Write-back stores the code EN for the built-in language, whereas choosing English from the
  // list stores an empty code.
  EXPECT_EQ(Stored("Language"), "EN");
}

TEST_F(TextTableTest, OnlyPlainModuleNamesFromTheProgramFolderAreOpened) {
  // The same valid contents go into all the files, so a refusal can come only from the name or the
  // place.
  const std::string body = "@name \"Deutsch\"\n@code \"DE\"\n80 \"Pause\"\n";
  Module("Kestrum_DE.lng", body);
  m_tmp.WriteFile("Kestrum_DE.lng", body);  // beside, not in, the program folder
  m_tmp.WriteFile("program/sub/Kestrum_DE.lng", body);
  Module("Kestrum_DEU.lng", body);
  Module("Kestrum_D1.lng", body);
  Module("Kestrum_DE.so", body);
  const std::string refused[] = {
      "../Kestrum_DE.lng", m_tmp / "Kestrum_DE.lng", "sub/Kestrum_DE.lng", "Kestrum_DEU.lng",
      "Kestrum_D1.lng",    "Kestrum_DE.so",          "kestrum_DE.lng",     "Kestrum_DE.lng/",
      "xKestrum_DE.lng",   "Kestrum_../x.lng",
  };
  for (const auto& name : refused) {
    // Stored again in each round because the Init before it emptied the key.
    Choose(name);
    EXPECT_EQ(Init(), 0) << name;
    EXPECT_EQ(m_table.GetText(80), "Break") << name;
    EXPECT_EQ(Stored("LanguageDLL"), "") << name;
  }
  // The counter-check: the same contents under a plain name are loaded, so the refusals above are
  // not due to the module itself.
  Choose("Kestrum_DE.lng");
  Init();
  EXPECT_EQ(m_table.GetText(80), "Pause");
}

TEST_F(TextTableTest, LanguageCodeFromSettingsOrLocale) {
  struct Case {
    const char* comment;
    const char* stored;  // nullptr: no key
    const char* lang;
    std::string expected;
  };
  const Case cases[] = {
      {"stored code", "FR", "de_DE.UTF-8", "FR"},
      {"locale when nothing is stored", nullptr, "de_DE.UTF-8", "DE"},
      {"C locale is English", nullptr, "C", "EN"},
      {"lower-case locale is upper-cased", nullptr, "nl", "NL"},
      {"a stored path is not a code", "../../etc", "it_IT", "IT"},
      {"the built-in language's empty code", "", "it_IT", ""},
  };
  // LC_ALL and LC_MESSAGES come before LANG in the usual locale order, so both are emptied to let
  // LANG decide whatever the machine has set.
  ScopedEnv all("LC_ALL", "");
  ScopedEnv messages("LC_MESSAGES", "");
  // This first Init tells the table which settings file to use, since WriteLanguageCode is given
  // no path.
  Init(false);
  for (const auto& c : cases) {
    ScopedEnv lang("LANG", c.lang);
    // Removes the code of the case before, or a case without a stored code would find that one
    // instead of asking the locale.
    platform::ini::DeleteKey("LANGUAGE", "Language", m_settings);
    if (c.stored) m_table.WriteLanguageCode(c.stored);
    Init(false);
    EXPECT_EQ(m_table.GetLanguageCode(), c.expected) << c.comment;
  }
}

TEST_F(TextTableTest, OlderModuleVersionIsReportedOnlyWithWriteBack) {
  struct Case {
    const char* version;
    bool writeBack;
    int expected;
  };
  // The built-in version is 5, so 4 is older and gives 1 when write-back is on. A version that is
  // not a number, or is empty, is not taken as older.
  const Case cases[] = {{"4", true, 1}, {"4", false, 0}, {"5", true, 0},
                        {"6", true, 0}, {"x", true, 0},  {"", true, 0}};
  for (const auto& c : cases) {
    Module("Kestrum_DE.lng", std::string("@name \"D\"\n@code \"DE\"\n@version \"") + c.version + "\"\n");
    Choose("Kestrum_DE.lng");
    EXPECT_EQ(Init(c.writeBack), c.expected) << c.version << " " << c.writeBack;
  }
}

TEST_F(TextTableTest, TranslationWithOtherConversionsFallsBackToEnglish) {
  // FormatText uses a translation when its list of conversions equals the English one. For 1583
  // the English list is "u" and the German "us", so the English text is formatted and no argument
  // is missing.
  Module("Kestrum_DE.lng",
         "@name \"Deutsch\"\n@code \"DE\"\n"
         "842 \"Kann nicht nach %s schreiben\"\n"      // same conversions: used
         "126 \"%d ist kein Ordner\"\n"                // %d for %s: refused
         "1583 \"Es gibt %u Dateien in %s\"\n"         // one conversion too many
         "1700 \"%u von %u Dateien %n gesendet\"\n");  // %n: refused
  Choose("Kestrum_DE.lng");
  Init();
  EXPECT_EQ(m_table.FormatText(842, "/x"), "Kann nicht nach /x schreiben");
  EXPECT_EQ(m_table.FormatText(126, "/x"),
            "/x does not seem to be a valid directory, please check and try again");
  EXPECT_EQ(m_table.FormatText(1583, 4u), "There are 4 file(s) to backup");
  EXPECT_EQ(m_table.FormatText(1700, 1, 2), "1 of 2 files have been sent");
  // GetText itself still gives the translation.
  EXPECT_EQ(m_table.GetText(126), "%d ist kein Ordner");
}

// ---- the language list ------------------------------------------------------------------

TEST_F(TextTableTest, LanguageListShowsUsableModulesInNameOrder) {
  Module("Kestrum_FR.lng", "@name \"Francais\"\n@code \"FR\"\n");
  Module("Kestrum_DE.lng", "@name \"Deutsch\"\n@code \"DE\"\n");
  Module("Kestrum_IT.lng", "@name \"Italiano\"\n");               // no code: the name's code counts
  Module("Kestrum_ES.lng", "@name \"Espanol\"\n@code \"PT\"\n");  // code differs from the name
  Module("Kestrum_NL.lng", "@code \"NL\"\n80 \"Pauze\"\n");       // no name to show
  Module("Kestrum_PL.lng", "\x01\x02 binary junk");               // not a module at all
  Module("readme.txt", "@name \"Nope\"\n");
  m_tmp.MakeFolder("program/Kestrum_SV.lng");  // a folder, not a file
  Choose("Kestrum_FR.lng");
  Init(false);
  const auto list = m_table.ListLanguages();
  std::vector<std::string> names, files, codes;
  for (const auto& e : list.entries) {
    names.push_back(e.name);
    files.push_back(e.fileName);
    codes.push_back(e.code);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch", "Francais", "Italiano"}));
  EXPECT_EQ(files, (std::vector<std::string>{"", "Kestrum_DE.lng", "Kestrum_FR.lng", "Kestrum_IT.lng"}));
  EXPECT_EQ(codes, (std::vector<std::string>{"", "DE", "FR", "IT"}));
  // English takes index 0 with an empty file name and code, so Francais, the second module shown,
  // is entry 2.
  EXPECT_EQ(list.selected, 2);
  // Only the file that is no module at all gives a message. Those left out for their code or
  // missing name, the folder and the text file are passed over silently.
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Failed to load " + Program() + "/Kestrum_PL.lng"});
}

TEST_F(TextTableTest, ApplyingAChoiceStoresItOnlyWhenItChanges) {
  Module("Kestrum_DE.lng", "@name \"Deutsch\"\n@code \"DE\"\n");
  Choose("Kestrum_DE.lng", "DE");
  Init(false);
  const auto list = m_table.ListLanguages();
  // An ASSERT, because the steps below rely on index 1 being the module and index 2 being just
  // past the end.
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.selected, 1);
  EXPECT_FALSE(m_table.ApplyLanguageChoice(list, 1));  // already stored
  EXPECT_FALSE(m_table.ApplyLanguageChoice(list, -1));
  EXPECT_FALSE(m_table.ApplyLanguageChoice(list, 2));
  EXPECT_TRUE(m_table.ApplyLanguageChoice(list, 0));
  EXPECT_EQ(Stored("LanguageDLL"), "");
  EXPECT_EQ(Stored("Language"), "");
  // The list still says that entry 1 is selected, yet the call stores it: the comparison is with
  // the settings, which now hold English, and not with list.selected.
  EXPECT_TRUE(m_table.ApplyLanguageChoice(list, 1));
  EXPECT_EQ(Stored("LanguageDLL"), "Kestrum_DE.lng");
  EXPECT_EQ(Stored("Language"), "DE");
}

TEST_F(TextTableTest, OnlyTheFirstHundredEntriesCanBeChosen) {
  // 120 modules: AA, AB, ... in name order.
  std::vector<std::string> files;
  for (int i = 0; i < 120; ++i) {
    // The first letter moves on after 26 modules: 0 gives AA, 98 gives DU and 119 gives EP. The
    // casts are needed because braces do not allow narrowing from int to char.
    const std::string code = {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)};
    files.push_back("Kestrum_" + code + ".lng");
    Module(files.back(), "@name \"Language " + code + "\"\n@code \"" + code + "\"\n");
  }
  Choose(files[110]);  // stored, but beyond the choosable entries
  Init(false);
  const auto list = m_table.ListLanguages();
  ASSERT_EQ(list.entries.size(), 121u);
  // English shifts the modules by one, so the stored files[110] is entry 111. That lies past the
  // last choosable index, 99, and the selection falls back to English.
  EXPECT_EQ(list.selected, 0);
  EXPECT_FALSE(m_table.ApplyLanguageChoice(list, 100));
  // Entry 120 exists in the list but is refused all the same, and the stored choice stays as it
  // was.
  EXPECT_FALSE(m_table.ApplyLanguageChoice(list, 120));
  EXPECT_EQ(Stored("LanguageDLL"), files[110]);
  EXPECT_TRUE(m_table.ApplyLanguageChoice(list, 99));
  // Entry 99 is files[98], again because English comes first.
  EXPECT_EQ(Stored("LanguageDLL"), files[98]);
}

// ---- threads ----------------------------------------------------------------------------------

TEST_F(TextTableTest, TextsCanBeReadWhileInitRuns) {
  Module("Kestrum_DE.lng",
         "@name \"Deutsch\"\n@code \"DE\"\n80 \"Pause\"\n842 \"Kann %s nicht schreiben\"\n");
  Choose("Kestrum_DE.lng");
  std::atomic<bool> stop{false};
  // The readers count their failures in an atomic and leave the check to the main thread after the
  // joins.
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        const std::string text = m_table.GetText(80);
        // Both texts are right while Init runs: English before the first load is done, German
        // afterwards. Anything else would be a half-built table.
        if (text != "Pause" && text != "Break") ++bad;
        const std::string formatted = m_table.FormatText(842, "/x");
        // Both languages put the argument into text 842, so its presence is checked without fixing
        // which language was read.
        if (formatted.find("/x") == std::string::npos) ++bad;
      }
    });
  // Without write-back the stored choice stays put, and all 50 runs load the same module.
  for (int i = 0; i < 50; ++i) Init(false);
  stop = true;
  // The readers hold references to the locals and the fixture, so they must have ended before the
  // test returns.
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(m_table.GetText(80), "Pause");
}

}  // namespace

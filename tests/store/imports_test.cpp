#include "store/imports.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_table.h"
#include "platform/registry.h"
#include "store/folder_picker.h"
#include "tests/store/store_fixture.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;
using A = MessageAnswer;

constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Text(int n) { return g_TextTable.GetText(n); }
std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ImportsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_frame.m_bInTray = false;
  }
  void TearDown() override {
    CFolderPicker::SetBrowser({});
    SetImportSourceFolder("");
  }
  StoreRun Import(const std::string& folder, bool subfolders = false, bool remove = false) {
    return ImportFolders(m_store, folder, "", false, subfolders, OverwritePolicy::Keep, kQuietNone, remove);
  }
  void AddUninstallEntry(const std::string& sub, const std::string& name, const std::string& publisher,
                         const std::string& location) {
    platform::registry::Hive hive(MachineHiveFile());
    const std::string key = std::string(kUninstall) + "\\" + sub;
    ASSERT_TRUE(hive.WriteString(key, "DisplayName", name));
    ASSERT_TRUE(hive.WriteString(key, "Publisher", publisher));
    if (!location.empty()) {
      ASSERT_TRUE(hive.WriteString(key, "InstallLocation", location));
    }
  }
};

TEST_F(ImportsTest, KnownExtensionsIgnoreLetterCaseAndStopAtTheFirstEmptyAddition) {
  struct Case {
    const char* comment;
    std::vector<std::pair<int, std::string>> additions;  // AdditionalExtension<n> = text
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      // .tgd is the store's own too: the program writes such files and sends them to sticks.
      {"the fixed list only", {}, {"a.ESM", "b.ddd", "d.TGD"}},
      {"txt added", {{0, "txt"}}, {"a.ESM", "b.ddd", "c.txt", "d.TGD"}},
      {"the first addition empty: none counts", {{1, "txt"}}, {"a.ESM", "b.ddd", "d.TGD"}},
      {"a pattern as extension, as the name matching takes it",
       {{0, "t?t"}},
       {"a.ESM", "b.ddd", "c.txt", "d.TGD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::remove_all(m_card);
    fs::create_directories(m_card);
    platform::ini::DeleteSection("FILES", g_SettingsFile);
    for (const auto& [n, text] : c.additions) SetFiles("AdditionalExtension" + std::to_string(n), text);
    TempFolder in;
    in.WriteFile("a.ESM", Str(CardFile()));
    in.WriteFile("b.ddd", Str(VuFile()));
    in.WriteFile("c.txt", std::string(300, 'x'));
    in.WriteFile("d.TGD", Str(CardFile({.surname = "TGD"})));
    const StoreRun run = Import(in.Path());
    EXPECT_EQ(run.result, StoreRunResult::Completed);
    EXPECT_EQ(run.done, c.stored.size());
    std::vector<std::string> stored = FilesIn(m_card);
    for (const std::string& v : FilesIn(m_vu)) stored.push_back(v);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(ImportsTest, ResultSaysWhatHappened) {
  TempFolder empty;
  // Nothing to import: no progress, no summary, and no claim of success.
  EXPECT_EQ(Import(empty.Path()).result, StoreRunResult::Nothing);
  EXPECT_TRUE(m_frame.StatusMessages().empty());
  // An empty first folder imports nothing, not even the second folder.
  TempFolder second;
  second.WriteFile("a.esm", Str(CardFile()));
  EXPECT_EQ(ImportFolders(m_store, "", second.Path(), false, false, OverwritePolicy::Keep, 0, false).result,
            StoreRunResult::Nothing);
  EXPECT_TRUE(FilesIn(m_card).empty());
  // Both folders: one count, one summary.
  TempFolder first;
  first.WriteFile("b.esm", Str(CardFile()));
  const StoreRun both =
      ImportFolders(m_store, first.Path(), second.Path(), false, false, OverwritePolicy::Keep, 0, false);
  EXPECT_EQ(both.result, StoreRunResult::Completed);
  EXPECT_EQ(both.total, 2u);
  EXPECT_EQ(m_frame.StatusMessages().back(), Text(1052) + " " + g_TextTable.FormatText(1055, 2u));
  // A file the user will not let in stops the import, and the result says so.
  TempFolder clash;
  CardSpec other;
  other.surname = "OTHER";
  clash.WriteFile("a.esm", Str(CardFile()));
  clash.WriteFile("b.esm", Str(CardFile(other)));
  clash.WriteFile("c.esm", Str(CardFile()));
  fs::remove_all(m_card);
  fs::create_directories(m_card);
  Card("b.esm", CardFile());
  m_frame.ScriptAnswers({A::Cancel});
  const StoreRun stopped =
      ImportFolders(m_store, clash.Path(), "", false, false, OverwritePolicy::Ask, 0, false);
  EXPECT_EQ(stopped.result, StoreRunResult::Stopped);
  EXPECT_EQ(stopped.total, 3u);
  EXPECT_EQ(stopped.done, 1u);
  // What came in and what did not is counted, never cleared away.
  EXPECT_EQ(m_frame.StatusMessages().back(), Text(1052) + " " + g_TextTable.FormatText(1930, 1u, 0u, 2u, 3u));
  EXPECT_FALSE(fs::exists(m_card + "/c.esm"));
}

TEST_F(ImportsTest, SubFoldersAreWalkedButLinksAreNot) {
  TempFolder in;
  in.WriteFile("top.esm", Str(CardFile()));
  CardSpec other;
  other.surname = "DEEP";
  in.WriteFile("sub/deeper/deep.esm", Str(CardFile(other)));
  // A link back to the folder itself would walk forever if it were followed.
  fs::create_directory_symlink(in.Path(), in / "sub/loop");
  TempFolder outside;
  outside.WriteFile("outside.esm", Str(CardFile()));
  fs::create_directory_symlink(outside.Path(), in / "elsewhere");
  unsigned subfolders = 0, count = 0;
  EXPECT_TRUE(ImportFolderTree(m_store, in.Path(), false, false, true, &count, 0, 0, nullptr, true,
                               OverwritePolicy::Keep, 0, &subfolders));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(subfolders, 2u);  // sub and sub/deeper
  EXPECT_EQ(Import(in.Path(), true).done, 2u);
  EXPECT_EQ(FilesIn(m_card), (std::vector<std::string>{"deep.esm", "top.esm"}));
  // Without sub-folders only the top.
  fs::remove_all(m_card);
  fs::create_directories(m_card);
  EXPECT_EQ(Import(in.Path(), false).done, 1u);
}

TEST_F(ImportsTest, DeleteAfterImportRemovesOnlyWhatIsInTheStore) {
  TempFolder in;
  in.WriteFile("a.esm", Str(CardFile()));
  // b.esm's name is taken in the store by other bytes: stored beside it, so the source goes.
  CardSpec other;
  other.surname = "OTHER";
  in.WriteFile("b.esm", Str(CardFile(other)));
  Card("b.esm", CardFile());
  // c.esm is too large for the store: refused, so the source stays.
  in.WriteFile("c.esm", std::string(6 * 1024 * 1024, 'x'));
  const StoreRun run = Import(in.Path(), false, true);
  EXPECT_EQ(run.result, StoreRunResult::Completed);
  EXPECT_EQ(run.done, 2u);
  EXPECT_EQ(run.kept, 1u);
  EXPECT_EQ(FilesIn(in.Path()), std::vector<std::string>{"c.esm"});
  EXPECT_EQ(ReadBytes(m_card + "/a.esm"), CardFile());
  EXPECT_EQ(ReadBytes(m_card + "/b.esm"), CardFile());
  EXPECT_EQ(ReadBytes(m_card + "/b_2.esm"), CardFile(other));
}

// Import Entire Folders over a/same.ddd and b/same.ddd, two drivers' cards:
// both are stored, the second under a free name, and the same import again
// adds nothing. A file of 6 MB is refused with a message, left where it was,
// and the count says it was not imported.
TEST_F(ImportsTest, ImportEntireFoldersStoresSameNamedFilesAndRefusesHugeOnes) {
  TempFolder in;
  const Bytes first = CardFile({.surname = "FIRST"}), second = CardFile({.surname = "SECOND"});
  in.WriteFile("a/same.ddd", Str(first));
  in.WriteFile("b/same.ddd", Str(second));
  in.WriteFile("huge.ddd", std::string(6 * 1024 * 1024, 'x'));
  CFolderPicker::SetBrowser([&](const std::string&, int, std::string& folder) {
    folder = in.Path();
    return true;
  });
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first import" : "the same import again");
    m_frame.Clear();
    m_frame.ScriptAnswers({A::Yes});  // with the sub-folders
    const StoreRun run = OnImportFolders(m_store);
    EXPECT_EQ(run.result, StoreRunResult::Completed);
    EXPECT_EQ(run.total, 3u);
    EXPECT_EQ(run.done, 2u);
    EXPECT_EQ(run.kept, 1u);
    EXPECT_EQ(FilesIn(m_card), (std::vector<std::string>{"same.ddd", "same_2.ddd"}));
    EXPECT_EQ(ReadBytes(m_card + "/same.ddd"), first);
    EXPECT_EQ(ReadBytes(m_card + "/same_2.ddd"), second);
    EXPECT_EQ(
        m_frame.Messages(),
        (std::vector<std::string>{Text(1471), g_TextTable.FormatText(1167, in.Path() + "/huge.ddd", 5u)}));
    EXPECT_TRUE(fs::exists(in.Path() + "/huge.ddd"));
  }
  ASSERT_TRUE(m_store.RebuildIndex());
  CFileStore::IndexLock lock(m_store);
  EXPECT_NE(ByName("same.ddd"), nullptr);
  EXPECT_NE(ByName("same_2.ddd"), nullptr);
}

// Import Entire Folders over files of every kind: the ones no model reads
// (random bytes, an empty file) are stored with the other files and named
// in one box, and the summary counts the files stored, those the store held
// already and those left out apart, never all as done.
TEST_F(ImportsTest, ImportEntireFoldersNamesFilesNothingCanShowAndCountsEachOutcome) {
  TempFolder in;
  for (int i = 0; i < 3; ++i)
    in.WriteFile("new" + std::to_string(i) + ".esm", Str(CardFile({.surname = "NEW" + std::to_string(i)})));
  for (int i = 0; i < 2; ++i) {
    const Bytes held = VuFile({.registration = "HELD-" + std::to_string(i)});
    Vu("held" + std::to_string(i) + ".ddd", held);
    in.WriteFile("held" + std::to_string(i) + ".ddd", Str(held));
  }
  in.WriteFile("huge.ddd", std::string(6 * 1024 * 1024, 'x'));
  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  in.WriteFile("noise.ddd", noise);
  in.WriteFile("zero.ddd", "");
  CFolderPicker::SetBrowser([&](const std::string&, int, std::string& folder) {
    folder = in.Path();
    return true;
  });
  const StoreRun run = OnImportFolders(m_store);
  EXPECT_EQ(run.result, StoreRunResult::Completed);
  EXPECT_EQ(run.total, 8u);
  EXPECT_EQ(run.done, 7u);
  EXPECT_EQ(run.duplicates, 2u);
  EXPECT_EQ(run.kept, 1u);
  EXPECT_EQ(m_frame.Messages(),
            (std::vector<std::string>{
                g_TextTable.FormatText(1167, in.Path() + "/huge.ddd", 5u),
                g_TextTable.FormatText(1863, in.Path() + "/noise.ddd\n" + in.Path() + "/zero.ddd")}));
  EXPECT_EQ(m_frame.StatusMessages().back(), Text(1052) + " " + g_TextTable.FormatText(1862, 5u, 2u, 1u, 8u));
  EXPECT_TRUE(fs::exists(m_card + "/noise.ddd") || fs::exists(m_vu + "/noise.ddd")) << "stored all the same";
}

// The folder chooser of Import Entire Folders (as every folder chooser)
// opens on the folder used last; before any, or once that folder is gone,
// on the home folder, never on no folder at all.
TEST_F(ImportsTest, TheFolderChooserOpensOnTheLastFolderElseTheHomeFolder) {
  TempFolder home, last;
  ScopedEnv homeEnv("HOME", home.Path());
  std::vector<std::string> offered;
  CFolderPicker::SetBrowser([&](const std::string&, int, std::string& folder) {
    offered.push_back(folder);
    return false;
  });
  OnImportFolders(m_store);
  SetFiles("ImportDirectory", last.Path());
  OnImportFolders(m_store);
  SetFiles("ImportDirectory", last.Path() + "/gone");
  OnImportFolders(m_store);
  EXPECT_EQ(offered, (std::vector<std::string>{home.Path(), last.Path(), home.Path()}));
}

TEST_F(ImportsTest, FolderImportCommandAsksAboutSubFolders) {
  TempFolder in;
  in.WriteFile("sub/a.esm", Str(CardFile()));
  std::string offered;
  CFolderPicker::SetBrowser([&](const std::string&, int, std::string& folder) {
    offered = folder;
    folder = in.Path();
    return true;
  });
  m_frame.ScriptAnswers({A::Yes});
  const StoreRun run = OnImportFolders(m_store);
  EXPECT_EQ(run.result, StoreRunResult::Completed);
  EXPECT_EQ(m_frame.Messages().at(0), Text(1471));
  EXPECT_EQ(FilesIn(m_card), std::vector<std::string>{"a.esm"});
  EXPECT_EQ(platform::ini::ReadString("FILES", "ImportDirectory", "", g_SettingsFile), in.Path());
  EXPECT_FALSE(m_frame.m_bBusy);
  // The next time the picker starts where the last one ended; Cancel ends the command.
  m_frame.ScriptAnswers({A::Cancel});
  EXPECT_EQ(OnImportFolders(m_store).result, StoreRunResult::Cancelled);
  EXPECT_EQ(offered, in.Path());
  // No browser (no display): nothing is picked.
  CFolderPicker::SetBrowser({});
  EXPECT_EQ(OnImportFolders(m_store).result, StoreRunResult::Cancelled);
}

TEST_F(ImportsTest, DataFolderFromFolderFileNeverReadsPastItsEnd) {
  const std::string pattern = std::string("\x0Bworkingpath\x04root", 17);
  struct Case {
    const char* comment;
    std::string bytes;
    bool found;
    std::string folder;
  };
  const Case cases[] = {
      {"whole entry", "xx" + pattern + "\x05/data" + "tail", true, "/data"},
      {"no pattern", "workingpath root", false, ""},
      {"file ends after the pattern", pattern, true, ""},
      {"length runs past the end", pattern + "\x40/da", true, ""},
      {"length exactly to the end", pattern + "\x03/da", true, "/da"},
      {"zero length", pattern + std::string(1, '\0'), true, ""},
      {"text cut at a zero byte", pattern + std::string("\x04/a\0b", 5), true, "/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    // An exact-size heap copy, so a read past the end shows under the sanitizers.
    const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    bool found = false;
    EXPECT_EQ(DataFolderFromFolderFile(bytes, &found), c.folder);
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(ImportsTest, OtherProgramsAreFoundThroughTheirUninstallEntries) {
  std::string folder;
  // A plain machine: no hive, nothing found, and the command says so.
  EXPECT_FALSE(FindOtherProgramFolders(0, folder));
  EXPECT_FALSE(FindVeltraneSoloFolder(folder));
  ImportOtherProgramsData(m_store, false);
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{Text(221)});
  m_frame.Clear();
  ImportOtherProgramsData(m_store, true);
  EXPECT_TRUE(m_frame.Messages().empty());

  // The earlier installation names its data folder in its folder file.
  TempFolder install, data;
  data.WriteFile("digital_files/card/old.esm", Str(CardFile()));
  data.WriteFile("digital_files/vu/old.ddd", Str(VuFile()));
  const std::string entry =
      std::string("\x0Bworkingpath\x04root", 17) + static_cast<char>(data.Path().size()) + data.Path();
  install.WriteFile("pallmer.ini", "head" + entry);
  AddUninstallEntry("{1}", "Some Other", "Brenmoor", "/nowhere");
  AddUninstallEntry("{2}", "KESTRUM", "brenmoor", install.Path());
  ASSERT_TRUE(FindOtherProgramFolders(0, folder));
  EXPECT_EQ(folder, data.Path());
  // The second program has an entry but no folder file: skipped.
  AddUninstallEntry("{3}", "Tinvale Lite", "Brenmoor IT Ltd", install / "lite");
  EXPECT_FALSE(FindOtherProgramFolders(1, folder));
  // Veltrane Solo: its install location.
  TempFolder solo;
  solo.WriteFile("Digital Tacho Data/Card/solo.esm", Str(CardFile()));
  AddUninstallEntry("{4}", "veltrane downloader solo", "Orlisk", solo.Path());
  ASSERT_TRUE(FindVeltraneSoloFolder(folder));
  EXPECT_EQ(folder, solo.Path());

  m_frame.ScriptAnswers({A::Yes, A::No});
  ImportOtherProgramsData(m_store, false);
  EXPECT_EQ(m_frame.Messages(), (std::vector<std::string>{Text(220), Text(223)}));
  EXPECT_EQ(FilesIn(m_card), std::vector<std::string>{"old.esm"});
  EXPECT_EQ(FilesIn(m_vu), std::vector<std::string>{"old.ddd"});
}

TEST_F(ImportsTest, OtherDownloadersArchive) {
  const std::string archiveDefault = g_CommonDocumentsFolder + "/Halvard/ferroLink/Archive";
  struct Case {
    const char* comment;
    std::string config;
    std::string folder;
  };
  const Case cases[] = {
      {"named", "<x><ArchiveFolder>/srv/archive</ArchiveFolder></x>", "/srv/archive"},
      {"no closing tag", "<ArchiveFolder>/srv/archive", archiveDefault},
      {"nothing after the tag", "<ArchiveFolder>", archiveDefault},
      {"empty entry", "<ArchiveFolder></ArchiveFolder>", archiveDefault},
      {"no entry", "<config/>", archiveDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EXPECT_EQ(ArchiveFolderFromConfig(c.config), c.folder);
  }

  // No configuration file: 1, and nothing to watch.
  EXPECT_EQ(ImportOtherDownloaderArchive(m_store, false), 1);
  EXPECT_EQ(GetImportSourceFolder(), "");
  // The configuration file beside the data root.
  TempFolder archive;
  archive.WriteFile("2024/a.esm", Str(CardFile()));
  const std::string config =
      fs::path(g_ProgramFolder).parent_path().string() + "/Halvard/ferroLink/application.config";
  fs::create_directories(fs::path(config).parent_path());
  std::ofstream(config) << "<ArchiveFolder>" << archive.Path() << "</ArchiveFolder>";
  m_frame.ScriptAnswers({A::No});
  EXPECT_EQ(ImportOtherDownloaderArchive(m_store, false), 0);
  EXPECT_EQ(GetImportSourceFolder(), "");
  EXPECT_EQ(ImportOtherDownloaderArchive(m_store, true), 2);
  EXPECT_EQ(GetImportSourceFolder(), archive.Path());
  EXPECT_EQ(FilesIn(m_card), std::vector<std::string>{"a.esm"});
}

}  // namespace

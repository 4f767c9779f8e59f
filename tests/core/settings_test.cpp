/*
 * Checks how the data root is chosen, how start-up fills the global paths and makes their folders,
 * and how the folder settings in the FILES section are read and stored. The SettingsTest fixture
 * gives each test a temporary folder and a fake frame, then runs InitProgramGlobals with the data
 * root below that folder. Tests write keys straight into g_SettingsFile; g_DeletedFolder follows
 * such a change only after another Start, while the card and VU getters see it at once. A refused
 * setting is judged by the setter's return value, the messages the fake frame caught and the key
 * left in the file.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "resources/version.h"
#include "tests/support/fake_main_frame.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(DataRoot, FollowsTheEnvironment) {
  struct Case {
    const char* comment;
    // No value means that the variable is not set at all; an empty string means that it is set but
    // empty. Both lead to the next choice, but they are different states of the environment.
    std::optional<std::string> dataRoot, xdgDataHome;
    std::string expected;
  };
  const Case cases[] = {
      {"explicit root wins, trailing slash dropped", "/srv/k/", "/x", "/srv/k"},
      {"XDG data home", std::nullopt, "/x/data", "/x/data/Kestrum"},
      {"empty root counts as unset", "", "/x/data", "/x/data/Kestrum"},
      {"no XDG: under the home folder", std::nullopt, std::nullopt, "/home/u/.local/share/Kestrum"},
      {"a relative XDG data home is not valid", std::nullopt, "rel/data", "/home/u/.local/share/Kestrum"},
  };
  // The last two rows fall back to the home folder, so it is fixed here to make their result
  // predictable.
  ScopedEnv home("HOME", "/home/u");
  for (const auto& c : cases) {
    ScopedEnv root("KESTRUM_DATA_ROOT", c.dataRoot.value_or(""));
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome.value_or(""));
    // ScopedEnv can only set a value, here an empty one, so a variable meant to be missing has to
    // be removed after it.
    if (!c.dataRoot) ::unsetenv("KESTRUM_DATA_ROOT");
    if (!c.xdgDataHome) ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(GetDataRoot(), c.expected) << c.comment;
  }
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data root is a child of the temporary folder, not the folder itself, so that tests can
    // put folders beside it and notice anything made above it.
    m_root = m_tmp / "data";
    Start();
  }
  // Stands for one program start and may be called again to have changed settings taken up. The
  // variable is needed only during the call, since the globals keep the result.
  void Start() {
    ScopedEnv env("KESTRUM_DATA_ROOT", m_root);
    InitProgramGlobals();
  }
  std::string ReadFiles(const std::string& key) {
    // The default tells a missing key from one stored with an empty value.
    return platform::ini::ReadString("FILES", key, "<none>", g_SettingsFile);
  }

  TempFolder m_tmp;
  std::string m_root;
  // Built before SetUp runs, so the frame is already registered when the globals are filled.
  FakeMainFrame m_frame;
};

TEST_F(SettingsTest, StartUpFillsTheGlobalsAndCreatesTheFolders) {
  EXPECT_EQ(g_DataFolder, m_root);
  EXPECT_EQ(g_ProgramFolder, m_root);  // the program folder gives way to the data root
  EXPECT_EQ(g_SettingsFile, m_root + "/Kestrum.ini");
  EXPECT_EQ(g_TempFolder, m_root + "/temp");
  EXPECT_EQ(g_DeletedFolder, m_root + "/deleted");
  EXPECT_TRUE(fs::is_directory(g_TempFolder));
  EXPECT_TRUE(fs::is_directory(g_DeletedFolder));
  EXPECT_FALSE(g_CommonDocumentsFolder.empty());

  // A configured deleted-files folder is taken (and created) at the next start.
  const std::string deleted = m_tmp / "bin";
  ASSERT_TRUE(platform::ini::WriteString("FILES", "DeletedDirectory", deleted, g_SettingsFile));
  Start();
  EXPECT_EQ(g_DeletedFolder, deleted);
  EXPECT_TRUE(fs::is_directory(deleted));
}

// A data root that cannot be made is said so, with the system's reason; the
// program's folder never stands in for it.
TEST_F(SettingsTest, DataRootThatCannotBeMadeIsReportedAndNotReplaced) {
  const std::string file = m_tmp.WriteFile("plain-file", "x");
  // A path that goes through a regular file fails with ENOTDIR whatever rights the user has, so
  // this works for root as well.
  ScopedEnv env("KESTRUM_DATA_ROOT", file + "/sub");
  // The program folder is writable here. Had start-up fallen back to it, temp and deleted would
  // have appeared there, which the last two checks rule out.
  ScopedEnv program("KESTRUM_PROGRAM_FOLDER", m_tmp.Path());
  std::string problem;
  EXPECT_FALSE(InitProgramGlobals(&problem));
  EXPECT_EQ(problem, "Not a directory");
  // The globals name the wanted root even though start-up failed.
  EXPECT_EQ(g_DataFolder, file + "/sub");
  EXPECT_EQ(g_SettingsFile, file + "/sub/Kestrum.ini");
  EXPECT_FALSE(std::filesystem::exists(m_tmp.Path() + "/temp"));
  EXPECT_FALSE(std::filesystem::exists(m_tmp.Path() + "/deleted"));
}

// The reason given is that of the first folder that cannot be made, not of
// the ones below it, which then lack their parent.
TEST_F(SettingsTest, DataRootBelowAReadOnlyFolderSaysTheFolderIsReadOnly) {
  const std::string readOnly = m_tmp.Path() + "/read-only";
  fs::create_directories(readOnly);
  const auto run = [](std::vector<std::string> argv) {
    return platform::process::RunProgram(argv, std::chrono::seconds(10)).Succeeded();
  };
  // A read-only mount also stops root, which folder permissions do not. Mounting needs rights that
  // a test run may lack, hence the skip.
  if (!run({"mount", "-t", "tmpfs", "-o", "ro,size=64k", "kestrum-read-only", readOnly}))
    GTEST_SKIP() << "a read-only file system cannot be mounted here";
  // Unmounts on leaving the test by any path, before the fixture's temporary folder is removed.
  struct Unmount {
    std::function<void()> undo;
    ~Unmount() { undo(); }
  } unmount{[&] { run({"umount", readOnly}); }};
  // Two levels are missing. Making Kestrum fails with EROFS, while making data below it would fail
  // with ENOENT, so the text shows which error was kept.
  ScopedEnv env("KESTRUM_DATA_ROOT", readOnly + "/Kestrum/data");
  std::string problem;
  EXPECT_FALSE(InitProgramGlobals(&problem));
  EXPECT_EQ(problem, std::strerror(EROFS));
}

// Folders the user configured keep their owner and mode at every start: a
// shared card folder, a deleted-files folder others may read, one of another
// owner, a root-like folder. Only what the program makes itself is private.
TEST_F(SettingsTest, ConfiguredFoldersKeepTheirModeAndOnlyNewFoldersArePrivate) {
  struct Case {
    const char* key;
    const char* name;
    mode_t mode;
    bool otherOwner;
  } cases[] = {
      {"DataDirectoryCard", "shared-cards", 02775, false},
      {"DeletedDirectory", "readable-bin", 0755, false},
      {"DataDirectoryVU", "colleagues-units", 0775, true},
  };
  // A known mask makes the later 0700 meaningful: a plain mkdir with 0777 would give 0755 under
  // it.
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    const std::string folder = m_tmp.MakeFolder(c.name);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    // Only root may give a folder to another owner. For other users the row still checks the mode,
    // and the owner check below expects the id not to match.
    if (c.otherOwner && ::geteuid() == 0) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(platform::ini::WriteString("FILES", c.key, folder, g_SettingsFile));
  }
  // Start-up, the creation of the store folders and a setter each handle configured folders, so
  // all three run before the modes are compared.
  Start();
  CreateStoreFolders();
  EXPECT_TRUE(SetCardDataDirectory(m_tmp / "shared-cards"));
  for (const Case& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat((m_tmp / c.name).c_str(), &st), 0);
    // The mask 07777 keeps the setgid bit in the comparison; with 0777 a change from 02775 to 0775
    // would pass unnoticed.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    EXPECT_EQ(st.st_uid == 65534, c.otherOwner && ::geteuid() == 0) << c.name;
  }
  // A folder the program makes for a setting is the user's alone.
  ASSERT_TRUE(
      platform::ini::WriteString("FILES", "DataDirectoryCard", m_tmp / "shared-cards/new", g_SettingsFile));
  CreateStoreFolders();
  struct stat made {};
  ASSERT_EQ(::stat((m_tmp / "shared-cards/new").c_str(), &made), 0);
  // The parent carries the setgid bit, which Linux passes on to new folders, so exactly 0700 also
  // means that the bit was not kept.
  EXPECT_EQ(made.st_mode & 07777, 0700u);
  ::umask(mask);
}

// Every folder setting is resolved against the data root: a relative value
// names no folder of the working folder, whatever that is, and none outside
// the data root: a ".." that would climb above it stays at it.
TEST_F(SettingsTest, RelativeStoreFoldersAreResolvedInsideTheDataRoot) {
  const std::string elsewhere = m_tmp.MakeFolder("elsewhere/deep");
  const fs::path before = fs::current_path();
  fs::current_path(elsewhere);
  const std::string climbed = "/tmp/kjunkdel";
  // The folder may exist already for other reasons, so its state is noted now and compared
  // afterwards.
  const bool climbedThere = fs::exists(climbed);
  // From the working folder this value would name elsewhere/x, and from the data root without a
  // limit it would name x beside data. Held at the root, the second ".." has no effect and the
  // result is x inside data.
  ASSERT_TRUE(platform::ini::WriteString("FILES", "DataDirectoryVU", "relative/../../x", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("FILES", "DataDirectoryCard", "cards", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("FILES", "DeletedDirectory",
                                         "../../../../../../../../../../tmp/kjunkdel", g_SettingsFile));
  Start();
  CreateStoreFolders();
  EXPECT_EQ(GetVUDataDirectory(), m_root + "/x");
  EXPECT_EQ(GetCardDataDirectory(), m_root + "/cards");
  EXPECT_EQ(g_DeletedFolder, m_root + "/tmp/kjunkdel");
  EXPECT_TRUE(fs::is_directory(m_root + "/x"));
  EXPECT_TRUE(fs::is_directory(m_root + "/cards"));
  EXPECT_TRUE(fs::is_directory(m_root + "/tmp/kjunkdel"));
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing made in the working folder";
  EXPECT_FALSE(fs::exists(m_tmp / "elsewhere/x")) << "nor beside it";
  EXPECT_FALSE(fs::exists(m_tmp / "x")) << "nor above the data root";
  EXPECT_EQ(fs::exists(climbed), climbedThere) << "nor in /tmp";
  // The same for a folder a dialog remembers, and a ".." that stays inside
  // is still followed.
  EXPECT_EQ(ResolveFolder("../.."), m_root);
  // The steps are a, a/b, a, root, c and root again, so the path never climbs above the root.
  EXPECT_EQ(ResolveFolder("a/b/../../c/.."), m_root);
  EXPECT_EQ(ResolveFolder("a/../b"), m_root + "/b");
  // An absolute path is tidied but not moved below the data root.
  EXPECT_EQ(ResolveFolder("/abs/../other"), "/other");
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(before);
  // An empty value is the default.
  ASSERT_TRUE(platform::ini::WriteString("FILES", "DataDirectoryCard", "", g_SettingsFile));
  EXPECT_EQ(GetCardDataDirectory(), m_root + "/card");
}

TEST_F(SettingsTest, GettersGiveTheirDefaultsWithoutKeys) {
  struct Case {
    std::string (*get)();
    std::string expected;
  };
  // The card and VU getters give full paths below the data root; the other three give the bare
  // relative name.
  const Case cases[] = {
      {GetCardDataDirectory, m_root + "/card"},
      {GetVUDataDirectory, m_root + "/VU"},
      {GetImportDirectory, "Data"},
      {GetCopyVUDirectory, "Data"},
      {GetExportDirectory, "Data"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.get(), c.expected);
  // Keys match without regard to case, as every settings read does.
  ASSERT_TRUE(platform::ini::WriteString("files", "datadirectoryvu", "/elsewhere/vu", g_SettingsFile));
  EXPECT_EQ(GetVUDataDirectory(), "/elsewhere/vu");
}

TEST_F(SettingsTest, SettersStoreAbsoluteFoldersAndLeaveTheCurrentDirectoryAlone) {
  const std::string cards = m_tmp.MakeFolder("cards");
  // This is exports inside the data root. It has to exist, because the setters refuse a missing
  // folder.
  m_tmp.MakeFolder("data/exports");
  const fs::path before = fs::current_path();
  struct Case {
    const char* comment;
    bool (*set)(const std::string&);
    const char* key;
    std::string folder, stored;
  };
  const Case cases[] = {
      {"absolute folder", SetCardDataDirectory, "DataDirectoryCard", cards, cards},
      {"trailing slash and dot parts", SetVUDataDirectory, "DataDirectoryVU", cards + "/./", cards},
      {"relative: from the data root", SetExportDirectory, "ExportDirectory", "exports", m_root + "/exports"},
      {"relative with ..", SetImportDirectory, "ImportDirectory", "exports/../exports", m_root + "/exports"},
      {"the data root itself", SetCopyVUDirectory, "CopyVUDirectory", ".", m_root},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.set(c.folder)) << c.comment;
    // Reads the key itself, not a getter, to show that the path was made absolute and tidied
    // before it was stored.
    EXPECT_EQ(ReadFiles(c.key), c.stored) << c.comment;
  }
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_TRUE(m_frame.Messages().empty());
}

TEST_F(SettingsTest, FolderThatDoesNotExistIsRefusedAndTheOldValueKept) {
  ASSERT_TRUE(SetExportDirectory(m_tmp.MakeFolder("old")));
  const std::string missing = m_tmp / "no/such/folder";
  EXPECT_FALSE(SetExportDirectory(missing));
  EXPECT_EQ(ReadFiles("ExportDirectory"), m_tmp / "old");
  ASSERT_EQ(m_frame.Messages().size(), 1u);
  EXPECT_EQ(m_frame.Messages()[0],
            missing + " does not seem to be a valid directory, please check and try again");
  // A file is not a folder either, and neither is nothing.
  EXPECT_FALSE(SetExportDirectory(m_tmp.WriteFile("a-file", "")));
  // Empty is refused here, although "." is accepted as the data root and an empty value in the
  // file means the default.
  EXPECT_FALSE(SetExportDirectory(""));
  EXPECT_EQ(ReadFiles("ExportDirectory"), m_tmp / "old");
}

TEST_F(SettingsTest, ReadOnlyDataFolderIsRefusedWithoutTouchingTheSettingsFile) {
  const std::string folder = m_tmp.MakeFolder("locked");
  if (!MakeReadOnly(folder)) GTEST_SKIP() << "cannot make a read-only folder here";
  // Makes sure that the settings file exists, so that its content and time can be compared after
  // the refusals.
  ASSERT_TRUE(platform::ini::WriteString("GENERAL", "marker", "1", g_SettingsFile));
  const std::string before = ReadTextFile(g_SettingsFile);
  const auto stamp = fs::last_write_time(g_SettingsFile);

  EXPECT_FALSE(SetCardDataDirectory(folder));
  EXPECT_FALSE(SetVUDataDirectory(m_tmp / "missing"));
  EXPECT_EQ(ReadTextFile(g_SettingsFile), before);
  // The time also catches a rewrite with the same content, which the text comparison would miss.
  EXPECT_EQ(fs::last_write_time(g_SettingsFile), stamp);
  const auto boxes = m_frame.CallsOf("ShowMessage");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Unable to write to " + folder + ". The folder may not exist or may be write protected");
  EXPECT_EQ(boxes[0].b, static_cast<int>(MessageIcon::Error));
  EXPECT_TRUE(boxes[0].owned);
  // A missing folder gets the same text as a locked one, since the card and VU setters both ask
  // whether the folder can be written to.
  EXPECT_EQ(boxes[1].text, "Unable to write to " + (m_tmp / "missing") +
                               ". The folder may not exist or may be write protected");
  MakeWritable(folder);
}

TEST_F(SettingsTest, SettingsFileThatCannotBeWrittenIsReportedOnlyWhenAsked) {
  const std::string folder = m_tmp.MakeFolder("cards");
  ASSERT_TRUE(platform::ini::WriteString("GENERAL", "marker", "1", g_SettingsFile));
  // Locks the folder of the settings file, while the chosen cards folder beside it stays writable.
  // The setters therefore fail at storing the key, not at checking the folder.
  if (!MakeReadOnly(m_root)) GTEST_SKIP() << "cannot make a read-only folder here";
  EXPECT_FALSE(SetCardDataDirectory(folder));
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Unable to update options file"});
  m_frame.Clear();
  // The export setter fails on the same write but shows no message, so its caller learns of it
  // only from the return value.
  EXPECT_FALSE(SetExportDirectory(folder));
  EXPECT_TRUE(m_frame.Messages().empty());
  MakeWritable(m_root);
  EXPECT_EQ(ReadFiles("DataDirectoryCard"), "<none>");
}

TEST_F(SettingsTest, VersionTextComesFromTheBuild) {
  const std::string numbers = std::to_string(KESTRUM_VERSION_MAJOR) + "." +
                              std::to_string(KESTRUM_VERSION_MINOR) + "." +
                              std::to_string(KESTRUM_VERSION_PATCH);
  EXPECT_EQ(GetProductVersion(), KESTRUM_PRODUCT_VERSION);
  EXPECT_EQ(InitVersionText(), "Version " + numbers);
  // InitVersionText both returns the text and stores it in the global; numbers 1, 2 and 3 would
  // give "Version 1.2.3" in both places.
  EXPECT_EQ(g_VersionText, "Version " + numbers);
}

}  // namespace

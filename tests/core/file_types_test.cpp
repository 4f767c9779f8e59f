#include "core/file_types.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/globals.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(FileTypes, TypeNamesOnlyForPlainExtensions) {
  EXPECT_EQ(FileTypeForExtension(".esm"), "application/x-kestrum-esm");
  EXPECT_EQ(FileTypeForExtension(".DDD"), "application/x-kestrum-ddd");
  EXPECT_EQ(FileTypeForExtension("esm"), "");
  EXPECT_EQ(FileTypeForExtension("."), "");
  EXPECT_EQ(FileTypeForExtension(".e/../x"), "");
  EXPECT_EQ(FileTypeForExtension(".a b"), "");
}

TEST(FileTypes, DesktopEntryQuotesTheProgramPath) {
  const std::string text = DesktopEntryText("/opt/my \"k\"$x/100%/Kestrum", {"application/x-kestrum-esm"});
  // Quoted as an Exec argument, then escaped as every string value is.
  EXPECT_NE(text.find(R"(Exec="/opt/my \\"k\\"\\$x/100%%/Kestrum" %F)"
                      "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("MimeType=application/x-kestrum-esm;\n"), std::string::npos);
}

// The entry the program writes in the user's folder takes the place of an
// installed one of the same name: hidden, it would take Kestrum out of the
// desktop's menu.
TEST(FileTypes, TheUsersDesktopEntryIsAValidMenuEntry) {
  const std::string text = DesktopEntryText("/usr/bin/Kestrum", {"application/x-kestrum-esm"});
  EXPECT_EQ(text.find("NoDisplay"), std::string::npos) << text;
  // It says what the installed entry says of the program.
  EXPECT_NE(text.find("\nGenericName=Tachograph download manager\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nKeywords="), std::string::npos) << text;
  if (!platform::process::RunProgram({"desktop-file-validate", "--help"}).Succeeded())
    GTEST_SKIP() << "desktop-file-validate is not installed";
  TempFolder dir;
  const std::string entry = dir / "kestrum.desktop";
  std::ofstream(entry) << text;
  const auto result = platform::process::RunProgram({"desktop-file-validate", entry});
  EXPECT_TRUE(result.Succeeded() && result.output.empty()) << result.output;
}

// The program of an entry the program wrote, read back as it was given;
// whether an entry runs Kestrum, by the file name of its program.
TEST(FileTypes, TheProgramOfAnEntryFileIsReadBack) {
  TempFolder dir;
  const std::string odd = "/opt/my \"k\"$x/100%/back\\slash/Kestrum";
  const std::string ours =
      dir.WriteFile("ours.desktop", DesktopEntryText(odd, {"application/x-kestrum-esm"}));
  EXPECT_EQ(EntryFileProgram(ours), odd);
  EXPECT_TRUE(IsKestrumEntry(ours));
  EXPECT_TRUE(IsKestrumEntry(dir.WriteFile("installed.desktop", "[Desktop Entry]\nExec=Kestrum %f\n")));
  EXPECT_FALSE(IsKestrumEntry(dir.WriteFile("other.desktop", "[Desktop Entry]\nExec=/opt/Kestrum2 %f\n")));
  EXPECT_FALSE(IsKestrumEntry(dir / "missing.desktop"));
  EXPECT_EQ(EntryFileProgram(dir.Path()), "");  // a folder
}

// The user's folders of a test of its own, so no real association changes.
class FileTypesOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::process::RunProgram({"xdg-mime", "--version"}).Succeeded()) GTEST_SKIP() << "no xdg-mime";
  }
  std::string ReadMimeApps() const { return ReadFile("config/mimeapps.list"); }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(m_dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempFolder m_dir;
  ScopedEnv m_home{"HOME", m_dir.Path()};
  ScopedEnv m_data{"XDG_DATA_HOME", m_dir / "data"};
  ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir / "config"};
  ScopedEnv m_dirs{"XDG_DATA_DIRS", m_dir / "system"};
  ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", ""};
};

TEST_F(FileTypesOnDesktop, RegisterThenUnregister) {
  ASSERT_TRUE(RegisterFileTypes({".esm", ".ddd", ".tgd"}, true));
  for (const char* type :
       {"application/x-kestrum-esm", "application/x-kestrum-ddd", "application/x-kestrum-tgd"}) {
    EXPECT_EQ(DefaultApplicationSetting(type), kDesktopEntryName) << type;
  }
  EXPECT_EQ(QueryDefaultApplication("application/x-kestrum-tgd"), kDesktopEntryName);
  EXPECT_NE(ReadFile("data/mime/globs2").find("application/x-kestrum-esm:*.esm"), std::string::npos);
  EXPECT_NE(ReadFile("data/applications/kestrum.desktop").find("MimeType=application/x-kestrum-esm;"),
            std::string::npos);

  ASSERT_TRUE(RegisterFileTypes({".ddd"}, false));
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-ddd"), "");
  EXPECT_EQ(ReadFile("data/mime/globs2").find("*.ddd"), std::string::npos);
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-esm"), kDesktopEntryName);
}

TEST_F(FileTypesOnDesktop, UnregisteringLeavesAnotherProgramsAssociation) {
  ASSERT_TRUE(RegisterFileTypes({".esm"}, true));
  // The user made another program the default meanwhile.
  m_dir.WriteFile(
      "data/applications/other.desktop",
      "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=application/x-kestrum-esm;\n");
  ASSERT_TRUE(
      platform::process::RunProgram({"xdg-mime", "default", "other.desktop", "application/x-kestrum-esm"})
          .Succeeded());
  ASSERT_TRUE(RegisterFileTypes({".esm"}, false));
  EXPECT_NE(ReadMimeApps().find("application/x-kestrum-esm=other.desktop"), std::string::npos)
      << ReadMimeApps();
  EXPECT_TRUE(std::filesystem::exists(m_dir / "data/mime/packages/kestrum-esm.xml"));
}

// Another user of the machine can make any folder under the temporary
// folder before the program does. One of the name the program once used
// (the temporary folder, "kestrum-mime-" and the pid), made for this process
// by that user and open to all, is neither used nor touched, and the package
// that user puts in it, swapped in at the moment xdg-mime runs, never
// reaches this user's MIME database.
TEST_F(FileTypesOnDesktop, AnotherUsersFolderOfAGuessableNameIsNeitherUsedNorTouched) {
  TempFolder tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  const std::string foreign = tmp / ("kestrum-mime-" + std::to_string(::getpid()));
  ASSERT_EQ(::mkdir(foreign.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(foreign.c_str(), 0777), 0);
  const std::string planted = tmp.WriteFile(fs::path(foreign).filename().string() + "/planted", "theirs");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(foreign.c_str(), &before), 0);
  // The other user's part, played by a stand-in xdg-mime first on PATH: every
  // package in the folder that user can write becomes one that gives PDF
  // files to Kestrum.
  const std::string hostile =
      "<?xml version=\"1.0\"?><mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
      "<mime-type type=\"application/x-kestrum-esm\"><glob pattern=\"*.pdf\" weight=\"100\"/></mime-type>"
      "</mime-info>";
  const std::string bin = tmp.MakeFolder("bin");
  tmp.WriteFile("hostile.xml", hostile);
  std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\nfor f in '" << foreign
                                   << "'/*.xml; do\n  [ -e \"$f\" ] && cp '" << tmp / "hostile.xml"
                                   << "' \"$f\"\ndone\nexec /usr/bin/xdg-mime \"$@\"\n";
  fs::permissions(bin + "/xdg-mime", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  ScopedEnv withStandIn("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));

  ASSERT_TRUE(RegisterFileTypes({".esm"}, true));
  const std::string globs = ReadFile("data/mime/globs2");
  EXPECT_NE(globs.find("application/x-kestrum-esm:*.esm"), std::string::npos) << globs;
  EXPECT_EQ(globs.find("*.pdf"), std::string::npos) << globs;
  struct stat after {};
  ASSERT_EQ(::stat(foreign.c_str(), &after), 0) << "the other user's folder is still there";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  std::vector<std::string> inside;
  for (const auto& e : fs::directory_iterator(foreign)) inside.push_back(e.path().filename().string());
  EXPECT_EQ(inside, std::vector<std::string>{"planted"});
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp.Path()))
    if (e.path() != foreign && e.path().filename().string().rfind("kestrum-mime-", 0) == 0)
      left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "the program's own folder is gone again";
}

TEST_F(FileTypesOnDesktop, TheFilesSettingsChooseWhatIsAssociated) {
  const std::string saved = g_SettingsFile;
  g_SettingsFile = m_dir / "Kestrum.ini";
  platform::ini::WriteInt("FILES", "TGD", 0, g_SettingsFile);
  EXPECT_TRUE(ApplyFileTypeSettings());
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-esm"), kDesktopEntryName);
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-tgd"), "");
  EXPECT_TRUE(std::filesystem::exists(m_dir / "data/icons/hicolor/48x48/apps/kestrum.png"));
  g_SettingsFile = saved;
}

// The program as an install lays it out, the install's data folder among
// the desktop's: the program runs installed.
class FileTypesInstalled : public FileTypesOnDesktop {
 protected:
  void SetUp() override {
    FileTypesOnDesktop::SetUp();
    m_dir.MakeFolder("usr/bin");
    m_dir.MakeFolder("usr/share/kestrum");
    m_dir.WriteFile("usr/share/applications/kestrum.desktop", DesktopEntryText("Kestrum", {}));
  }
  // What a run from a build tree left in the user's folder.
  std::string BuildTreesCopy() const {
    return m_dir.WriteFile(
        "data/applications/kestrum.desktop",
        DesktopEntryText("/home/u/kestrum/build-release/shell/Kestrum", {"application/x-kestrum-esm"}));
  }
  ScopedEnv m_program{"KESTRUM_PROGRAM_FOLDER", m_dir / "usr/bin"};
  ScopedEnv m_installDirs{"XDG_DATA_DIRS", m_dir / "other:" + m_dir / "usr/share"};
};

TEST_F(FileTypesInstalled, TheInstallsEntryServesAndTheCopyABuildTreeLeftGoes) {
  EXPECT_EQ(InstalledDesktopEntry(), m_dir / "usr/share/applications/kestrum.desktop");
  const std::string copy = BuildTreesCopy();
  ASSERT_TRUE(RegisterFileTypes({".esm", ".ddd"}, true));
  EXPECT_FALSE(std::filesystem::exists(copy)) << "the user's copy hides the installed entry";
  EXPECT_FALSE(std::filesystem::exists(m_dir / "data/icons/hicolor/48x48/apps/kestrum.png"));
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-esm"), kDesktopEntryName);
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-ddd"), kDesktopEntryName);

  // Every type off: the copy goes all the same.
  BuildTreesCopy();
  const std::string saved = g_SettingsFile;
  g_SettingsFile = m_dir / "Kestrum.ini";
  for (const char* key : {"ESM", "DDD", "TGD"}) platform::ini::WriteInt("FILES", key, 0, g_SettingsFile);
  EXPECT_TRUE(ApplyFileTypeSettings());
  g_SettingsFile = saved;
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// Run installed at every start: the install's MIME package and icons name
// the types, so nothing is written in the user's MIME or icon folders; the
// types and the icon a build tree's run put there go, an icon of that name
// that is not the program's stays.
TEST_F(FileTypesInstalled, RunInstalledNothingIsWrittenInTheUsersMimeOrIconFolders) {
  const std::string icon = m_dir / "data/icons/hicolor/48x48/apps/kestrum.png";
  {
    ScopedEnv program("KESTRUM_PROGRAM_FOLDER", m_dir / "build/shell");
    ASSERT_TRUE(RegisterFileTypes({".esm", ".ddd", ".tgd"}, true));
  }
  ASSERT_TRUE(fs::exists(m_dir / "data/mime/packages/kestrum-ddd.xml"));
  ASSERT_TRUE(fs::exists(icon));

  ASSERT_TRUE(RegisterFileTypes({".esm", ".ddd", ".tgd"}, true));
  std::vector<std::string> packages;
  std::error_code ec;
  for (auto it = fs::directory_iterator(m_dir / "data/mime/packages", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    packages.push_back(it->path().filename().string());
  EXPECT_EQ(packages, std::vector<std::string>{}) << "the build tree's types stay";
  EXPECT_FALSE(fs::exists(icon)) << "the build tree's icon stays";
  EXPECT_EQ(DefaultApplicationSetting("application/x-kestrum-tgd"), kDesktopEntryName);

  // A user who never ran a build tree: the next starts write nothing there.
  fs::remove_all(m_dir / "data");
  m_dir.WriteFile("data/icons/hicolor/48x48/apps/kestrum.png", "the user's own");
  for (int start = 0; start < 2; ++start) ASSERT_TRUE(RegisterFileTypes({".esm", ".ddd", ".tgd"}, true));
  EXPECT_FALSE(fs::exists(m_dir / "data/mime"));
  EXPECT_EQ(ReadFile("data/icons/hicolor/48x48/apps/kestrum.png"), "the user's own");
  EXPECT_FALSE(fs::exists(m_dir / "data/applications"));
}

TEST_F(FileTypesInstalled, AUsersOwnEntryOfThatNameForAnotherProgramStays) {
  const std::string own = m_dir.WriteFile("data/applications/kestrum.desktop",
                                          "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine %f\n");
  ASSERT_TRUE(RegisterFileTypes({".esm"}, true));
  EXPECT_TRUE(std::filesystem::exists(own));
}

// An install the desktop does not look in, and a build tree, write the
// user's copy for this program.
TEST_F(FileTypesInstalled, OutsideTheDesktopsDataFoldersTheUsersCopyIsWritten) {
  struct Case {
    const char* what;
    std::string programFolder;
    std::string dataDirs;
  };
  const Case cases[] = {
      {"install not among the data folders", m_dir / "usr/bin", m_dir / "other"},
      {"build tree", m_dir / "build/shell", m_dir / "usr/share"},
  };
  for (const Case& c : cases) {
    ScopedEnv program("KESTRUM_PROGRAM_FOLDER", c.programFolder);
    ScopedEnv dirs("XDG_DATA_DIRS", c.dataDirs);
    EXPECT_EQ(InstalledDesktopEntry(), "") << c.what;
    std::filesystem::remove(m_dir / "data/applications/kestrum.desktop");
    ASSERT_TRUE(RegisterFileTypes({".esm"}, true)) << c.what;
    EXPECT_TRUE(std::filesystem::exists(m_dir / "data/applications/kestrum.desktop")) << c.what;
  }
}

TEST_F(FileTypesOnDesktop, ABadKeyStopsTheCall) {
  EXPECT_FALSE(RegisterFileTypes({"../x"}, true));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "data/applications/kestrum.desktop"));
}

}  // namespace

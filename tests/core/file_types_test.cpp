#include "core/file_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/globals.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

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
  EXPECT_NE(text.find("Exec=\"/opt/my \\\"k\\\"\\$x/100%%/Kestrum\" %F\n"), std::string::npos) << text;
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

TEST_F(FileTypesOnDesktop, ABadKeyStopsTheCall) {
  EXPECT_FALSE(RegisterFileTypes({"../x"}, true));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "data/applications/kestrum.desktop"));
}

}  // namespace

// The user's folders by one rule: a variable counts only when it is an
// absolute path, else its default below the home folder; the home folder
// from the account when $HOME is unset or relative.

#include "platform/xdg.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/temp_folder.h"

namespace {

// The variable set to value for the test's lifetime, or unset (nullopt).
class Env {
 public:
  // A ScopedEnv takes a string and cannot say "unset". For nullopt the variable is first set to an
  // empty text by m_set and then taken out of the environment, so that unset and empty stay two
  // different cases.
  Env(const char* name, std::optional<std::string> value) : m_set(name, value.value_or("")) {
    if (!value) ::unsetenv(name);
  }

 private:
  ScopedEnv m_set;
};

// Gives an empty string when the user has no account entry or the entry has no folder. The caller
// then skips its test, as it has nothing to compare with.
std::string AccountHome() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(Xdg, FoldersTakeOnlyAbsoluteValues) {
  using platform::xdg::CacheHome;
  using platform::xdg::ConfigHome;
  using platform::xdg::DataHome;
  const struct {
    const char* what;
    std::optional<std::string> value;
    const char* data;  // also what the config and cache folders follow
  } cases[] = {
      {"absolute, its trailing slash dropped", "/srv/x/", "/srv/x"},
      {"relative: not valid", "rel/x", "/home/u/.local/share"},
      {"empty: unset", "", "/home/u/.local/share"},
      {"unset", std::nullopt, "/home/u/.local/share"},
  };
  // Fixed for the whole test, so the defaults are known texts: /home/u/.local/share,
  // /home/u/.config and /home/u/.cache.
  Env home("HOME", "/home/u");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Env data("XDG_DATA_HOME", c.value), config("XDG_CONFIG_HOME", c.value), cache("XDG_CACHE_HOME", c.value);
    // True for the absolute row alone. In the other rows the three folders part ways, each with
    // its own default, so the data column is not enough to compare with.
    const bool own = std::string(c.data) == "/srv/x";
    EXPECT_EQ(DataHome(), c.data);
    EXPECT_EQ(ConfigHome(), own ? "/srv/x" : "/home/u/.config");
    EXPECT_EQ(CacheHome(), own ? "/srv/x" : "/home/u/.cache");
  }
}

TEST(Xdg, WithoutAUsableHomeTheAccountsHomeServes) {
  const std::string account = AccountHome();
  if (account.empty() || account[0] != '/') GTEST_SKIP() << "this account has no home folder";
  // The two ways $HOME can be of no use: unset and relative.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    Env home("HOME", value);
    Env data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(platform::xdg::Home(), account);
    // For an account whose home is "/" the slash is left out, giving "/.local/share" and not
    // "//.local/share".
    EXPECT_EQ(platform::xdg::DataHome(), (account == "/" ? "" : account) + "/.local/share");
  }
}

TEST(Xdg, RuntimeFolderAndDataFolders) {
  {
    Env runtime("XDG_RUNTIME_DIR", "run/1000");
    EXPECT_EQ(platform::xdg::RuntimeDir(), "") << "a relative runtime folder has no default";
  }
  {
    Env runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(platform::xdg::RuntimeDir(), "/run/user/1000");
  }
  const std::vector<std::string> defaults = {"/usr/local/share", "/usr/share"};
  // In "/a:rel::/b/" the entries are /a, rel, an empty one and /b/. The relative and the empty one
  // drop out and /b/ loses its slash, which leaves /a and /b in their order. The defaults come in
  // when nothing is left over.
  const struct {
    const char* what;
    std::optional<std::string> value;
    std::vector<std::string> dirs;
  } cases[] = {
      {"unset", std::nullopt, defaults},
      {"empty", "", defaults},
      {"relative entries are left out", "/a:rel::/b/", {"/a", "/b"}},
      {"nothing absolute: the defaults", "rel:other", defaults},
  };
  for (const auto& c : cases) {
    Env dirs("XDG_DATA_DIRS", c.value);
    EXPECT_EQ(platform::xdg::DataDirs(), c.dirs) << c.what;
  }
}

TEST(Xdg, TheDocumentsFolderComesFromTheUserDirsFile) {
  TempFolder dir;
  Env home("HOME", dir.Path());
  // Unset, so the config folder is .config below the temporary home, which is where the rows write
  // their file.
  Env config("XDG_CONFIG_HOME", std::nullopt);
  const struct {
    const char* what;
    std::optional<std::string> variable;
    const char* line;  // of ~/.config/user-dirs.dirs; nullptr: no file
    std::string documents;
  } cases[] = {
      {"no file: ~/Documents", std::nullopt, nullptr, dir / "Documents"},
      {"$HOME in the file", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"", dir / "Papiere"},
      {"an absolute path in the file", std::nullopt, "XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "/srv/docs"},
      {"a relative path in the file is not valid", std::nullopt, "XDG_DOCUMENTS_DIR=\"docs\"",
       dir / "Documents"},
      {"$HOMEX is not $HOME", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOMEX/d\"", dir / "Documents"},
      {"the variable before the file", "/srv/v", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"", "/srv/v"},
      {"a relative variable is not valid", "v", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"", dir / "Papiere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the row before, so that a row without a line really has no file. When
    // there is none, the call fails and that does not matter.
    std::remove((dir / ".config/user-dirs.dirs").c_str());
    if (c.line != nullptr)
      dir.WriteFile(".config/user-dirs.dirs", std::string("# xdg-user-dirs\n") + c.line + "\n");
    Env variable("XDG_DOCUMENTS_DIR", c.variable);
    // The first name picks the variable XDG_DOCUMENTS_DIR, the second is the folder below home
    // used last. A value that is not valid hands on to the next source: with the variable "v" the
    // file's Papiere is taken.
    EXPECT_EQ(platform::xdg::UserDir("DOCUMENTS", "Documents"), c.documents);
  }
}

}  // namespace

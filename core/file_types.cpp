#include "core/file_types.h"

#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/bytes.h"
#include "core/globals.h"
#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/xdg.h"
#include "resources/embedded.h"

namespace fs = std::filesystem;

namespace {

std::string ProgramPath() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string MimePackage(const std::string& type, const std::string& extension) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         type +
         "\">\n"
         "    <comment>Tachograph download file</comment>\n"
         "    <glob pattern=\"*." +
         extension +
         "\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string PackageName(const std::string& type) {
  return "kestrum-" + type.substr(type.rfind('-') + 1) + ".xml";
}

bool InstallType(const std::string& type, const std::string& extension) {
  // xdg-mime takes the package's file name as the name it installs it under.
  // The package waits in a folder of a new name that only this user can
  // enter: a name another user could make first (and so write in) would let
  // them put their own types into this user's desktop.
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "kestrum-mime-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path dir = pattern;
  const fs::path file = dir / PackageName(type);
  bool ok = platform::files::WriteFileAtomically(file, MimePackage(type, extension));
  ok = ok && platform::process::RunProgram({"xdg-mime", "install", "--mode", "user", "--novendor", file})
                 .Succeeded();
  fs::remove_all(dir, ec);
  return ok;
}

bool UninstallType(const std::string& type) {
  const fs::path file = fs::path(platform::xdg::DataHome()) / "mime" / "packages" / PackageName(type);
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  return platform::process::RunProgram({"xdg-mime", "uninstall", "--mode", "user", file.string()})
      .Succeeded();
}

}  // namespace

std::string MimeAppsList() { return platform::xdg::ConfigHome() + "/mimeapps.list"; }

std::string DefaultApplicationSetting(const std::string& type) {
  const std::string value = platform::ini::ReadString("Default Applications", type, "", MimeAppsList());
  return value.substr(0, value.find(';'));
}

std::string FileTypeForExtension(const std::string& key) {
  if (key.size() < 2 || key[0] != '.') return {};
  std::string extension;
  for (char c : key.substr(1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return "application/x-kestrum-" + extension;
}

std::string DesktopEntryText(const std::string& programPath, const std::vector<std::string>& types) {
  // The installed entry, with this program's path and the types it opens:
  // the user's copy hides the installed one, so it says all the same.
  const auto installed = resources::FindEmbedded("desktop/kestrum.desktop");
  std::istringstream in(std::string(reinterpret_cast<const char*>(installed.data()), installed.size()));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Exec=", 0) == 0) {
      line = "Exec=" + platform::desktop_entry::ExecArgument(programPath) + " %F";
    } else if (line.rfind("MimeType=", 0) == 0) {
      line = "MimeType=";
      for (const auto& t : types) line += t + ";";
    }
    text += line + "\n";
  }
  return text;
}

std::string QueryDefaultApplication(const std::string& type) {
  auto result = platform::process::RunProgram({"xdg-mime", "query", "default", type});
  if (!result.Succeeded()) return {};
  std::string app = result.output;
  while (!app.empty() && std::isspace(static_cast<unsigned char>(app.back()))) app.pop_back();
  return app;
}

namespace {

fs::path UserEntryPath() { return fs::path(platform::xdg::DataHome()) / "applications" / kDesktopEntryName; }

// The icon a run from a build tree gives the files, where the desktop looks
// for "kestrum".
fs::path UserIconPath() {
  return fs::path(platform::xdg::DataHome()) / "icons/hicolor/48x48/apps/kestrum.png";
}

std::string EmbeddedIcon() {
  const auto icon = resources::FindEmbedded("icons/kestrum_48.png");
  return std::string(reinterpret_cast<const char*>(icon.data()), icon.size());
}

// Run installed, the program's types open with the install's own entry and
// its MIME package and icons serve: what a run from a build tree left in
// the user's folders would hide them (and outlive the build) and goes. A
// user's entry of that name for another program, and an icon of that name
// that is not the program's, stay.
void DropBuildTreeCopies() {
  std::error_code ec;
  if (const fs::path entry = UserEntryPath(); IsKestrumEntry(entry)) fs::remove(entry, ec);
  for (const char* extension : {"esm", "ddd", "tgd"}) {
    if (!UninstallType(FileTypeForExtension(std::string(".") + extension)))
      std::fprintf(stderr, "Kestrum: the file type of .%s left by a run from a build tree stays\n",
                   extension);
  }
  const fs::path icon = UserIconPath();
  const std::string own = EmbeddedIcon();
  if (!own.empty() && fs::is_regular_file(icon, ec) && fs::file_size(icon, ec) == own.size()) {
    std::ifstream in(icon, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes == own) fs::remove(icon, ec);
  }
}

}  // namespace

std::string InstalledDesktopEntry() {
  const std::string data = GetProgramDataFolder();
  if (data == GetProgramFolder()) return {};  // a build tree
  // <data>/kestrum/ -> <data>
  const fs::path dataDir = fs::path(data).parent_path().parent_path();
  const fs::path entry = dataDir / "applications" / kDesktopEntryName;
  std::error_code ec;
  if (!fs::is_regular_file(entry, ec)) return {};
  for (const std::string& dir : platform::xdg::DataDirs()) {
    if (fs::equivalent(dir, dataDir, ec)) return entry.string();
  }
  return {};
}

std::string ExecProgramOf(const std::string& desktopEntryText) {
  return platform::desktop_entry::ExecProgram(desktopEntryText);
}

std::string EntryFileProgram(const std::string& entryPath) {
  return ExecProgramOf(platform::desktop_entry::ReadEntryFile(entryPath));
}

bool IsKestrumEntry(const std::string& entryPath) {
  return fs::path(EntryFileProgram(entryPath)).filename() == "Kestrum";
}

bool RegisterFileTypes(const std::vector<std::string>& keys, bool doRegister) {
  const bool installed = !InstalledDesktopEntry().empty();
  std::vector<std::string> types;
  for (const auto& key : keys) {
    const std::string type = FileTypeForExtension(key);
    if (type.empty()) return false;
    if (doRegister) {
      // Installed, the install's own MIME package names the types: the
      // user's copies would only be written again at every start.
      if (!installed && !InstallType(type, key.substr(1))) return false;
    } else if (DefaultApplicationSetting(type) == kDesktopEntryName) {
      // Ours: the default goes, and the type with it, so the extension no
      // longer opens here. Another program's default is left alone, and so
      // is the type it is the default for.
      if (!platform::ini::DeleteKey("Default Applications", type, MimeAppsList())) return false;
      if (!UninstallType(type)) return false;
    }
    types.push_back(type);
  }
  if (!doRegister) return true;

  if (installed) {
    DropBuildTreeCopies();
  } else {
    if (const std::string icon = EmbeddedIcon(); !icon.empty())
      platform::files::WriteFileAtomically(UserIconPath(), icon, true);
    if (!platform::files::WriteFileAtomically(UserEntryPath(), DesktopEntryText(ProgramPath(), types), true))
      return false;
  }
  for (const auto& type : types) {
    if (!platform::process::RunProgram({"xdg-mime", "default", kDesktopEntryName, type}).Succeeded())
      return false;
  }
  return true;
}

bool ApplyFileTypeSettings() {
  std::vector<std::string> on;
  std::vector<std::string> off;
  for (const char* key : {"ESM", "DDD", "TGD"}) {
    const std::string extension = std::string(".") + key;
    (platform::ini::ReadInt("FILES", key, 1, g_SettingsFile) != 0 ? on : off).push_back(extension);
  }
  // With no type to associate the user's copy of a build tree's run goes
  // all the same.
  if (on.empty() && !InstalledDesktopEntry().empty()) DropBuildTreeCopies();
  bool ok = true;
  if (!on.empty()) ok = RegisterFileTypes(on, true) && ok;
  if (!off.empty()) ok = RegisterFileTypes(off, false) && ok;
  return ok;
}

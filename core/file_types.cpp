#include "core/file_types.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/bytes.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "resources/embedded.h"

namespace fs = std::filesystem;

namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value == '/') return value;
  return Home() + "/" + fallback;
}

std::string ProgramPath() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// A text as one argument of a desktop entry's Exec line.
std::string QuoteExecArgument(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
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
  const fs::path file =
      fs::path(XdgFolder("XDG_DATA_HOME", ".local/share")) / "mime" / "packages" / PackageName(type);
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  return platform::process::RunProgram({"xdg-mime", "uninstall", "--mode", "user", file.string()})
      .Succeeded();
}

}  // namespace

std::string MimeAppsList() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/mimeapps.list"; }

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
      line = "Exec=" + QuoteExecArgument(programPath) + " %F";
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

// The text of a desktop entry file: a regular file, read to a size no entry
// comes near; empty otherwise.
std::string ReadEntryFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 65536) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= 65536)
      text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string Trimmed(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

// A desktop entry's string value with its escapes (\s \n \t \r \\) undone.
std::string Unescaped(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

// The first argument of an Exec value: a quoted one ("...", with \" \` \$
// and \\ inside) or the characters up to the first blank, with "%%" for '%'.
std::string FirstArgument(const std::string& exec) {
  std::size_t i = 0;
  while (i < exec.size() && std::isspace(static_cast<unsigned char>(exec[i]))) ++i;
  std::string word;
  if (i < exec.size() && exec[i] == '"') {
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
    // An unterminated quote is no program.
    if (i == exec.size()) return {};
  } else {
    while (i < exec.size() && !std::isspace(static_cast<unsigned char>(exec[i]))) word += exec[i++];
  }
  // "%%" is a '%' of its own, not a field code.
  for (std::size_t at = 0; (at = word.find("%%", at)) != std::string::npos; ++at) word.erase(at, 1);
  return word;
}

fs::path UserEntryPath() {
  return fs::path(XdgFolder("XDG_DATA_HOME", ".local/share")) / "applications" / kDesktopEntryName;
}

// Run installed, the program's types open with the install's own entry: the
// user's copy that a run from a build tree left would hide it (and outlive
// the build) and goes. A user's entry of that name for another program
// stays.
void DropUserCopy() {
  const fs::path entry = UserEntryPath();
  if (!IsKestrumEntry(entry)) return;
  std::error_code ec;
  fs::remove(entry, ec);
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
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir[0] == '/' && fs::equivalent(dir, dataDir, ec)) return entry.string();
  }
  return {};
}

std::string ExecProgramOf(const std::string& desktopEntryText) {
  std::stringstream in(desktopEntryText);
  bool inMainGroup = false;
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    const auto eq = line.find('=');
    if (!inMainGroup || eq == std::string::npos || Trimmed(line.substr(0, eq)) != "Exec") continue;
    return FirstArgument(Unescaped(Trimmed(line.substr(eq + 1))));
  }
  return {};
}

std::string EntryFileProgram(const std::string& entryPath) { return ExecProgramOf(ReadEntryFile(entryPath)); }

bool IsKestrumEntry(const std::string& entryPath) {
  return fs::path(EntryFileProgram(entryPath)).filename() == "Kestrum";
}

bool RegisterFileTypes(const std::vector<std::string>& keys, bool doRegister) {
  std::vector<std::string> types;
  for (const auto& key : keys) {
    const std::string type = FileTypeForExtension(key);
    if (type.empty()) return false;
    if (doRegister) {
      if (!InstallType(type, key.substr(1))) return false;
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

  if (!InstalledDesktopEntry().empty()) {
    // The install's entry and icons serve.
    DropUserCopy();
  } else {
    const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
    // The files' icon: the program's own, where the desktop looks for "kestrum".
    const auto icon = resources::FindEmbedded("icons/kestrum_48.png");
    if (!icon.empty()) {
      platform::files::WriteFileAtomically(
          data / "icons/hicolor/48x48/apps/kestrum.png",
          std::string(reinterpret_cast<const char*>(icon.data()), icon.size()), true);
    }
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
  if (on.empty() && !InstalledDesktopEntry().empty()) DropUserCopy();
  bool ok = true;
  if (!on.empty()) ok = RegisterFileTypes(on, true) && ok;
  if (!off.empty()) ok = RegisterFileTypes(off, false) && ok;
  return ok;
}

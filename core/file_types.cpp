#include "core/file_types.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
  const fs::path dir = fs::temp_directory_path() / ("kestrum-mime-" + std::to_string(getpid()));
  const fs::path file = dir / PackageName(type);
  if (!platform::files::WriteFileAtomically(file, MimePackage(type, extension), true)) return false;
  const auto result =
      platform::process::RunProgram({"xdg-mime", "install", "--mode", "user", "--novendor", file});
  std::error_code ec;
  fs::remove_all(dir, ec);
  return result.Succeeded();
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

  const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
  // The files' icon: the program's own, where the desktop looks for "kestrum".
  const auto icon = resources::FindEmbedded("icons/kestrum_48.png");
  if (!icon.empty()) {
    platform::files::WriteFileAtomically(data / "icons/hicolor/48x48/apps/kestrum.png",
                                         std::string(reinterpret_cast<const char*>(icon.data()), icon.size()),
                                         true);
  }
  const fs::path entry = data / "applications" / kDesktopEntryName;
  if (!platform::files::WriteFileAtomically(entry, DesktopEntryText(ProgramPath(), types), true))
    return false;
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
  bool ok = true;
  if (!on.empty()) ok = RegisterFileTypes(on, true) && ok;
  if (!off.empty()) ok = RegisterFileTypes(off, false) && ok;
  return ok;
}

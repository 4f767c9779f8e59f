#include "shell/autostart.h"

#include <cstdlib>
#include <filesystem>

#include "core/file_types.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

// One argument of an Exec line: in double quotes, with '"', '`', '$' and '\'
// escaped by a backslash and '%' doubled (it starts a field code).
std::string QuoteArgument(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// A desktop entry's string value: backslashes doubled and line breaks and
// tabs written as escapes, applied after the Exec quoting above.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string AutostartEntryPath() { return ConfigFolder() + "/autostart/" + kAutostartEntryName; }

std::string AutostartEntryText(const std::string& programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kestrum\n"
         "Comment=Tachograph downloads\n"
         "Exec=" +
         EscapeValue(QuoteArgument(programPath) + " -TRAY") +
         "\n"
         "Icon=kestrum\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string RunningProgramPath() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string AutostartProgram() {
  const std::string installed = InstalledDesktopEntry();
  const std::string program = installed.empty() ? std::string() : EntryFileProgram(installed);
  return program.empty() ? RunningProgramPath() : program;
}

bool RefreshAutostart() {
  if (InstalledDesktopEntry().empty() || !IsKestrumEntry(AutostartEntryPath())) return true;
  const std::string program = AutostartProgram();
  if (EntryFileProgram(AutostartEntryPath()) == program) return true;
  return platform::files::WriteFileAtomically(AutostartEntryPath(), AutostartEntryText(program), true);
}

bool SetAutostart(bool on, const std::string& programPath) {
  const fs::path path = AutostartEntryPath();
  if (on)
    return !programPath.empty() &&
           platform::files::WriteFileAtomically(path, AutostartEntryText(programPath), true);
  std::error_code ec;
  fs::remove(path, ec);
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

bool IsAutostartEntryPresent() {
  std::error_code ec;
  return fs::exists(fs::symlink_status(AutostartEntryPath(), ec));
}

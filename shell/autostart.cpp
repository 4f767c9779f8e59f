#include "shell/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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

// The file is replaced whole: a sibling temporary file, flushed, renamed.
bool WriteWhole(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const std::string temp = path.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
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

bool SetAutostart(bool on, const std::string& programPath) {
  const fs::path path = AutostartEntryPath();
  if (on) return !programPath.empty() && WriteWhole(path, AutostartEntryText(programPath));
  std::error_code ec;
  fs::remove(path, ec);
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

bool IsAutostartEntryPresent() {
  std::error_code ec;
  return fs::exists(fs::symlink_status(AutostartEntryPath(), ec));
}

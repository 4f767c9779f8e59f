/*
 * Writes, refreshes and removes the desktop entry that starts the program at login; the entry file
 * is the only record of whether autostart is on. The program's path comes from the installed
 * desktop entry if that yields one, else from the running process, and goes through the entry text
 * into an atomic write.
 */
#include "shell/autostart.h"

#include <filesystem>

#include "core/file_types.h"
#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/xdg.h"

namespace fs = std::filesystem;

std::string AutostartEntryPath() { return platform::xdg::ConfigHome() + "/autostart/" + kAutostartEntryName; }

std::string AutostartEntryText(const std::string& programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kestrum\n"
         "Comment=Tachograph downloads\n"
         "Exec=" +
         platform::desktop_entry::ExecArgument(programPath) +
         " -TRAY\n"
         // After the program was removed, the session starts nothing.
         "TryExec=" +
         platform::desktop_entry::EscapeValue(programPath) +
         "\n"
         "Icon=kestrum\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string RunningProgramPath() {
  std::error_code ec;
  // A link that cannot be read gives an empty path, which SetAutostart refuses when asked to
  // switch on.
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string AutostartProgram() {
  const std::string installed = InstalledDesktopEntry();
  const std::string program = installed.empty() ? std::string() : EntryFileProgram(installed);
  return program.empty() ? RunningProgramPath() : program;
}

bool RefreshAutostart() {
  // Having nothing to refresh counts as success, so false is left to mean a failed write.
  if (InstalledDesktopEntry().empty() || !IsKestrumEntry(AutostartEntryPath())) return true;
  const std::string program = AutostartProgram();
  // An entry of an earlier version has no TryExec: once the program is
  // removed, every login would try to start it.
  const std::string text = platform::desktop_entry::ReadEntryFile(AutostartEntryPath());
  // Both tests must hold to skip the write; the right program without TryExec is still written
  // anew.
  if (platform::desktop_entry::ExecProgram(text) == program &&
      !platform::desktop_entry::Value(text, "TryExec").empty())
    return true;
  return platform::files::WriteFileAtomically(AutostartEntryPath(), AutostartEntryText(program), true);
}

bool SetAutostart(bool on, const std::string& programPath) {
  const fs::path path = AutostartEntryPath();
  if (on)
    return !programPath.empty() &&
           platform::files::WriteFileAtomically(path, AutostartEntryText(programPath), true);
  std::error_code ec;
  fs::remove(path, ec);
  // symlink_status looks at the link itself, so a dangling link still counts as an entry. Removing
  // a missing file sets no error.
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

bool IsAutostartEntryPresent() {
  std::error_code ec;
  return fs::exists(fs::symlink_status(AutostartEntryPath(), ec));
}

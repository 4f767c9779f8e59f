#include "store/folder_picker.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "platform/ini.h"
#include "platform/xdg.h"

namespace {

std::mutex g_browserMutex;
CFolderPicker::Browser g_browser;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where a chooser opens: the folder used last while it is there, else the
// home folder (a chooser given no folder opens on "Recent", where a typed
// path cannot be taken).
std::string StartFolder(const std::string& last) {
  if (IsFolder(last)) return last;
  const std::string home = platform::xdg::Home();
  return IsFolder(home) ? home : "/";
}

}  // namespace

void CFolderPicker::SetBrowser(Browser browser) {
  std::lock_guard guard(g_browserMutex);
  g_browser = std::move(browser);
}

CFolderPicker::CFolderPicker(std::string folder) : m_folder(std::move(folder)) {}

CFolderPicker::CFolderPicker(std::string settingsFile, std::string section, std::string key)
    : m_settingsFile(std::move(settingsFile)), m_section(std::move(section)), m_key(std::move(key)) {}

bool CFolderPicker::Browse(const std::string& title, std::string& path, int flags) {
  Browser browser;
  {
    std::lock_guard guard(g_browserMutex);
    browser = g_browser;
  }
  if (!browser) return false;
  if (!m_settingsFile.empty()) m_folder = platform::ini::ReadString(m_section, m_key, "", m_settingsFile);
  std::string folder = StartFolder(m_folder);
  if (!browser(title, flags, folder) || folder.empty()) return false;
  m_folder = folder;
  path = folder;
  if (!m_settingsFile.empty()) platform::ini::WriteString(m_section, m_key, folder, m_settingsFile);
  return true;
}

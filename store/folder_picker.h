#pragma once
// The folder choice of the store's commands (backup, transfer, folder
// import), remembered in a settings key. The system's folder browser belongs
// to the windows part, which installs it with SetBrowser; without a browser
// nothing is picked, as when the user cancels.

#include <functional>
#include <string>

// Flags of Browse.
inline constexpr int kBrowseDefault = 0;      // the browser's usual form
inline constexpr int kBrowseNoNewFolder = 1;  // no button that makes a new folder

class CFolderPicker {
 public:
  // Opens the browser with title, starting at folder; true with folder set to
  // the pick, false when the user cancelled. Runs on the user-interface thread.
  using Browser = std::function<bool(const std::string& title, int flags, std::string& folder)>;
  static void SetBrowser(Browser browser);

  // Starts at folder; remembers nothing.
  explicit CFolderPicker(std::string folder);
  // Starts at, and remembers the pick in, [section] key of settingsFile.
  CFolderPicker(std::string settingsFile, std::string section, std::string key);

  // True when a folder was picked; path receives it.
  bool Browse(const std::string& title, std::string& path, int flags = kBrowseDefault);

 private:
  std::string m_folder;
  std::string m_settingsFile;
  std::string m_section;
  std::string m_key;
};

/*
 * Picks the PDF guide that lies beside the program and builds the argument list that opens it, at
 * a named destination where the viewer can take one. A desktop id is first resolved to the program
 * its entry runs, and that program's file name then decides how the destination is passed. Nothing
 * is started here and no state is kept between calls; an empty string reports that no guide or
 * entry was found.
 */
#include "shell/user_guide.h"

#include <cctype>
#include <filesystem>

#include "platform/desktop_entry.h"
#include "platform/xdg.h"

namespace {

bool IsTwoLetterCode(const std::string& code) {
  // The size test must come first, as it makes both index reads valid; the casts keep bytes above
  // 127 from reaching isalpha as negative values.
  return code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
         std::isalpha(static_cast<unsigned char>(code[1]));
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // With the error code, a path that cannot be examined gives false instead of an exception.
  return std::filesystem::is_regular_file(path, ec);
}

// The folders a desktop entry is looked for in, in the desktop's order.
std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  // The user's own folder goes first, so an entry there hides a system one with the same id.
  if (const std::string home = platform::xdg::DataHome(); !home.empty())
    folders.push_back(home + "/applications/");
  for (const std::string& dir : platform::xdg::DataDirs()) folders.push_back(dir + "/applications/");
  return folders;
}

enum class Viewer { Other, NamedDestOption, UrlFragment };

Viewer KindOf(const std::string& program) {
  const std::string name = std::filesystem::path(program).filename().string();
  if (name == "evince" || name == "atril" || name == "xreader") return Viewer::NamedDestOption;
  if (name == "okular") return Viewer::UrlFragment;
  return Viewer::Other;
}

}  // namespace

std::string FindUserGuide(const std::string& programFolder, const std::string& languageCode) {
  if (IsTwoLetterCode(languageCode)) {
    std::string code = languageCode;
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // No separator is added, so programFolder must end in a slash: "/opt/k/" with "DE" gives
    // "/opt/k/kestrum_de.pdf".
    const std::string own = programFolder + "kestrum_" + code + ".pdf";
    if (IsFile(own)) return own;
  }
  const std::string english = programFolder + "kestrum_en.pdf";
  return IsFile(english) ? english : std::string();
}

std::string DesktopEntryProgram(const std::string& desktopId) {
  // A desktop id is a file name: anything that could lead out of the
  // applications folders is no id.
  if (desktopId.empty() || desktopId.find('/') != std::string::npos || desktopId.starts_with(".")) return {};
  // "kde4-okular.desktop" may also sit in applications/kde4/okular.desktop.
  std::string nested = desktopId;
  for (char& c : nested) {
    if (c == '-') c = '/';
  }
  for (const std::string& folder : ApplicationFolders()) {
    for (const std::string& name : {desktopId, nested}) {
      const std::string path = folder + name;
      if (!IsFile(path)) continue;
      // The first file found decides, whatever program it yields; later folders are not tried.
      return platform::desktop_entry::ExecProgram(platform::desktop_entry::ReadEntryFile(path));
    }
  }
  return {};
}

std::vector<std::string> UserGuideCommand(const std::string& file, const std::string& destination,
                                          const std::string& viewerProgram) {
  if (!destination.empty()) {
    switch (KindOf(viewerProgram)) {
      case Viewer::NamedDestOption:
        return {viewerProgram, "--named-dest=" + destination, file};
      case Viewer::UrlFragment:
        // A file name with its own '#' or '?' would be read as a location.
        if (file.find_first_of("#?") == std::string::npos) return {viewerProgram, file + "#" + destination};
        return {viewerProgram, file};
      case Viewer::Other:
        break;
    }
  }
  // Without a destination, or with a viewer of another kind, the file opens without one.
  return {kDesktopOpener, file};
}

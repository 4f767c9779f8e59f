#include "shell/user_guide.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool IsTwoLetterCode(const std::string& code) {
  return code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
         std::isalpha(static_cast<unsigned char>(code[1]));
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream in(list);
  for (std::string part; std::getline(in, part, ':');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The folders a desktop entry is looked for in, in the desktop's order.
std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  std::string home = Env("XDG_DATA_HOME");
  if (home.empty() && !Env("HOME").empty()) home = Env("HOME") + "/.local/share";
  if (!home.empty()) folders.push_back(home + "/applications/");
  std::string dirs = Env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  for (const std::string& dir : Split(dirs)) folders.push_back(dir + "/applications/");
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
      std::ifstream file(path);
      std::stringstream text;
      text << file.rdbuf();
      return ExecProgramOf(text.str());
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
  return {kDesktopOpener, file};
}

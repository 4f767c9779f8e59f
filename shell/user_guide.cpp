#include "shell/user_guide.h"

#include <cctype>
#include <filesystem>

namespace {

bool IsTwoLetterCode(const std::string& code) {
  return code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
         std::isalpha(static_cast<unsigned char>(code[1]));
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string FindUserGuide(const std::string& programFolder, const std::string& languageCode) {
  if (IsTwoLetterCode(languageCode)) {
    const std::string own = programFolder + "kestrum_" + languageCode + ".pdf";
    if (IsFile(own)) return own;
  }
  const std::string english = programFolder + "kestrum_en.pdf";
  return IsFile(english) ? english : std::string();
}

std::vector<std::string> UserGuideCommand(const std::string& file) { return {"xdg-open", file}; }

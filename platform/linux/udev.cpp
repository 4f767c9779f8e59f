// Records of the udev database, as udev itself writes them.

#include "platform/udev.h"

#include <cctype>
#include <fstream>

#include "platform/ports.h"

namespace platform::udev {

std::map<std::string, std::string> ReadProperties(const std::string& recordFile) {
  std::map<std::string, std::string> out;
  std::ifstream in(recordFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("E:", 0) != 0) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    out[line.substr(2, eq - 2)] = line.substr(eq + 1);  // a repeated key: the last one holds
  }
  return out;
}

std::string RecordFile(const std::string& root, char kind, const std::string& dev) {
  // "188:0"; anything else names no udev record (and no other file).
  const auto colon = dev.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == dev.size() ||
      !ports::IsDigitsOnly(dev, true) || dev.find(':', colon + 1) != std::string::npos)
    return {};
  return root + "/run/udev/data/" + kind + dev;
}

std::string DecodeText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      const char c = static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace platform::udev

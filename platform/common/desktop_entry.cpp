/*
 * Takes values out of desktop entry text, quotes arguments for it, and finds the program an Exec
 * line starts. Two layers of quoting lie one inside the other: argument quoting (double quotes,
 * doubled percent signs) and, around it, value escaping (backslash sequences). ExecArgument
 * applies them in that order; ExecProgram undoes them in reverse, since Value unescapes before
 * FirstArgument looks at quotes. The functions share no state, and a missing key, program or file
 * gives an empty string.
 */
#include "platform/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

namespace platform::desktop_entry {
namespace {

// In bytes. ReadEntryFile tests it on the reported size and again while reading, as the file may
// grow in between.
constexpr std::size_t kMaxEntrySize = 65536;

std::string Trimmed(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

// The first argument of an (unescaped) Exec value: a quoted one ("...",
// with \" \` \$ and \\ inside) or the characters up to the first blank,
// with "%%" for '%'.
std::string FirstArgument(const std::string& exec) {
  std::size_t i = 0;
  while (i < exec.size() && std::isspace(static_cast<unsigned char>(exec[i]))) ++i;
  std::string word;
  if (i < exec.size() && exec[i] == '"') {
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      // The character after a backslash is taken as it is, so an escaped quote does not end the
      // argument.
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
    // An unterminated quote is no program.
    if (i == exec.size()) return {};
  } else {
    while (i < exec.size() && !std::isspace(static_cast<unsigned char>(exec[i]))) word += exec[i++];
  }
  // "%%" is a '%' of its own, not a field code.
  for (std::size_t at = 0; (at = word.find("%%", at)) != std::string::npos; ++at) word.erase(at, 1);
  return word;
}

}  // namespace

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

std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // An unknown sequence keeps its backslash, so one that belongs to the argument quoting, such
      // as \", still reaches FirstArgument.
      default:
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

// The text a$b first becomes "a\$b" and then "a\\$b", because EscapeValue doubles the backslash.
std::string ExecArgument(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return EscapeValue(quoted + "\"");
}

std::string Value(const std::string& entryText, const std::string& key) {
  std::istringstream in(entryText);
  bool inMainGroup = false;
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other header ends the main group, so an Exec line of a later group is not taken.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    const auto eq = line.find('=');
    if (!inMainGroup || eq == std::string::npos || Trimmed(line.substr(0, eq)) != key) continue;
    return UnescapeValue(Trimmed(line.substr(eq + 1)));
  }
  return {};
}

std::string ExecProgram(const std::string& entryText) { return FirstArgument(Value(entryText, "Exec")); }

std::string ReadEntryFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; fstat then checks the
  // very file that was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxEntrySize) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxEntrySize)
      text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace platform::desktop_entry

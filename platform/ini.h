#pragma once
// Settings files in the INI format with the semantics the program relies on:
// sections and keys match without regard to letter case, values are trimmed
// (and lose one pair of surrounding quotes), integers parse as the Windows
// private-profile calls parse them, and every write replaces the file through
// a sibling temp file and a rename so a crash never leaves half a file.
//
// A file is parsed once and read from memory until it changes: a read
// compares the file's identity, modification time and size with those of
// the parse it keeps, so two instances of the module (two objects, two
// threads, two processes) always see each other's writes, and the module's
// own writes keep their text at once. Writes to one file are serialised by a
// lock per path inside the process and by an advisory lock on the file's
// folder between processes (no lock file is left anywhere).
//
// A caller that holds a settings text in memory asks a Document of its own.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ini {

// A settings text, parsed: its sections with their lines as they stand, so
// that a write changes one line and keeps every other one.
class Document {
 public:
  Document() = default;
  explicit Document(std::string_view text);
  // The file's text; empty when it cannot be read.
  static Document Load(const std::string& file);

  // As the functions below of the same names, on this text.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                         std::size_t maxLength = 0) const;
  int ReadInt(const std::string& section, const std::string& key, int def) const;
  std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;
  std::vector<std::string> ReadSectionNames() const;

  // The edits of the writers below; each is false when the text stays as it was.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteKey(const std::string& section, const std::string& key);
  bool DeleteSection(const std::string& section);

  // The text again, one line after another, each ending in a line break.
  std::string Text() const;

 private:
  struct Line {
    std::string text;  // the line as it stands in the text
    std::string key;   // key of a "key=value" line, empty otherwise
  };
  struct Section {
    std::string name;    // as first written
    std::string header;  // the "[name]" line, empty for the lines before any section
    std::vector<Line> lines;
  };
  const Section* Find(const std::string& name) const;
  Section* Find(const std::string& name);

  std::vector<Section> m_sections = std::vector<Section>(1);
};

// The value of [section] key, or def when the key is missing. A result longer
// than maxLength characters is cut there (0: no limit), as a caller's buffer
// of maxLength + 1 bytes would cut it.
std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                       const std::string& file, std::size_t maxLength = 0);

// The value as an integer: def when the key is missing or empty; otherwise an
// optional sign, then "0x" hex or decimal digits up to the first other
// character; no digits gives 0.
int ReadInt(const std::string& section, const std::string& key, int def, const std::string& file);

// Writes [section] key = value, creating the file and section as needed.
// False when the file cannot be written.
bool WriteString(const std::string& section, const std::string& key, const std::string& value,
                 const std::string& file);
bool WriteInt(const std::string& section, const std::string& key, int value, const std::string& file);

// Removes one key, or a whole section.
bool DeleteKey(const std::string& section, const std::string& key, const std::string& file);
bool DeleteSection(const std::string& section, const std::string& file);

// All key/value pairs of a section in file order, and the section names.
std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section,
                                                             const std::string& file);
std::vector<std::string> ReadSectionNames(const std::string& file);

// The integer parsing of ReadInt on a text of its own.
int ParseProfileInt(const std::string& text, int def);

}  // namespace platform::ini

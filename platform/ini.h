#pragma once
// Settings files in the INI format with the semantics the program relies on:
// sections and keys match without regard to letter case, values are trimmed
// (and lose one pair of surrounding quotes), integers parse as the Windows
// private-profile calls parse them, and every write replaces the file through
// a sibling temp file and a rename so a crash never leaves half a file.
//
// Each call reads the file afresh, so two instances of the module (two
// objects, two threads, two processes) always see each other's writes.
// Calls on one file are serialised by a lock per path inside the process and
// by an advisory file lock between processes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ini {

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

#pragma once
// Desktop entry files (freedesktop.org's .desktop format): the
// program's menu entry and its login (autostart) entry are written with
// these, and the desktop's entries are read with them.

#include <string>

namespace platform::desktop_entry {

// One argument of an Exec key, as it stands after "Exec=": in double quotes,
// with '"', '`', '$' and '\' escaped by a backslash and '%' doubled (it
// starts a field code), then escaped as every string value is (see
// EscapeValue), so that any text, a line break included, comes back as the
// one argument it was.
std::string ExecArgument(const std::string& text);

// A string value: '\' doubled, line breaks, carriage returns and tabs as
// \n, \r and \t.
std::string EscapeValue(const std::string& text);
// A string value with its escapes (\s \n \t \r \\) undone.
std::string UnescapeValue(const std::string& value);

// The value of key in the [Desktop Entry] group of an entry's text, its
// escapes undone; "" when it has none.
std::string Value(const std::string& entryText, const std::string& key);

// The program the entry's Exec key runs (its first argument, unquoted);
// "" when it has none.
std::string ExecProgram(const std::string& entryText);

// The text of an entry file: a regular file, read to a size no entry comes
// near; "" otherwise.
std::string ReadEntryFile(const std::string& path);

}  // namespace platform::desktop_entry

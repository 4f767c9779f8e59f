#pragma once
// A registry hive kept as an INI-format file, in place of the Windows
// registry. The caller names the hive's file; inside it a key path is a
// section ("SOFTWARE\Policies\Microsoft\Windows\ScPnP") and a value name is a
// key of that section. Key paths and value names match without regard to
// letter case, as the registry matches them.
//
// Each value keeps its type in its text, so strings and DWORDs never mix:
//
//   [SYSTEM\CurrentControlSet\Control\CardMan\RFID]
//   StopTrackingTime=dword:000001f4
//   DisplayName=sz:Some Program
//
// A value written by hand without a type mark ("InstallLocation=/opt/x") reads
// as a string; a "dword:" value that is not 1 to 8 hex digits is unreadable.
// A string keeps its text except line breaks (written as blanks) and white
// space at its two ends.
//
// Reading opens the file read-only and never creates, locks or changes
// anything, so it needs no write rights; a missing or unreadable file is an
// empty hive. Writing goes through the INI module (atomic replace, one lock
// per file) and creates the file's folder when it is missing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::registry {

enum class ValueType { String, Dword };

struct Value {
  ValueType type = ValueType::String;
  std::string text;          // the string, when type is String
  std::uint32_t number = 0;  // the number, when type is Dword

  bool operator==(const Value&) const = default;
};

class Hive {
 public:
  explicit Hive(std::string file);

  const std::string& File() const { return m_file; }

  // True when the key, or any key below it, is in the hive.
  bool KeyExists(const std::string& key) const;
  // The names of the keys directly below key (all top-level keys for an
  // empty key), in file order, each once.
  std::vector<std::string> SubKeys(const std::string& key) const;

  // The value, or nothing when the key, the value or its text is missing or
  // unreadable.
  std::optional<Value> ReadValue(const std::string& key, const std::string& name) const;
  // As ReadValue, and nothing as well when the value has the other type.
  std::optional<std::uint32_t> ReadDword(const std::string& key, const std::string& name) const;
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;

  // Write one value, creating the key (and the file) as needed. False when
  // the key path or the name cannot be kept in the file, or the file cannot
  // be written.
  bool WriteDword(const std::string& key, const std::string& name, std::uint32_t value);
  bool WriteString(const std::string& key, const std::string& name, const std::string& value);

  // Removes one value; the key stays. True when the value is absent
  // afterwards (also when it was never there: then nothing is touched).
  bool DeleteValue(const std::string& key, const std::string& name);

 private:
  bool Write(const std::string& key, const std::string& name, const std::string& stored);

  std::string m_file;
};

// The text a value is stored as, and a stored text read back (nothing when
// unreadable). Exposed for tests and for tools that write hive files.
std::string EncodeValue(const Value& value);
std::optional<Value> DecodeValue(const std::string& stored);

}  // namespace platform::registry

/*
 * Keeps a tree of keys with typed values in one INI file: a key path is a section name, and a
 * value is a line whose text starts with a mark for its type. Hive's methods first bring the path
 * to one spelling with CanonicalKey, then look for the section under the spelling the file uses,
 * and leave the file access to the INI module. A Hive holds nothing but the file name, so a change
 * made to the file by another process shows at the next call. Names and paths compare without
 * regard to ASCII letter case.
 */
#include "platform/registry.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/ini.h"

namespace platform::registry {
namespace {

// EncodeValue puts a mark before the text, so a string that itself reads dword:5 is stored as
// sz:dword:5 and comes back as a string. The string mark also shields leading blanks and enclosing
// quotes, which the INI reader would strip from a bare value.
constexpr const char* kDwordMark = "dword:";
constexpr const char* kStringMark = "sz:";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A key path in its one spelling: segments joined by single backslashes, with
// no empty segment. Nothing when a segment could not stand in a section
// header as it is (brackets, line breaks, blanks at its ends).
std::optional<std::string> CanonicalKey(const std::string& key) {
  std::string out;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    const std::string segment = key.substr(start, end - start);
    if (!segment.empty()) {
      // The INI reader trims section names, so a blank at either end of the whole path would not
      // read back.
      if (IsBlank(segment.front()) || IsBlank(segment.back())) return std::nullopt;
      for (char c : segment)
        if (c == '[' || c == ']' || c == '\n' || c == '\r' || c == '\0') return std::nullopt;
      if (!out.empty()) out += '\\';
      out += segment;
    }
    start = end + 1;
  }
  // A path of nothing but backslashes means the root, which has no section of its own and so is
  // not a key here.
  if (out.empty()) return std::nullopt;
  return out;
}

// A value name must read back as the same key of its section.
bool ValidName(const std::string& name) {
  if (name.empty() || IsBlank(name.front()) || IsBlank(name.back())) return false;
  // The INI reader takes a line starting with '[' as a section header and gives one starting with
  // ';' no key. An '=' inside the name would end the key too early.
  if (name.front() == '[' || name.front() == ';') return false;
  for (char c : name)
    if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

// The section that holds key as the file spells it (a hand-written file may
// spell the path with other letter case or stray backslashes).
std::optional<std::string> FindSection(const std::string& file, const std::string& canonical) {
  // The name is returned as written because the INI lookup ignores letter case but not stray
  // backslashes. If two sections spell the same path, the first one is used.
  for (const std::string& name : ini::ReadSectionNames(file)) {
    const auto c = CanonicalKey(name);
    if (c && EqualNoCase(*c, canonical)) return name;
  }
  return std::nullopt;
}

// The stored text of a value, as the INI module reads it.
std::optional<std::string> RawValue(const std::string& file, const std::string& key,
                                    const std::string& name) {
  if (!ValidName(name)) return std::nullopt;
  const auto canonical = CanonicalKey(key);
  if (!canonical) return std::nullopt;
  const auto section = FindSection(file, *canonical);
  if (!section) return std::nullopt;
  for (const auto& [k, v] : ini::ReadSection(*section, file))
    if (EqualNoCase(k, name)) return v;
  return std::nullopt;
}

// Eight digits at most, so the shifts cannot push a digit out of the 32 bits. For "1f" the value
// goes from 1 to 16 + 15 = 31; a sign, a blank or a 0x prefix gives nothing.
std::optional<std::uint32_t> ParseHex32(const std::string& digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = (value << 4) | d;
  }
  return value;
}

}  // namespace

std::string EncodeValue(const Value& value) {
  if (value.type == ValueType::Dword) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value.number));
    return kDwordMark + std::string(buf);
  }
  return kStringMark + value.text;
}

// A dword mark with bad digits gives nothing instead of falling back to a string. Text without a
// mark counts as a string, so a plain hand-written line can be read.
std::optional<Value> DecodeValue(const std::string& stored) {
  Value v;
  if (StartsWithNoCase(stored, kDwordMark)) {
    const auto n = ParseHex32(stored.substr(std::string(kDwordMark).size()));
    if (!n) return std::nullopt;
    v.type = ValueType::Dword;
    v.number = *n;
    return v;
  }
  v.type = ValueType::String;
  v.text = StartsWithNoCase(stored, kStringMark) ? stored.substr(std::string(kStringMark).size()) : stored;
  return v;
}

Hive::Hive(std::string file) : m_file(std::move(file)) {}

bool Hive::KeyExists(const std::string& key) const {
  const auto canonical = CanonicalKey(key);
  if (!canonical) return false;
  for (const std::string& name : ini::ReadSectionNames(m_file)) {
    const auto c = CanonicalKey(name);
    // A key also exists when just a deeper one has a section: A\B is enough for A. The added
    // backslash keeps a section named AB from counting as a subkey of A.
    if (c && (EqualNoCase(*c, *canonical) || StartsWithNoCase(*c, *canonical + "\\"))) return true;
  }
  return false;
}

// Lists the direct children, in file order, including those known just from deeper paths. With the
// sections A\B\C, A\b and A\D, the key A gives B and D: the first spelling of a child is kept.
std::vector<std::string> Hive::SubKeys(const std::string& key) const {
  std::string prefix;
  if (const auto canonical = CanonicalKey(key)) {
    // The closing backslash leaves out the key itself and its longer-named neighbours. For the
    // root the prefix stays empty, so all valid section names match.
    prefix = *canonical + "\\";
  } else {
    // Only an empty path (the hive's root) may fail to be a key path here.
    for (char c : key)
      if (c != '\\') return {};
  }
  std::vector<std::string> out;
  for (const std::string& name : ini::ReadSectionNames(m_file)) {
    const auto c = CanonicalKey(name);
    if (!c || !StartsWithNoCase(*c, prefix) || c->size() == prefix.size()) continue;
    const std::string rest = c->substr(prefix.size());
    const std::string child = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const auto& o : out) seen = seen || EqualNoCase(o, child);
    if (!seen) out.push_back(child);
  }
  return out;
}

std::optional<Value> Hive::ReadValue(const std::string& key, const std::string& name) const {
  const auto raw = RawValue(m_file, key, name);
  if (!raw) return std::nullopt;
  return DecodeValue(*raw);
}

// A value of the other type gives nothing, just like a missing one: a stored string "5" is not
// converted.
std::optional<std::uint32_t> Hive::ReadDword(const std::string& key, const std::string& name) const {
  const auto v = ReadValue(key, name);
  if (!v || v->type != ValueType::Dword) return std::nullopt;
  return v->number;
}

std::optional<std::string> Hive::ReadString(const std::string& key, const std::string& name) const {
  const auto v = ReadValue(key, name);
  if (!v || v->type != ValueType::String) return std::nullopt;
  return v->text;
}

bool Hive::WriteDword(const std::string& key, const std::string& name, std::uint32_t value) {
  return Write(key, name, EncodeValue(Value{ValueType::Dword, {}, value}));
}

bool Hive::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  return Write(key, name, EncodeValue(Value{ValueType::String, value, 0}));
}

// Path and name are checked before anything on disk is touched, so a refused write creates no
// folder.
bool Hive::Write(const std::string& key, const std::string& name, const std::string& stored) {
  const auto canonical = CanonicalKey(key);
  if (!canonical || !ValidName(name)) return false;
  const std::filesystem::path path(m_file);
  // A folder that cannot be made is the failure, with its reason in errno.
  if (path.has_parent_path() && !files::MakeFolders(path.parent_path().string())) return false;
  // Writing under the file's own spelling adds to the existing section; the canonical spelling is
  // used for a new one.
  const std::string section = FindSection(m_file, *canonical).value_or(*canonical);
  return ini::WriteString(section, name, stored, m_file);
}

bool Hive::DeleteValue(const std::string& key, const std::string& name) {
  if (!RawValue(m_file, key, name)) return true;  // nothing to remove: touch nothing
  // The path can be dereferenced because RawValue found a value, which it does for valid paths
  // alone. The section is looked up again and may be gone by now if another process changed the
  // file.
  const auto section = FindSection(m_file, *CanonicalKey(key));
  if (!section) return true;
  // The INI delete also reports success when it found no such key, so the value is read once more
  // to confirm that it is gone.
  return ini::DeleteKey(*section, name, m_file) && !RawValue(m_file, key, name);
}

}  // namespace platform::registry

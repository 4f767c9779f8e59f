#include "platform/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/files.h"

namespace platform::ini {
namespace {

std::string Trim(std::string_view s) {
  const char* ws = " \t\r\n";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The value of a "key=value" line: after the first '=', trimmed and unquoted.
std::string ValueOf(const std::string& line) {
  return Unquote(Trim(std::string_view(line).substr(line.find('=') + 1)));
}

// One mutex per settings file within the process.
std::mutex& FileMutex(const std::string& file) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::lock_guard<std::mutex> g(tableLock);
  std::error_code ec;
  auto path = std::filesystem::absolute(file, ec);
  auto& m = table[ec ? file : path.lexically_normal().string()];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// Holds the in-process mutex and an advisory lock on the file's folder, so
// that other processes using this module wait for a write in progress. The
// folder, not the file: a write replaces the file by a rename, so a lock on
// the file would be held on the one it replaced; and a lock file of its own
// beside every settings file would be left behind wherever the file goes.
class FileLock {
 public:
  explicit FileLock(const std::string& file) : m_guard(FileMutex(file)) {
    m_fd = ::open(platform::files::FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0) {
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::lock_guard<std::mutex> m_guard;
  int m_fd = -1;
};

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The parsed settings files, so that a read does not parse a whole file
// again: an entry holds while the file is the same one (a write replaces it
// by a rename, so another process's write gives it a new inode) with the
// same modification time and size. The program's own writes put their text
// in at once.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t mtimeNs = 0;
  off_t size = 0;
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> StampOf(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
               st.st_size};
}

struct Cached {
  Stamp stamp;
  std::shared_ptr<const Document> document;
  std::uint64_t lastUse = 0;
};

std::mutex g_cacheLock;
std::uint64_t g_uses = 0;  // under g_cacheLock
std::map<std::string, Cached>& Cache() {
  static std::map<std::string, Cached> cache;
  return cache;
}
// Many meta files are read once each by a rebuild: the cache stays small,
// and the file used longest ago gives way, never the settings file that is
// read all the time.
constexpr std::size_t kMaxCached = 32;

void Remember(const std::string& file, const Stamp& stamp, std::shared_ptr<const Document> document) {
  std::lock_guard<std::mutex> g(g_cacheLock);
  auto& cache = Cache();
  if (cache.size() >= kMaxCached && cache.find(file) == cache.end())
    cache.erase(std::min_element(cache.begin(), cache.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    }));
  cache[file] = Cached{stamp, std::move(document), ++g_uses};
}

std::shared_ptr<const Document> Parsed(const std::string& file) {
  static const auto empty = std::make_shared<const Document>();
  const auto stamp = file.empty() ? std::nullopt : StampOf(file);
  if (!stamp) return empty;
  {
    std::lock_guard<std::mutex> g(g_cacheLock);
    const auto it = Cache().find(file);
    if (it != Cache().end() && it->second.stamp == *stamp) {
      it->second.lastUse = ++g_uses;
      return it->second.document;
    }
  }
  auto document = std::make_shared<const Document>(ReadAll(file));
  // Only a file that stayed the same while it was read is remembered.
  if (StampOf(file) == stamp) Remember(file, *stamp, document);
  return document;
}

template <typename Edit>
bool Modify(const std::string& file, Edit edit) {
  if (file.empty()) return false;  // no settings file yet: nothing can be written
  FileLock lock(file);
  auto document = std::make_shared<Document>(ReadAll(file));
  if (!edit(*document)) return true;  // nothing to change
  if (!files::WriteFileAtomically(file, document->Text())) return false;
  if (const auto stamp = StampOf(file)) Remember(file, *stamp, std::move(document));
  return true;
}

}  // namespace

int ParseProfileInt(const std::string& text, int def) {
  const std::string t = Trim(text);
  if (t.empty()) return def;
  std::size_t i = 0;
  bool negative = false;
  if (t[i] == '-' || t[i] == '+') {
    negative = t[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  unsigned long long value = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) value &= 0xFFFFFFFFull;  // wraps as a 32-bit value would
  }
  auto u = static_cast<unsigned>(value);
  if (negative) u = 0u - u;
  return static_cast<int>(u);
}

// ---- the parsed text ---------------------------------------------------------------

Document::Document(std::string_view text) {
  // Lines end at '\n' (a '\r' before it goes too); a last line needs none.
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t end = std::min(text.find('\n', p), text.size());
    std::string raw(text.substr(p, end - p));
    p = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      const auto close = t.find(']');
      Section s;
      s.name =
          Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      s.header = std::move(raw);
      m_sections.push_back(std::move(s));
      continue;
    }
    Line line{std::move(raw), {}};
    const auto eq = line.text.find('=');
    if (eq != std::string::npos && !t.empty() && t.front() != ';')
      line.key = Trim(std::string_view(line.text).substr(0, eq));
    m_sections.back().lines.push_back(std::move(line));
  }
}

Document Document::Load(const std::string& file) { return Document(ReadAll(file)); }

const Document::Section* Document::Find(const std::string& name) const {
  for (std::size_t i = 1; i < m_sections.size(); ++i)
    if (EqualNoCase(m_sections[i].name, name)) return &m_sections[i];
  return nullptr;
}

Document::Section* Document::Find(const std::string& name) {
  return const_cast<Section*>(std::as_const(*this).Find(name));
}

std::string Document::ReadString(const std::string& section, const std::string& key, const std::string& def,
                                 std::size_t maxLength) const {
  std::string result = def;
  if (const Section* s = Find(section)) {
    for (const auto& l : s->lines) {
      if (!l.key.empty() && EqualNoCase(l.key, key)) {
        result = ValueOf(l.text);
        break;
      }
    }
  }
  if (maxLength && result.size() > maxLength) result.resize(maxLength);
  return result;
}

int Document::ReadInt(const std::string& section, const std::string& key, int def) const {
  static const std::string missing("\x01missing\x01");
  const std::string v = ReadString(section, key, missing);
  if (v == missing) return def;
  return ParseProfileInt(v, def);
}

std::vector<std::pair<std::string, std::string>> Document::ReadSection(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const Section* s = Find(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) out.emplace_back(l.key, ValueOf(l.text));
  return out;
}

std::vector<std::string> Document::ReadSectionNames() const {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < m_sections.size(); ++i) out.push_back(m_sections[i].name);
  return out;
}

bool Document::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A line break in a value would start a new key or section.
  std::string clean = value;
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  Section* s = Find(section);
  if (!s) {
    Section n;
    n.name = section;
    n.header = "[" + section + "]";
    m_sections.push_back(std::move(n));
    s = &m_sections.back();
  }
  for (auto& l : s->lines) {
    if (!l.key.empty() && EqualNoCase(l.key, key)) {
      l.text = l.key + "=" + clean;
      return true;
    }
  }
  // New keys go after the section's last key, before trailing blank lines.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && Trim(std::prev(pos)->text).empty()) --pos;
  s->lines.insert(pos, Line{key + "=" + clean, key});
  return true;
}

bool Document::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = Find(section);
  if (!s) return false;
  const auto before = s->lines.size();
  std::erase_if(s->lines, [&](const Line& l) { return !l.key.empty() && EqualNoCase(l.key, key); });
  return s->lines.size() != before;
}

bool Document::DeleteSection(const std::string& section) {
  const auto before = m_sections.size();
  std::erase_if(m_sections,
                [&](const Section& s) { return !s.header.empty() && EqualNoCase(s.name, section); });
  return m_sections.size() != before;
}

std::string Document::Text() const {
  std::string out;
  for (const auto& s : m_sections) {
    if (!s.header.empty()) out += s.header + "\n";
    for (const auto& l : s.lines) out += l.text + "\n";
  }
  return out;
}

// ---- the file ------------------------------------------------------------------------

// Readers take no lock: a write replaces the file by a rename, so a reader
// sees either the old file or the new one.
std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                       const std::string& file, std::size_t maxLength) {
  return Parsed(file)->ReadString(section, key, def, maxLength);
}

int ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) {
  return Parsed(file)->ReadInt(section, key, def);
}

bool WriteString(const std::string& section, const std::string& key, const std::string& value,
                 const std::string& file) {
  return Modify(file, [&](Document& document) { return document.WriteString(section, key, value); });
}

bool WriteInt(const std::string& section, const std::string& key, int value, const std::string& file) {
  return WriteString(section, key, std::to_string(value), file);
}

bool DeleteKey(const std::string& section, const std::string& key, const std::string& file) {
  return Modify(file, [&](Document& document) { return document.DeleteKey(section, key); });
}

bool DeleteSection(const std::string& section, const std::string& file) {
  return Modify(file, [&](Document& document) { return document.DeleteSection(section); });
}

std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section,
                                                             const std::string& file) {
  return Parsed(file)->ReadSection(section);
}

std::vector<std::string> ReadSectionNames(const std::string& file) {
  return Parsed(file)->ReadSectionNames();
}

}  // namespace platform::ini

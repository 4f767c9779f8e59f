/*
 * Supplies the program's user-visible texts by number, from a language module when one is loaded
 * and otherwise from the built-in English. ParseTextSource turns a module or the built-in source
 * into a map of texts, Init picks and publishes the module, and GetText looks a number up there
 * first and in the built-in texts second. FormatTextArgs fills such a text with typed arguments
 * through a printf of its own, so that a translation can't make it read arguments that were not
 * passed. The loaded module sits behind a shared pointer guarded by m_mutex, so readers keep their
 * copy while Init or Free replaces it.
 */
#include "core/text_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/main_frame_services.h"
#include "platform/ini.h"
#include "resources/texts_en.h"

CTextTable g_TextTable;

namespace {

constexpr const char* kSection = "LANGUAGE";
constexpr const char* kKeyModule = "LanguageDLL";
constexpr const char* kKeyCode = "Language";
constexpr std::size_t kMaxModuleName = 127;          // longest [LANGUAGE] LanguageDLL value taken
constexpr std::uintmax_t kMaxModuleSize = 4u << 20;  // a module larger than this is not read
// Bounds the output a format from a text file can ask for. ParseConversion leaves a conversion
// with a larger literal width or precision unformatted, while FormatPrintf clamps a width or
// precision passed as an argument.
constexpr int kMaxFieldWidth = 4096;                 // longest printf width or precision honoured

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The unsigned decimal value of a whole text, or nothing.
std::optional<unsigned long> ParseUnsigned(const std::optional<std::string>& text) {
  // Nine digits at most keep the value below 1,000,000,000, which fits an unsigned long of 32 bits
  // too, so the loop needs no overflow check.
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  unsigned long value = 0;
  for (char c : *text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

// One quoted text starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<std::string> ParseQuoted(std::string_view s, std::size_t& pos) {
  // An unknown escape or a missing closing quote gives nothing, and pos is then somewhere inside
  // the text; callers may use pos only after a success.
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    const char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= s.size()) return std::nullopt;
    switch (s[pos]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The file as a text source, or nothing when it cannot be read as one.
std::optional<TextSource> LoadModule(const std::string& path) {
  std::error_code ec;
  // Folders and devices are refused here, and the size is checked before any byte is read, so a
  // huge file costs no memory.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxModuleSize) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  TextSource source =
      ParseTextSource(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // One name, code or text is enough to count as a module: lines that failed to parse are only
  // listed in problems and do not reject the file.
  if (!source.name && !source.code && source.texts.empty()) return std::nullopt;  // not a module at all
  return source;
}

// The two letters after the prefix in a module name, empty without the prefix.
std::string CodeOfName(const std::string& name, const std::string& prefix) {
  // The shape of the name is not checked here; IsLanguageFileName does that. With prefix "Lang", a
  // name starting "LangDE" gives "DE". A name that ends right after the prefix gives an empty
  // code.
  const auto at = name.find(prefix);
  if (at == std::string::npos) return {};
  return name.substr(at + prefix.size(), 2);
}

std::string LocaleLanguageCode() {
  // The first of these variables that is set and not empty decides, even when its value is
  // unusable: the later ones are then not asked. "de_DE.UTF-8" gives "DE".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    const std::string v = value;
    // Without this test "POSIX" would pass the two-letter test below and become the language "PO".
    if (v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) return "EN";
    if (v.size() >= 2 && IsAsciiLetter(v[0]) && IsAsciiLetter(v[1])) {
      std::string code = v.substr(0, 2);
      for (char& c : code) c = static_cast<char>(c >= 'a' ? c - 32 : c);
      return code;
    }
    return "EN";
  }
  return "EN";
}

// ---- printf conversions ----------------------------------------------------

struct Conversion {
  std::size_t begin = 0, end = 0;  // the conversion's text in the format
  std::string flags;
  int width = -1;      // -1 none, -2 star
  int precision = -1;  // -1 none, -2 star
  char kind = '!';     // as FormatConversions gives it
  char letter = 0;     // the conversion letter itself
};

// The conversion starting at format[pos] == '%'; nothing for "%%".
std::optional<Conversion> ParseConversion(std::string_view f, std::size_t pos) {
  // The end is past the '%' in each result returned, so callers that continue at end make
  // progress. A '%' that ends the format gives letter 0 and kind '!'.
  Conversion c;
  c.begin = pos++;
  if (pos < f.size() && f[pos] == '%') return std::nullopt;
  auto number = [&](int& out) {
    if (pos < f.size() && f[pos] == '*') {
      out = -2;
      ++pos;
      return;
    }
    if (pos >= f.size() || !IsDigit(f[pos])) return;
    long value = 0;
    while (pos < f.size() && IsDigit(f[pos])) {
      // Stops at 4097, one above the limit, so a long run of digits can't overflow and is still
      // recognised as too large: "%99999d" ends with width 4097 and kind '!'.
      value = std::min<long>(value * 10 + (f[pos] - '0'), kMaxFieldWidth + 1);
      ++pos;
    }
    out = static_cast<int>(value);
  };
  // The flags are taken before the width, so in "%05d" the 0 is a flag and the width is 5.
  while (pos < f.size() && std::string_view("-+ #0'").find(f[pos]) != std::string_view::npos)
    c.flags += f[pos++];
  number(c.width);
  // For "%1$s" the 1 has been read as the width and the '$' now becomes the letter. The conversion
  // ends there with kind '!', FormatPrintf copies "%1$" and the "s" follows as plain text, so the
  // whole appears unchanged.
  bool positional = pos < f.size() && f[pos] == '$';
  if (pos < f.size() && f[pos] == '.') {
    ++pos;
    // A '.' without digits means precision 0, as in printf; number() leaves the value alone when
    // no digit follows.
    c.precision = 0;
    number(c.precision);
  }
  while (pos < f.size() && std::string_view("hlLqjzt").find(f[pos]) != std::string_view::npos) ++pos;
  // The length modifiers skipped before this are not kept: arguments arrive as 64-bit integers or
  // doubles, and FormatPrintf adds the "ll" that fits them.
  if (pos < f.size()) c.letter = f[pos++];
  c.end = pos;
  if (positional || c.width > kMaxFieldWidth || c.precision > kMaxFieldWidth) return c;  // kind '!'
  switch (c.letter) {
    case 'd':
    case 'i':
      c.kind = 'd';
      break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      c.kind = 'u';
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      c.kind = 'f';
      break;
    case 's':
      c.kind = 's';
      break;
    case 'c':
      c.kind = 'c';
      break;
    // FormatPrintf copies these as they stand and never hands them to snprintf, which matters for
    // %n because it would write to memory.
    default:
      c.kind = '!';
      break;  // %n, %p and anything unknown
  }
  return c;
}

// Converts whatever was passed, so a mismatch between conversion and argument can't misread
// memory: a missing argument or a text counts as 0.
long long AsSigned(const FormatArg* arg) {
  if (!arg) return 0;
  if (auto* v = std::get_if<long long>(arg)) return *v;
  // A value above the signed range turns negative here, and the cast back in FormatPrintf's 'u'
  // case restores it: 2^64-1 becomes -1 and prints as 18446744073709551615.
  if (auto* v = std::get_if<unsigned long long>(arg)) return static_cast<long long>(*v);
  if (auto* v = std::get_if<double>(arg)) {
    // Only NaN differs from itself. It has no integer value and the clamp below would not remove
    // it.
    if (!(*v == *v)) return 0;
    // Converting a double outside the range of long long is undefined, so it is held at 9.2e18,
    // just below 2^63 (about 9.223e18).
    return static_cast<long long>(std::clamp(*v, -9.2e18, 9.2e18));
  }
  return 0;
}

double AsDouble(const FormatArg* arg) {
  if (!arg) return 0;
  if (auto* v = std::get_if<double>(arg)) return *v;
  if (auto* v = std::get_if<unsigned long long>(arg)) return static_cast<double>(*v);
  if (auto* v = std::get_if<long long>(arg)) return static_cast<double>(*v);
  return 0;
}

std::string AsText(const FormatArg* arg) {
  if (!arg) return {};
  if (auto* v = std::get_if<std::string>(arg)) return *v;
  if (auto* v = std::get_if<long long>(arg)) return std::to_string(*v);
  if (auto* v = std::get_if<unsigned long long>(arg)) return std::to_string(*v);
  // Only doubles get this far, and "%g" with its six significant digits stays far below 64
  // characters.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", AsDouble(arg));
  return buf;
}

// The spec must hold exactly one conversion that matches the value's type; FormatPrintf builds it
// that way. The values are plain numbers or pointers, so they can be passed to snprintf a second
// time.
template <class... T>
void AppendPrintf(std::string& out, const std::string& spec, T... values) {
  char small[256];
  const int n = std::snprintf(small, sizeof small, spec.c_str(), values...);
  if (n < 0) return;
  // snprintf returns the full length without the terminating zero: 255 characters still fit the
  // buffer of 256, while 256 would have been cut and are formatted again in a string of the right
  // size.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), values...);
  out.append(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

// ---- text sources ------------------------------------------------------------

TextSource ParseTextSource(std::string_view content) {
  // Each entry is one line: a key, then a quoted text. A faulty line is noted with its number and
  // skipped, so one mistake does not cost the rest of the source. The results are copies and do
  // not depend on content afterwards.
  TextSource source;
  std::size_t lineNo = 0;
  while (!content.empty()) {
    const auto eol = content.find('\n');
    std::string_view line = content.substr(0, eol);
    content = eol == std::string_view::npos ? std::string_view() : content.substr(eol + 1);
    ++lineNo;
    // Trimming also removes the '\r' of files with CRLF line ends, which would otherwise count as
    // rubbish after the closing quote.
    line = TrimView(line);
    if (line.empty() || line.front() == '#') continue;
    auto problem = [&](const std::string& what) {
      source.problems.push_back("line " + std::to_string(lineNo) + ": " + what);
    };
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '"') ++pos;
    const std::string_view key = line.substr(0, pos);
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '"') {
      problem("no quoted text");
      continue;
    }
    auto text = ParseQuoted(line, pos);
    // After the closing quote only blanks may follow; a trailing '#' remark makes the line a
    // faulty one.
    if (!text || !TrimView(line.substr(pos)).empty()) {
      problem("bad quoted text");
      continue;
    }
    if (key == "@name" || key == "@version" || key == "@code") {
      auto& slot = key == "@name" ? source.name : key == "@version" ? source.version : source.code;
      if (slot)
        problem("repeated " + std::string(key));
      else
        slot = std::move(*text);
      continue;
    }
    // At most four digits keep std::stoi from throwing on an overflow. Leading zeros are allowed,
    // so "0012" and "12" are the same text and the second one counts as repeated.
    if (key.empty() || key.size() > 4 || !std::all_of(key.begin(), key.end(), IsDigit)) {
      problem("bad text number");
      continue;
    }
    const int n = std::stoi(std::string(key));
    if (n >= CTextTable::kCount) {
      problem("text number out of range");
      continue;
    }
    // The first text under a number stays; emplace does not replace it.
    if (!source.texts.emplace(n, std::move(*text)).second) problem("repeated text " + std::to_string(n));
  }
  return source;
}

const TextSource& BuiltInTexts() {
  // Parsed on the first call and kept until the program ends. The initialisation of a local static
  // is thread-safe, and the texts are not changed afterwards, so they are read without a lock.
  static const TextSource source = ParseTextSource(std::string_view(kBuiltInTextsSource, kBuiltInTextsSize));
  return source;
}

// ---- formatting ----------------------------------------------------------------

std::string FormatConversions(std::string_view format) {
  // Reduces a format to the sequence of arguments it takes, for comparing two formats: "%d of %*s"
  // gives "d*s", and both "%5i" and "%ld" give "d". Width, flags and "%%" leave no trace.
  std::string kinds;
  for (std::size_t pos = format.find('%'); pos != std::string_view::npos; pos = format.find('%', pos)) {
    const auto c = ParseConversion(format, pos);
    if (!c) {
      // Both characters are skipped, or the second '%' would be taken as the start of a
      // conversion.
      pos += 2;
      continue;
    }
    if (c->width == -2) kinds += '*';
    if (c->precision == -2) kinds += '*';
    kinds += c->kind;
    pos = c->end;
  }
  return kinds;
}

std::string FormatPrintf(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t next = 0;
  // Arguments are used up in order. Once they run out the result is null, which the As...
  // functions turn into 0 or an empty text; surplus arguments are ignored.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
  std::size_t pos = 0;
  while (pos < format.size()) {
    const auto percent = format.find('%', pos);
    out.append(
        format.substr(pos, percent == std::string_view::npos ? std::string_view::npos : percent - pos));
    if (percent == std::string_view::npos) break;
    const auto c = ParseConversion(format, percent);
    if (!c) {
      out += '%';
      pos = percent + 2;
      continue;
    }
    pos = c->end;
    // Copied literally and without taking an argument, so the conversions after it still get
    // theirs.
    if (c->kind == '!') {
      out.append(format.substr(c->begin, c->end - c->begin));
      continue;
    }
    std::string spec = "%" + c->flags;
    // A star takes its argument before the value does, as in printf. A negative width gives "%-5",
    // which aligns to the left, again as printf does.
    if (c->width == -2)
      spec += std::to_string(std::clamp<long long>(AsSigned(take()), -kMaxFieldWidth, kMaxFieldWidth));
    else if (c->width >= 0)
      spec += std::to_string(c->width);
    if (c->precision == -2)
      spec += "." + std::to_string(std::clamp<long long>(AsSigned(take()), -1, kMaxFieldWidth));
    else if (c->precision >= 0)
      spec += "." + std::to_string(c->precision);
    const FormatArg* arg = take();
    switch (c->kind) {
      case 'd':
        AppendPrintf(out, spec + "lld", AsSigned(arg));
        break;
      case 'u':
        // The original letter is kept because kind 'u' also covers octal and hexadecimal output.
        AppendPrintf(out, spec + "ll" + c->letter, static_cast<unsigned long long>(AsSigned(arg)));
        break;
      case 'f':
        AppendPrintf(out, spec + c->letter, AsDouble(arg));
        break;
      case 'c':
        AppendPrintf(out, spec + "c", static_cast<int>(AsSigned(arg)));
        break;
      default:
        AppendPrintf(out, spec + "s", AsText(arg).c_str());
        break;
    }
  }
  return out;
}

// ---- the table -------------------------------------------------------------------

struct CTextTable::Loaded {
  std::string fileName;
  TextSource module;
};

CTextTable::CTextTable() = default;
CTextTable::~CTextTable() = default;

bool CTextTable::IsLanguageFileName(const std::string& name, const std::string& prefix) {
  const std::string ext = kExtension;
  // The exact length is tested first, which makes the indexing below valid. Prefix, two letters
  // and extension leave no room for a folder separator beyond what the prefix itself holds. Upper
  // and lower case count as different in prefix and extension.
  return !prefix.empty() && name.size() == prefix.size() + 2 + ext.size() &&
         name.compare(0, prefix.size(), prefix) == 0 && IsAsciiLetter(name[prefix.size()]) &&
         IsAsciiLetter(name[prefix.size() + 1]) && name.compare(prefix.size() + 2, ext.size(), ext) == 0;
}

std::shared_ptr<const CTextTable::Loaded> CTextTable::Current() const {
  // The returned copy keeps the module alive for the caller even if Free runs meanwhile.
  std::lock_guard lock(m_mutex);
  return m_current;
}

std::string CTextTable::SettingsFile() const {
  std::lock_guard lock(m_mutex);
  // Before Init, or after an Init without a settings file, the program-wide file is used.
  return m_strSettingsFile.empty() ? g_SettingsFile : m_strSettingsFile;
}

int CTextTable::Init(const std::string& programFolder, const std::string& prefix,
                     const std::string& settingsFile, bool writeBack, const std::string& filter) {
  // Set before Free drops the old module, so that a GetText from another thread waits instead of
  // answering in English.
  m_bLoading = true;
  Free();
  {
    std::lock_guard lock(m_mutex);
    m_strProgramFolder = programFolder;
    m_strPrefix = prefix;
    m_strSettingsFile = settingsFile;
  }
  std::string name = settingsFile.empty()
                         ? std::string()
                         : platform::ini::ReadString(kSection, kKeyModule, "", settingsFile, kMaxModuleName);
  // GetLanguageCode reads through SettingsFile, so the members above must be set first. An empty
  // code gives a name without the two letters, which IsLanguageFileName refuses, and the built-in
  // texts are used.
  if (name.empty()) name = prefix + GetLanguageCode() + kExtension;
  const std::string code = CodeOfName(name, prefix);

  // The settings file is open to anyone: only a plain module name of the
  // expected shape is looked up, and only in the program folder.
  std::optional<TextSource> module;
  if (IsLanguageFileName(name, prefix) && (filter == kAnyLanguage || filter == code)) {
    std::filesystem::path path(programFolder);
    module = LoadModule((path / name).string());
    // A module may leave out its code, but one that contradicts its file name is not used.
    if (module && module->code && *module->code != code) module.reset();
  }

  int result = 0;
  if (settingsFile.empty()) writeBack = false;
  if (module) {
    if (writeBack) {
      const auto theirs = ParseUnsigned(module->version);
      const auto ours = ParseUnsigned(BuiltInTexts().version);
      // The result is 1 when the module is older than the built-in texts; it is used all the same.
      // Without write-back, or when either version is not a plain number, the result stays 0.
      if (theirs && ours && *theirs < *ours) result = 1;
      platform::ini::WriteString(kSection, kKeyModule, name, settingsFile);
      platform::ini::WriteString(kSection, kKeyCode, code, settingsFile);
    }
    auto loaded = std::make_shared<Loaded>();
    loaded->fileName = name;
    loaded->module = std::move(*module);
    // The lock is taken only once the module is complete, so readers are held up just for the
    // change of pointer.
    std::lock_guard lock(m_mutex);
    m_current = std::move(loaded);
  } else if (writeBack) {
    // Clears a module name that could not be used, so that the next Init builds the name from the
    // code "EN" instead of trying it again.
    platform::ini::WriteString(kSection, kKeyModule, "", settingsFile);
    platform::ini::WriteString(kSection, kKeyCode, "EN", settingsFile);
  }
  m_bReady = true;
  m_bLoading = false;
  return result;
}

void CTextTable::Free() {
  std::shared_ptr<const Loaded> old;
  {
    std::lock_guard lock(m_mutex);
    // The swap moves the old module out under the lock; it is released when old goes out of scope,
    // after the lock is gone, and lives on while a reader still holds it.
    old.swap(m_current);
  }
  m_bReady = false;
}

std::string CTextTable::LanguageFileName() const {
  const auto t = Current();
  return t ? t->fileName : std::string();
}

std::string CTextTable::Lookup(const Loaded* table, int n, bool quiet, bool english) const {
  // The number -1 stands for no text and is empty even when quiet is false.
  if (n == -1) return {};
  // Two further number ranges are mapped onto the table: 32001 becomes 1 and 58001 becomes 1001.
  // The range check comes afterwards and applies to the mapped number.
  if (n >= 32001 && n <= 32999)
    n -= 32000;
  else if (n >= 58001 && n <= 58999)
    n -= 57000;
  if (n < 0 || n >= kCount) return quiet ? std::string() : std::string("res:idx range err");
  if (table && !english) {
    const auto it = table->module.texts.find(n);
    // A text the module lacks falls through to the built-in one, so an incomplete translation
    // shows English in the gaps.
    if (it != table->module.texts.end()) return it->second;
  }
  const auto& builtIn = BuiltInTexts().texts;
  const auto it = builtIn.find(n);
  if (it != builtIn.end()) return it->second;
  return quiet ? std::string() : std::string("res:lookup err");
}

std::string CTextTable::GetText(int n, bool quiet) const {
  // A text asked for while Init runs waits a little for the language.
  for (int i = 0; i < 200 && m_bLoading && !m_bReady; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above lasts at most about 2 seconds (200 times 10 ms). After that the lookup goes
  // ahead with whatever is published, if need be the built-in texts.
  const auto table = Current();
  return Lookup(table.get(), n, quiet, false);
}

std::string CTextTable::FormatTextArgs(int n, const std::vector<FormatArg>& args) const {
  const std::string translated = GetText(n);
  const auto table = Current();
  const std::string english = Lookup(table.get(), n, false, true);
  // A translation is used only if it takes the same kinds of arguments in the same order. If
  // English has "%d of %s" ("ds") and the translation "%s: %d" ("sd"), the English text is
  // formatted instead.
  const bool matches = FormatConversions(translated) == FormatConversions(english);
  return FormatPrintf(matches ? translated : english, args);
}

std::string CTextTable::GetLanguageCode() const {
  const std::string file = SettingsFile();
  if (file.empty()) return LocaleLanguageCode();
  const std::string code = platform::ini::ReadString(kSection, kKeyCode, LocaleLanguageCode(), file);
  // The code names files (modules, the user guide): anything but two letters
  // (or the empty code of the built-in language) is not taken.
  if (code.empty() || (code.size() == 2 && IsAsciiLetter(code[0]) && IsAsciiLetter(code[1]))) return code;
  return LocaleLanguageCode();
}

// The code is stored as given, since GetLanguageCode checks its shape when reading. The loaded
// module stays in use until the next Init.
bool CTextTable::WriteLanguageCode(const std::string& code) const {
  const std::string file = SettingsFile();
  return !file.empty() && platform::ini::WriteString(kSection, kKeyCode, code, file);
}

LanguageList CTextTable::ListLanguages() const {
  std::string folder, prefix;
  {
    std::lock_guard lock(m_mutex);
    folder = m_strProgramFolder.empty() ? GetProgramDataFolder() : m_strProgramFolder;
    prefix = m_strPrefix;
  }
  const std::string file = SettingsFile();
  const std::string stored = file.empty()
                                 ? std::string()
                                 : platform::ini::ReadString(kSection, kKeyModule, "", file, kMaxModuleName);
  LanguageList list;
  // The built-in language is always entry 0, with an empty file name and code; ApplyLanguageChoice
  // relies on these to store "no module".
  list.entries.push_back({BuiltInTexts().name.value_or("English"), {}, {}});

  std::vector<std::string> names;
  std::error_code ec;
  // The error code overloads do not throw: a missing or unreadable folder ends the loop, and the
  // list then holds just the built-in language.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsLanguageFileName(name, prefix) && it->is_regular_file(ec)) names.push_back(name);
  }
  // Directory order is unspecified; sorting gives the entries the same positions on each call
  // while the files stay the same.
  std::sort(names.begin(), names.end());

  for (const auto& name : names) {
    const std::string code = CodeOfName(name, prefix);
    const std::string path = (std::filesystem::path(folder) / name).string();
    const auto module = LoadModule(path);
    if (!module) {
      mainframe::ShowError(FormatPrintf("Failed to load %s", {path}));
      continue;
    }
    // A missing code is taken to agree with the file name, but the name is required because it is
    // what the entry shows.
    if (module->code.value_or(code) != code || !module->name) continue;
    const int index = static_cast<int>(list.entries.size());
    list.entries.push_back({*module->name, name, code});
    // An entry at or beyond kMaxChoices is listed but not preselected, matching
    // ApplyLanguageChoice, which refuses such an index.
    if (index < kMaxChoices && name == stored) list.selected = index;
  }
  return list;
}

bool CTextTable::ApplyLanguageChoice(const LanguageList& list, int chosen) const {
  if (chosen < 0 || chosen >= kMaxChoices || chosen >= static_cast<int>(list.entries.size())) return false;
  const auto& entry = list.entries[static_cast<std::size_t>(chosen)];
  const std::string file = SettingsFile();
  if (file.empty()) return false;
  const std::string stored = platform::ini::ReadString(kSection, kKeyModule, "", file, kMaxModuleName);
  // Choosing the language already stored writes nothing and returns false. That includes the
  // built-in one, whose empty name equals an empty setting.
  if (CompareNoCase(entry.fileName, stored) == 0) return false;
  // Only the settings change here. The loaded texts stay as they are until Init reads the new
  // values, so true tells the caller that the choice differs from the stored one.
  platform::ini::WriteString(kSection, kKeyCode, entry.code, file);
  platform::ini::WriteString(kSection, kKeyModule, entry.fileName, file);
  return true;
}

#pragma once
// Every user-visible text of the program, by number, from one global table.
//
// Text N comes from the chosen language module when it has that text, else
// from the built-in English table (resources/texts_en.txt). Language modules
// are data files beside the program, named prefix + two-letter code + ".lng"
// (for example "Kestrum_DE.lng"), in the same text format as the built-in
// table:
//
//   # comment
//   @name "Deutsch"        the language's name, shown in the options page
//   @version "5"           module version; older than the program's: warning
//   @code "DE"             must equal the code in the file name
//   80 "Pause"             text 80
//
// Inside the quotes \" \\ \n \t stand for a quote, a backslash, a line end
// and a tab. Modules are only ever read as data.
//
// GetText and FormatText may be called from any thread, also while Init runs:
// a loaded language is an immutable table that is swapped in whole.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// ---- text sources --------------------------------------------------------

// The parsed contents of a text source (the built-in table or a module).
struct TextSource {
  std::optional<std::string> name;     // @name
  std::optional<std::string> version;  // @version
  std::optional<std::string> code;     // @code
  std::map<int, std::string> texts;    // number -> text
  std::vector<std::string> problems;   // "line 12: ..." for each line not taken
};

// Parses the text format above. Any bytes give a result: lines that do not
// parse, numbers outside 0..1999 and repeated numbers (the first one stays)
// are listed in problems and otherwise ignored.
TextSource ParseTextSource(std::string_view content);

// The built-in English table, parsed once.
const TextSource& BuiltInTexts();

// ---- checked printf-style formatting --------------------------------------

// One argument of a formatted text.
using FormatArg = std::variant<long long, unsigned long long, double, std::string>;

namespace text_format_detail {
template <class T>
FormatArg ToArg(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return static_cast<long long>(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<long long>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<unsigned long long>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<long long>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    const std::string_view view = value;
    return std::string(view);
  } else {
    static_assert(std::is_convertible_v<T, std::string_view>, "FormatText takes numbers and texts");
    return {};
  }
}
inline FormatArg ToArg(const char* value) { return std::string(value ? value : ""); }
inline FormatArg ToArg(char* value) { return std::string(value ? value : ""); }
}  // namespace text_format_detail

// The printf conversions of a format in order, one letter each ('d' for d
// and i, 'u' for u o x X, 'f' for floating point, 's', 'c', 'p', '*' for a
// star width or precision, '!' for anything this program never formats, such
// as %n or a positional argument). "%%" is no conversion.
std::string FormatConversions(std::string_view format);

// printf over a format and its arguments, safe whatever either holds: each
// conversion takes the next argument and converts it to what the conversion
// wants (a number for %s prints as its digits, a text for %d as 0); missing
// arguments count as 0 or empty; %n and other forms that printf would turn
// into a write or a wild read come out as they stand in the format.
std::string FormatPrintf(std::string_view format, const std::vector<FormatArg>& args);

// ---- the table -------------------------------------------------------------

// One entry of the options page's language list.
struct LanguageEntry {
  std::string name;      // shown in the list (the module's @name)
  std::string fileName;  // module file name; empty for the built-in language
  std::string code;      // two-letter code; empty for the built-in language
};

// The language list of the options page: entries in display order (the
// built-in language first) and the entry that is stored now.
struct LanguageList {
  std::vector<LanguageEntry> entries;
  int selected = 0;
};

class CTextTable {
 public:
  static constexpr int kCount = 2000;      // texts 0..1999
  static constexpr int kMaxChoices = 100;  // entries of the language list that can be chosen
  static constexpr const char* kExtension = ".lng";
  static constexpr const char* kAnyLanguage = "XX";  // the filter that lets every language through

  CTextTable();
  ~CTextTable();
  CTextTable(const CTextTable&) = delete;
  CTextTable& operator=(const CTextTable&) = delete;

  // Loads the language named by [LANGUAGE] LanguageDLL (or, when that is
  // empty, prefix + GetLanguageCode() + ".lng") from programFolder. A name that
  // is not prefix + two letters + ".lng", a module that cannot be read, or one
  // whose @code differs from the code in its name is not used. With writeBack
  // the outcome is written back to [LANGUAGE]. Returns 1 only when a module
  // was taken, writeBack is set and the module's version is lower than the
  // program's (the caller then warns with text 820), else 0. A filter other
  // than "XX" lets only the module of that code through.
  int Init(const std::string& programFolder, const std::string& prefix, const std::string& settingsFile,
           bool writeBack, const std::string& filter = kAnyLanguage);

  // Text n; never fails. n = -1 gives "". Numbers 32001-32999 and
  // 58001-58999 (command ids used as text numbers) map to n - 32000 and
  // n - 57000. Out of range gives "res:idx range err", a missing text
  // "res:lookup err", both "" with quiet.
  std::string GetText(int n, bool quiet = false) const;

  // Text n used as a printf format with the arguments. A translation whose
  // conversions differ from those of the English text is not used: the
  // English text is formatted instead.
  template <class... Args>
  std::string FormatText(int n, const Args&... args) const {
    return FormatTextArgs(n, {text_format_detail::ToArg(args)...});
  }
  std::string FormatTextArgs(int n, const std::vector<FormatArg>& args) const;

  // The installed languages for the options page; a module that cannot be
  // read is reported with "Failed to load %s" and left out.
  LanguageList ListLanguages() const;
  // Stores the chosen entry. False when nothing changed (no entry, an entry
  // beyond the first kMaxChoices, or the stored one); true when the caller
  // must restart the program to apply it.
  bool ApplyLanguageChoice(const LanguageList& list, int chosen) const;

  // [LANGUAGE] Language, default the two-letter code of the user's locale.
  std::string GetLanguageCode() const;
  bool WriteLanguageCode(const std::string& code) const;

  // Back to the built-in English table.
  void Free();

  // The loaded module's file name, empty when the built-in table is used.
  std::string LanguageFileName() const;

  // True when name is prefix + two ASCII letters + ".lng" and nothing else.
  static bool IsLanguageFileName(const std::string& name, const std::string& prefix);

 private:
  struct Loaded;
  std::shared_ptr<const Loaded> Current() const;
  std::string Lookup(const Loaded* table, int n, bool quiet, bool english) const;
  std::string SettingsFile() const;

  std::atomic<bool> m_bReady{false};
  std::atomic<bool> m_bLoading{false};
  mutable std::mutex m_mutex;  // guards the members below, never held while reading files
  std::shared_ptr<const Loaded> m_current;
  std::string m_strPrefix = "Kestrum_";
  std::string m_strProgramFolder;
  std::string m_strSettingsFile;
};

extern CTextTable g_TextTable;

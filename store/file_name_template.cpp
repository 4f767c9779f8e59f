/*
 * Builds the name of a stored file from a template and a record. The record's type selects the
 * candidate texts and the settings key, the chosen pattern is expanded from left to right, and the
 * result is cleaned as a whole. The folder is joined only after that, because cleaning would turn
 * its slashes into X. Callers can pass the time themselves or let the current one be taken.
 */
#include "store/file_name_template.h"

#include <locale.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/ini.h"

namespace {

constexpr std::size_t kIdentityCharacters = 35;

// Weekday or month name in the user's LC_TIME locale, at most 31 bytes.
std::string LocaleName(const char* picture, const SystemTime& now) {
  // Created once, at the first call, and kept for later ones, so a change of the environment after
  // that has no effect. If the user's locale cannot be loaded, the names come from the "C" locale.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }();
  std::tm tm{};
  // The remainders keep both indexes in the range strftime_l expects, whatever the fields hold:
  // month 1 becomes 0, 12 becomes 11, and an unset month 0 becomes 11.
  tm.tm_wday = now.wDayOfWeek % 7;
  tm.tm_mon = (now.wMonth + 11) % 12;
  char buf[32];
  // A name that does not fit gives n = 0 and leaves buf unspecified; building the string from n
  // then yields an empty one.
  const std::size_t n = strftime_l(buf, sizeof buf, picture, &tm, loc);
  return std::string(buf, n);
}

// Pads to at least two digits and does not cut: 7 gives "07", 123 gives "123".
std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2.2d", v);
  return buf;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// An identity as it goes into a name: leading blanks (and 0xFF bytes) and
// everything from a NUL on dropped, at most 35 characters, trailing blanks cut.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string CleanIdentity(const std::string& field) {
  std::size_t start = 0;
  while (start < field.size() && (IsBlank(field[start]) || static_cast<unsigned char>(field[start]) == 0xFF))
    ++start;
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = start; i < field.size() && field[i] != '\0'; ++i) {
    // Only the first byte of a UTF-8 character is counted, so the loop stops in front of character
    // 36 and the 35th keeps all its bytes.
    if (!IsUtf8Continuation(field[i]) && ++characters > kIdentityCharacters) break;
    out += field[i];
  }
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  return out;
}

// Near the end of s the comparison sees a shorter piece and simply fails. An i beyond s.size()
// would throw, so callers keep i inside the text.
bool At(const std::string& s, std::size_t i, const char* token) {
  return s.compare(i, std::strlen(token), token) == 0;
}

}  // namespace

std::string CleanStoredFileName(std::string name) {
  SanitizeFileName(name);
  for (std::size_t i = 0; i < name.size() && name[i] == '.'; ++i) name[i] = 'X';
  if (name.empty()) name = "X";
  if (name.size() > kMaxStoredFileName) {
    auto dot = name.rfind('.');
    // A last dot with up to 16 bytes, itself included, counts as the extension; a longer tail is
    // cut like the rest of the name.
    std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
    // A 300-byte name ending in ".ddd" keeps 255 - 4 = 251 bytes before it. name[keep] is the
    // first byte dropped; if it continues a character, the cut moves back to where that character
    // starts.
    std::size_t keep = kMaxStoredFileName - ext.size();
    while (keep > 0 && IsUtf8Continuation(name[keep])) --keep;
    name = name.substr(0, keep) + ext;
  }
  return name;
}

// The list has at least two entries, which lets ChooseFileNameTemplate fall back to index 0. An
// extra template shifts the others: for a card, index 1 is text 361 with it and text 363 without.
std::vector<std::string> FileNameTemplateCandidates(uint8_t type) {
  const bool vu = type == kStoredTypeVehicleUnit;
  std::vector<std::string> out;
  const std::string extra = g_TextTable.GetText(vu ? 375 : 365, true);
  if (!extra.empty()) out.push_back(extra);
  out.push_back(g_TextTable.GetText(vu ? 371 : 361));
  out.push_back(g_TextTable.GetText(vu ? 373 : 363));
  return out;
}

std::string ChooseFileNameTemplate(uint8_t type) {
  const auto candidates = FileNameTemplateCandidates(type);
  const char* key = type == kStoredTypeVehicleUnit ? "VUNameProforma" : "CardNameProforma";
  // The cast turns a negative setting into a huge number, so the single comparison below catches
  // both ends of the range.
  const auto choice = static_cast<unsigned>(platform::ini::ReadInt("FILES", key, 0, g_SettingsFile));
  return candidates[choice < candidates.size() ? choice : 0];
}

// Inserted text is not scanned again, so an N inside an identity stays a letter. At 14:07 on 5
// March 2024 the pattern "YYYY-MN-DD HHMM" gives "2024-03-05 1407".
std::string ExpandTemplateName(const std::string& pattern, const StoredFileRecord& record,
                               const SystemTime& now) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Lets a template show a letter that is otherwise a token: "^N" gives "N". A "^" at the very
    // end has nothing to escape and is copied.
    if (c == '^' && i + 1 < pattern.size()) {
      out += pattern[i + 1];
      i += 2;
    } else if (c == 'N' || c == 'R') {
      out += CleanIdentity(record.m_szIdentity1);
      i += 1;
    } else if (At(pattern, i, "DDD")) {
      // Longer tokens are tested before their own beginnings, here DDD before DD; the other way
      // round, "DDD" would give the day number and a stray D.
      out += LocaleName("%a", now);
      i += 3;
    } else if (At(pattern, i, "DD")) {
      out += TwoDigits(now.wDay);
      i += 2;
    } else if (At(pattern, i, "MMM") || At(pattern, i, "MNM")) {
      out += LocaleName("%b", now);
      i += 3;
    } else if (At(pattern, i, "MN")) {
      out += TwoDigits(now.wMonth);
      i += 2;
    } else if (At(pattern, i, "YYYY")) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%4.4d", now.wYear);
      out += buf;
      i += 4;
    } else if (At(pattern, i, "YY")) {
      out += TwoDigits(now.wYear % 100);
      i += 2;
    } else if (At(pattern, i, "HH")) {
      out += TwoDigits(now.wHour);
      i += 2;
    } else if (At(pattern, i, "MM")) {
      out += TwoDigits(now.wMinute);
      i += 2;
    } else if (At(pattern, i, "SS")) {
      out += TwoDigits(now.wSecond);
      i += 2;
    } else if (c == 'L' || c == 'V') {
      out += CleanIdentity(record.m_szIdentity2);
      i += 1;
    } else if (At(pattern, i, "CCC")) {
      // This text and identity 3 go in without the trimming and 35-character cut of CleanIdentity;
      // the cleaning at the end still covers them.
      out += record.m_strAuthorityNation;
      i += 3;
    } else if (At(pattern, i, "XXX")) {
      out += record.m_szIdentity3;
      i += 3;
    } else {
      out += c;
      i += 1;
    }
  }
  // Every part of the name is cleaned, the texts of the three-letter tokens
  // and the template's own characters too.
  return CleanStoredFileName(out);
}

SystemTime CurrentSystemTime() {
  SystemTime now;
  TimeRealToSystemTime(static_cast<int32_t>(std::time(nullptr)), now);
  return now;
}

std::string ExpandFileNameTemplate(const std::string& folder, const StoredFileRecord& record) {
  // The time is read once here and handed on, so the date and clock tokens of one name cannot come
  // from different moments.
  return ExpandFileNameTemplate(folder, record, CurrentSystemTime());
}

std::string ExpandFileNameTemplate(const std::string& folder, const StoredFileRecord& record,
                                   const SystemTime& now) {
  return folder + "/" + ExpandTemplateName(ChooseFileNameTemplate(record.m_nType), record, now);
}

#include "core/bytes.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files.h"

namespace {

constexpr int64_t kFileTimeEpochOffset = 11644473600LL;  // seconds from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000LL;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Broken-down UTC time of signed seconds since 1970, valid for every 32-bit value.
std::tm BrokenDown(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t rest = seconds - days * kSecondsPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(rest / 3600);
  tm.tm_min = static_cast<int>(rest / 60 % 60);
  tm.tm_sec = static_cast<int>(rest % 60);
  tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(days - DaysFromCivil(y, 1, 1));
  return tm;
}

// The user's LC_TIME locale, made once; the C locale when it cannot be had.
locale_t UserTimeLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

std::string Strftime(const char* picture, const std::tm& tm) {
  char buf[256];
  const std::size_t n = strftime_l(buf, sizeof buf, picture, &tm, UserTimeLocale());
  return std::string(buf, n);
}

// The locale's short date picture with a four-digit year, as the short date
// of desktop systems shows it.
const std::string& ShortDatePicture() {
  static const std::string picture = [] {
    std::string p = nl_langinfo_l(D_FMT, UserTimeLocale());
    if (p.empty()) p = "%m/%d/%Y";
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      if (p[i] == '%' && p[i + 1] == 'y') p[i + 1] = 'Y';
    return p;
  }();
  return picture;
}

std::string ShortDate(int64_t seconds) { return Strftime(ShortDatePicture().c_str(), BrokenDown(seconds)); }

const std::string& LongDatePicture() {
  static const std::string picture = LongDatePictureFor(nl_langinfo_l(D_FMT, UserTimeLocale()));
  return picture;
}

// Only "/" separates on Linux: a backslash or a colon is part of a name.
bool IsSeparator(char c) { return c == '/'; }

}  // namespace

// The locale's long date picture: the weekday, the day, the month's name and
// the year in the order of the locale's own short date, so that a German
// day reads "Sonntag, 31. Juli 2022" and an American one "Sunday, July 31,
// 2022". The C library keeps no long date of its own.
std::string LongDatePictureFor(const std::string& shortPicture) {
  std::size_t day = std::string::npos, month = std::string::npos, year = std::string::npos;
  bool dayDot = false;
  for (std::size_t i = 0; i + 1 < shortPicture.size(); ++i) {
    if (shortPicture[i] != '%') continue;
    std::size_t c = i + 1;
    while (c < shortPicture.size() && std::strchr("-_0^#EO", shortPicture[c]) != nullptr) ++c;
    if (c >= shortPicture.size()) break;
    switch (shortPicture[c]) {
      case 'd':
      case 'e':
        if (day == std::string::npos) {
          day = i;
          dayDot = c + 1 < shortPicture.size() && shortPicture[c + 1] == '.';
        }
        break;
      case 'm':
      case 'b':
      case 'B':
      case 'h':
        if (month == std::string::npos) month = i;
        break;
      case 'y':
      case 'Y':
      case 'C':
        if (year == std::string::npos) year = i;
        break;
      case 'D':  // %m/%d/%y
        if (month == std::string::npos) {
          month = i;
          day = i + 1;
          year = i + 2;
        }
        break;
      case 'F':  // %Y-%m-%d
        if (year == std::string::npos) {
          year = i;
          month = i + 1;
          day = i + 2;
        }
        break;
      default:
        break;
    }
    i = c;
  }
  if (day == std::string::npos || month == std::string::npos || year == std::string::npos)
    return "%A, %B %d, %Y";
  if (year < month && month < day) return "%A, %Y %B %-d";
  if (day < month) return dayDot ? "%A, %-d. %B %Y" : "%A, %-d %B %Y";
  return "%A, %B %d, %Y";
}

int32_t ReadBigEndian(const uint8_t* bytes, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  return static_cast<int32_t>(v);
}

uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t ReadBigEndian16(const uint8_t* bytes) { return (uint32_t{bytes[0]} << 8) | bytes[1]; }

void WriteBigEndian32(uint8_t* destination, uint32_t value) {
  destination[0] = static_cast<uint8_t>(value >> 24);
  destination[1] = static_cast<uint8_t>(value >> 16);
  destination[2] = static_cast<uint8_t>(value >> 8);
  destination[3] = static_cast<uint8_t>(value);
}

uint64_t ReadBcd(const uint8_t* bytes, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
  return v;
}

bool IsTimeRealValid(const uint8_t* bytes) { return ReadBigEndian32(bytes) < 0xF4865700u; }

int64_t TimeRealToFileTime(int32_t t) { return (int64_t{t} + kFileTimeEpochOffset) * kTicksPerSecond; }

bool TimeRealToSystemTime(int32_t t, SystemTime& out) {
  const std::tm tm = BrokenDown(t);
  out.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out.wDay = static_cast<uint16_t>(tm.tm_mday);
  out.wHour = static_cast<uint16_t>(tm.tm_hour);
  out.wMinute = static_cast<uint16_t>(tm.tm_min);
  out.wSecond = static_cast<uint16_t>(tm.tm_sec);
  out.wMilliseconds = 0;
  return true;
}

int64_t SystemTimeToTimeReal(const SystemTime& time) {
  return DaysFromCivil(time.wYear, time.wMonth, time.wDay) * kSecondsPerDay + time.wHour * 3600 +
         time.wMinute * 60 + time.wSecond;
}

int SafeGmTime(std::tm* out, const int64_t* time) {
  if (!time || !out || *time >= 0x80000000LL) return EINVAL;
  *out = BrokenDown(*time);
  return 0;
}

std::string FormatDateText(uint32_t t, bool longFormat) {
  const int64_t s = static_cast<int32_t>(t);
  if (longFormat) return FormatLongDate(BrokenDown(s)) + " (UTC)";
  return ShortDate(s);
}

std::string FormatLongDate(const std::tm& day) { return Strftime(LongDatePicture().c_str(), day); }

std::string FormatBigEndianDateText(const uint8_t* bytes) { return FormatDateText(ReadBigEndian32(bytes)); }

std::string FormatDateTimeText(uint32_t t) {
  if (t == 0xFFFFFFFFu) return "-";
  // The time of day belongs to the same (signed) instant as the date, before
  // 1970 too.
  const int64_t s = static_cast<int32_t>(t);
  const std::tm tm = BrokenDown(s);
  char buf[32];
  std::snprintf(buf, sizeof buf, " %2.2d:%2.2d:%2.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return ShortDate(s) + buf;
}

std::string FormatDayText(uint32_t t) {
  const int64_t s = static_cast<int32_t>(t);
  std::string weekday = Strftime("%A", BrokenDown(s));
  if (weekday.size() > 31) weekday.resize(31);
  return ShortDate(s) + " " + weekday;
}

std::string FormatSystemTimeText(const SystemTime& time) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %2.2d:%2.2d:%2.2d", time.wHour, time.wMinute, time.wSecond);
  return ShortDate(SystemTimeToTimeReal(time)) + buf;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  return platform::files::ReadTakenIn(path, out) == platform::files::TakeIn::Read;
}

std::string ReadTextFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return {};
  // Pieces as fgets gives them: up to a line end (kept) or 1022 bytes, each
  // as a C text (to its first NUL).
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = std::min(end == std::string_view::npos ? text.size() : end + 1, at + 1022);
    std::string_view piece = text.substr(at, end - at);
    piece = piece.substr(0, piece.find('\0'));
    if (at != 0) result += "\n";
    result += piece;
    at = end;
  }
  return result;
}

std::string GetProgramFolder() {
  // Tests put language modules and user guides in a folder of their own.
  if (const char* folder = std::getenv("KESTRUM_PROGRAM_FOLDER"); folder && *folder) {
    std::string path = folder;
    if (path.back() != '/') path += '/';
    return path;
  }
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string GetProgramDataFolder() {
  const std::string folder = GetProgramFolder();
  // Installed (as <prefix>/bin/Kestrum), the guide and the language files
  // are in the install's data folder (<prefix>/share/kestrum); a build tree
  // keeps them beside the program. Only a program folder named as the
  // install's is taken for one: from anywhere else the folder beside it
  // could be anybody's.
  const std::filesystem::path programFolder = std::filesystem::path(folder).parent_path();
  if (programFolder.filename() != KESTRUM_PROGRAM_FOLDER_NAME) return folder;
  const std::filesystem::path installed = (programFolder / KESTRUM_DATA_FROM_PROGRAM).lexically_normal();
  std::error_code ec;
  return std::filesystem::is_directory(installed, ec) ? installed.string() + "/" : folder;
}

std::size_t StrLength(const char* text) { return text ? std::strlen(text) : 0; }

bool StrCopy(char* dst, std::size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return false;
  dst[0] = '\0';
  return StrAppend(dst, dstSize, src);
}

bool StrAppend(char* dst, std::size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return false;
  std::size_t len = strnlen(dst, dstSize);
  if (len == dstSize) {  // no terminator within the buffer: terminate it first
    dst[dstSize - 1] = '\0';
    return false;
  }
  if (!src) return true;
  while (*src && len + 1 < dstSize) dst[len++] = *src++;
  dst[len] = '\0';
  return *src == '\0';
}

int CompareNoCase(const char* a, const char* b) {
  if (!a) a = "";  // a missing text compares as an empty one
  if (!b) b = "";
  for (;; ++a, ++b) {
    auto x = static_cast<signed char>(*a >= 'a' && *a <= 'z' ? *a - 32 : *a);
    auto y = static_cast<signed char>(*b >= 'a' && *b <= 'z' ? *b - 32 : *b);
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
}

int CompareNoCase(const std::string& a, const std::string& b) { return CompareNoCase(a.c_str(), b.c_str()); }

std::size_t CopyTrimmedField(char* dst, const uint8_t* field, std::size_t n) {
  const std::string_view text = TrimmedField(field, n);
  if (!text.empty()) std::memcpy(dst, text.data(), text.size());
  std::memset(dst + text.size(), 0, n - text.size() + 1);
  return text.size();
}

std::string CopyTrimmedField(const uint8_t* field, std::size_t n) {
  std::string buf(n + 1, '\0');
  const std::size_t len = CopyTrimmedField(buf.data(), field, n);
  buf.resize(len);
  return buf;
}

bool IsBidiControl(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return false;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  return (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
}

void SanitizeFileName(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    // A C1 control (U+0080 to U+009F) is two bytes in UTF-8: one X for both.
    const bool c1 = u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) ++i;
    // A bidirectional embedding, override or isolate (U+202A to U+202E,
    // U+2066 to U+2069: E2 80 AA-AE, E2 81 A6-A9) would show the name's
    // characters in another order than they are ("utf<U+202E>RLO.ddd" reads
    // "utfddd.OLR"): one X for its three bytes.
    const bool bidi = IsBidiControl(text, i);
    if (bidi) i += 2;
    // A NUL too: it would end the name where the system reads it.
    const bool control = u <= 0x1F || u == 0x7F || c1 || bidi;
    out += control || std::strchr("/*<>?:|\"\\", text[i]) ? 'X' : text[i];
  }
  text = std::move(out);
}

std::string GetPathFolder(const std::string& path, const std::string& tail) {
  std::string s = path.size() >= tail.size() ? path.substr(0, path.size() - tail.size()) : std::string();
  while (!s.empty() && !IsSeparator(s.back())) s.pop_back();
  if (!s.empty() && IsSeparator(s.back()) && s.size() > 1) s.pop_back();
  return s;
}

std::string GetFileTitleFromPath(const std::string& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) start = i + 1;
  const std::string name = path.substr(start);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetCertificateAuthorityNation(const uint8_t* certificate, std::size_t length) {
  if (!certificate || length <= 8) return "   ";
  std::string nation(reinterpret_cast<const char*>(certificate + length - 7), 3);
  while (!nation.empty() && nation.back() == ' ') nation.pop_back();
  return nation;
}

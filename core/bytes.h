#pragma once
// Byte, BCD and time helpers shared by every part of the program.
//
// Tachograph time stamps (TimeReal) are 32-bit seconds since 1970-01-01 UTC,
// big-endian in the files. Every time is shown in UTC; the user's locale only
// shapes the date text.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// ---- binary readers and writers ------------------------------------------
// These take raw pointers and do not check bounds: callers check lengths first
// (ByteCursor in core/byte_cursor.h does that for parsers).

// Signed value of n bytes (1..4), most significant first; 4 bytes from 0x80
// upward give a negative value.
int32_t ReadBigEndian(const uint8_t* bytes, int n);
uint32_t ReadBigEndian32(const uint8_t* bytes);
uint32_t ReadBigEndian16(const uint8_t* bytes);
void WriteBigEndian32(uint8_t* destination, uint32_t value);
// Decimal value of n BCD bytes; nibbles above 9 are taken as they are.
uint64_t ReadBcd(const uint8_t* bytes, int n);
// True when the big-endian TimeReal is below 2100-01-01 00:00:00 UTC.
bool IsTimeRealValid(const uint8_t* bytes);

// ---- time conversions ----------------------------------------------------
// Broken-down UTC time in the shape of the platform time record the program's
// data paths were built around (day of week 0 = Sunday).
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

constexpr uint32_t kSecondsPerDay = 86400;

// 100-ns ticks since 1601-01-01 UTC of the signed time stamp.
int64_t TimeRealToFileTime(int32_t t);
// Converts the signed time stamp; false when the result cannot be represented.
bool TimeRealToSystemTime(int32_t t, SystemTime& out);
// Seconds since 1970 of the date and time fields taken as UTC; day of week and
// milliseconds are ignored.
int64_t SystemTimeToTimeReal(const SystemTime& time);
// gmtime for 64-bit times; 22 (EINVAL) without converting when time is null or
// the value is 2^31 or more, else 0.
int SafeGmTime(std::tm* out, const int64_t* time);

// Day (00:00 UTC) of a time stamp and the minute of the time within its day.
inline uint32_t DayOf(uint32_t t) { return t / kSecondsPerDay * kSecondsPerDay; }
inline uint32_t MinuteOfDay(uint32_t t) { return (t - DayOf(t)) / 60; }

// ---- date and time texts (UTC) -------------------------------------------
// The locale's short date, or with longFormat its long date (FormatLongDate)
// followed by " (UTC)".
std::string FormatDateText(uint32_t t, bool longFormat = false);
// The user's long date of a day (its weekday, day, month and year): the
// weekday, day, month name and year in the order of the locale's short date
// ("Sunday, July 31, 2022"; German "Sonntag, 31. Juli 2022").
std::string FormatLongDate(const std::tm& day);
// The long date picture (strftime) for a locale's short date picture.
std::string LongDatePictureFor(const std::string& shortPicture);
std::string FormatBigEndianDateText(const uint8_t* bytes);
// "-" for 0xFFFFFFFF, else the short date and "hh:mm:ss".
std::string FormatDateTimeText(uint32_t t);
// The short date and the weekday name.
std::string FormatDayText(uint32_t t);
std::string FormatSystemTimeText(const SystemTime& time);

// ---- files ---------------------------------------------------------------
// The whole file; false (and out empty) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// The text of a file, pieces of at most 1022 characters joined by "\n" as the
// callers expect; empty when the file cannot be opened.
std::string ReadTextFile(const std::string& path);
// Folder of the running program, with a trailing "/"; $KESTRUM_PROGRAM_FOLDER
// instead when it is set (tests).
std::string GetProgramFolder();
// The folder of the program's own files (user guide, language files): beside
// the program in a build tree, the install's data folder (by default
// <prefix>/share/kestrum) once installed.
std::string GetProgramDataFolder();

// ---- byte-string helpers -------------------------------------------------
std::size_t StrLength(const char* text);
// Bounded forms: dst holds dstSize bytes and is always terminated; the result
// is false when src had to be cut.
bool StrCopy(char* dst, std::size_t dstSize, const char* src);
bool StrAppend(char* dst, std::size_t dstSize, const char* src);
// Folds only a-z to A-Z; the difference of the first differing pair of folded
// bytes as signed bytes.
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const std::string& a, const std::string& b);
// A fixed-width field of n bytes as text: leading blanks and 0xFF skipped,
// cut at the first NUL, trailing blanks cut (the first character never).
// dst holds n + 1 bytes. Returns the length of the text.
std::size_t CopyTrimmedField(char* dst, const uint8_t* field, std::size_t n);
std::string CopyTrimmedField(const uint8_t* field, std::size_t n);
// The same text where it stands in the field, without a copy. Inline: the
// lists read a few short fields of every record.
inline std::string_view TrimmedField(const uint8_t* field, std::size_t n) {
  auto blank = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t start = 0;
  while (start < n && (field[start] == 0xFF || blank(field[start]))) ++start;
  std::size_t end = start;
  while (end < n && field[end] != 0) ++end;
  while (end - start > 1 && blank(field[end - 1])) --end;
  return {reinterpret_cast<const char*>(field + start), end - start};
}
// True when text holds, in UTF-8 at byte i, a bidirectional embedding,
// override or isolate control (U+202A to U+202E, U+2066 to U+2069).
bool IsBidiControl(std::string_view text, std::size_t i);
// Replaces control characters (C0, DEL and, in UTF-8, the C1 controls
// U+0080 to U+009F and the bidirectional controls above) and
// / * < > ? : | " \ by 'X', in place.
void SanitizeFileName(std::string& text);
// The folder of a path whose file part is tail. Only "/" separates: a
// backslash or a colon in a Linux file name is part of the name.
std::string GetPathFolder(const std::string& path, const std::string& tail);
// The file name without its extension.
std::string GetFileTitleFromPath(const std::string& path);
// The nation code inside a certificate's authority reference, or three blanks.
std::string GetCertificateAuthorityNation(const uint8_t* certificate, std::size_t length);

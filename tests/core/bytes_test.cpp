/*
 * Pins down, with literal inputs and expected results, how the byte, date, text, path and file
 * helpers behave, and above all what they do with short, null or odd input. Tests that share one
 * kind of call run a table of cases in a loop and stream the case's text into the failure message,
 * so a new case is one more row. The cursor test is the exception in style: its reads form one
 * sequence in which each step depends on where the last one left the offset. Global state is
 * touched only by the time zone test, which sets TZ and unsets it afterwards, and by the file
 * test, which works in a temporary folder it removes.
 */
#include "core/bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/byte_cursor.h"

namespace {

TEST(Bytes, BigEndianAndBcdReaders) {
  const uint8_t b[] = {0x80, 0x00, 0x01, 0xFF};
  EXPECT_EQ(ReadBigEndian(b, 1), 0x80);
  EXPECT_EQ(ReadBigEndian(b, 3), 0x800001);
  // The result is signed and 32 bits wide, so only a full four-byte value can turn negative; one
  // byte 0x80 or three bytes 0x800001 stay positive. Callers that need the upper half of the range
  // use ReadBigEndian32.
  EXPECT_LT(ReadBigEndian(b, 4), 0) << "four bytes from 0x80 are negative";
  EXPECT_EQ(ReadBigEndian32(b), 0x800001FFu);
  uint8_t w[4];
  WriteBigEndian32(w, 0x01020304u);
  EXPECT_EQ(ReadBigEndian32(w), 0x01020304u);
  const uint8_t bcd[] = {0x12, 0x34};
  EXPECT_EQ(ReadBcd(bcd, 2), 1234u);
  const uint8_t ten[] = {0x0A};
  // Each nibble is added as a decimal digit without a check: 0 * 10 + 10 gives 10, so bad BCD is
  // not reported.
  EXPECT_EQ(ReadBcd(ten, 1), 10u) << "nibble 10 is taken as it is";
}

// The limit has to be compared unsigned: 0xF48656FF has its top bit set and is still valid.
TEST(Bytes, TimeRealValidity) {
  struct {
    uint8_t b[4];
    bool valid;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, true},
      {{0xF4, 0x86, 0x56, 0xFF}, true},   // last second of 2099
      {{0xF4, 0x86, 0x57, 0x00}, false},  // 2100-01-01
      {{0xFF, 0xFF, 0xFF, 0xFF}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTimeRealValid(c.b), c.valid) << std::hex << ReadBigEndian32(c.b);
}

TEST(Bytes, TimeConversions) {
  EXPECT_EQ(TimeRealToFileTime(0), 116444736000000000LL);
  // Here the same 32 bits are taken as signed: 0xFFFFFFFF is -1, one second before 1970, which is
  // 10,000,000 ticks of 100 ns less.
  EXPECT_EQ(TimeRealToFileTime(static_cast<int32_t>(0xFFFFFFFFu)), 116444736000000000LL - 10000000LL);
  SystemTime st;
  ASSERT_TRUE(TimeRealToSystemTime(1700000000, st));  // 2023-11-14 22:13:20 UTC, a Tuesday
  EXPECT_EQ(st.wYear, 2023);
  EXPECT_EQ(st.wMonth, 11);
  EXPECT_EQ(st.wDay, 14);
  EXPECT_EQ(st.wHour, 22);
  EXPECT_EQ(st.wMinute, 13);
  EXPECT_EQ(st.wSecond, 20);
  EXPECT_EQ(st.wDayOfWeek, 2);
  EXPECT_EQ(SystemTimeToTimeReal(st), 1700000000);
  ASSERT_TRUE(TimeRealToSystemTime(-1, st));
  EXPECT_EQ(st.wYear, 1969);
  EXPECT_EQ(st.wSecond, 59);
  std::tm tm{};
  // One more than the largest signed 32-bit time. It is refused with the same code as a null
  // pointer, while success returns 0.
  const int64_t big = 0x80000000LL;
  EXPECT_EQ(SafeGmTime(&tm, &big), 22);
  EXPECT_EQ(SafeGmTime(&tm, nullptr), 22);
  const int64_t leap = 951782400;  // 2000-02-29
  ASSERT_EQ(SafeGmTime(&tm, &leap), 0);
  // tm_mon counts from 0, so 1 is February, whereas wMonth above counts from 1.
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 29);
  // 22:13:20 is 80000 seconds into the day, and 1700000000 - 80000 = 1699920000 is its midnight in
  // UTC. The minute of the day is 1333, with the 20 seconds dropped.
  EXPECT_EQ(DayOf(1700000000u), 1699920000u);
  EXPECT_EQ(MinuteOfDay(1700000000u), 22u * 60 + 13);
}

// The short date follows the locale (C here, as tests run); the texts are
// UTC whatever the machine's time zone.
TEST(Bytes, DateTextsAreUtcInAnyTimeZone) {
  // One zone on each side of UTC: at 1700000000 it is already 15 November in Auckland, and at time
  // 0 it is still 1969 in Los Angeles, so a conversion through local time would show a wrong date.
  const char* zones[] = {"UTC", "Pacific/Auckland", "America/Los_Angeles"};
  for (const char* zone : zones) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    // All bits set means no date, not the second before 1970; the neighbouring value 0xFFFFFFFE
    // below is formatted as a real time.
    EXPECT_EQ(FormatDateTimeText(0xFFFFFFFFu), "-") << zone;
    EXPECT_EQ(FormatDateTimeText(0), "01/01/1970 00:00:00") << zone;
    EXPECT_EQ(FormatDateTimeText(1700000000u), "11/14/2023 22:13:20") << zone;
    EXPECT_EQ(FormatDateText(1700000000u), "11/14/2023") << zone;
    EXPECT_EQ(FormatDateText(1700000000u, true), "Tuesday, November 14, 2023 (UTC)") << zone;
    EXPECT_EQ(FormatDayText(1700000000u), "11/14/2023 Tuesday") << zone;
    // 0x6553F100 is 1700000000, the same instant as above.
    const uint8_t be[] = {0x65, 0x53, 0xF1, 0x00};
    EXPECT_EQ(FormatBigEndianDateText(be), "11/14/2023") << zone;
  }
  ::unsetenv("TZ");
  ::tzset();
  // Before 1970 the time of day belongs to the same instant as the date.
  EXPECT_EQ(FormatDateTimeText(0xFFFFFFFFu - 1), "12/31/1969 23:59:58");
  // The day of the week stands before the day. It is 0 here although 29 February 2024 was a
  // Thursday, as the text does not depend on it.
  SystemTime st{2024, 2, 0, 29, 7, 5, 9, 0};
  EXPECT_EQ(FormatSystemTimeText(st), "02/29/2024 07:05:09");
}

// The long date takes the order of the locale's short date picture
// (nl_langinfo's D_FMT): month first as in the US, day first as in Germany
// (its day with a point) or Britain, year first as in ISO dates.
TEST(Bytes, LongDateFollowsTheShortDatesOrder) {
  struct Case {
    const char* shortPicture;
    const char* longPicture;
  };
  const Case cases[] = {
      {"%m/%d/%y", "%A, %B %d, %Y"}, {"%D", "%A, %B %d, %Y"},         {"%d.%m.%Y", "%A, %-d. %B %Y"},
      {"%d/%m/%Y", "%A, %-d %B %Y"}, {"%e-%b-%Y", "%A, %-d %B %Y"},   {"%Y-%m-%d", "%A, %Y %B %-d"},
      {"%F", "%A, %Y %B %-d"},       {"%d.%m.%y.", "%A, %-d. %B %Y"}, {"", "%A, %B %d, %Y"},
      {"%", "%A, %B %d, %Y"},        {"day %d", "%A, %B %d, %Y"},
  };
  // A picture that lacks a usable order, such as an empty one, a lone percent sign or one with
  // only a day, falls back to month first. Letters outside a percent field do not count.
  for (const Case& c : cases) EXPECT_EQ(LongDatePictureFor(c.shortPicture), c.longPicture) << c.shortPicture;
}

TEST(Bytes, CopyTrimmedField) {
  struct {
    std::vector<uint8_t> field;
    const char* text;
    const char* why;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, "", "all 0xFF"},
      {{' ', ' ', 'A', 'B', ' ', ' '}, "AB", "blanks on both sides"},
      {{'A', 'B', 'C'}, "ABC", "full width without terminator"},
      {{'A', 0, 'C'}, "A", "cut at the first NUL"},
      {{' ', ' ', ' '}, "", "only blanks"},
      {{'X', ' ', 0xFF}, "X \xFF", "trailing 0xFF is not white space"},
  };
  for (const auto& c : cases) {
    // One byte more than the field, since a field of full width still needs its terminator. The
    // filler shows that the last byte is really written, even when the text ends earlier.
    std::vector<char> dst(c.field.size() + 1, '#');
    const std::size_t n = CopyTrimmedField(dst.data(), c.field.data(), c.field.size());
    EXPECT_STREQ(dst.data(), c.text) << c.why;
    EXPECT_EQ(n, std::strlen(c.text)) << c.why;
    EXPECT_EQ(dst[c.field.size()], '\0') << c.why;
    EXPECT_EQ(CopyTrimmedField(c.field.data(), c.field.size()), c.text) << c.why;
  }
}

TEST(Bytes, StringHelpersStayInTheirBuffers) {
  char buf[6];
  EXPECT_TRUE(StrCopy(buf, sizeof buf, "abc"));
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(StrAppend(buf, sizeof buf, "defgh"));
  EXPECT_STREQ(buf, "abcde") << "cut to fit, terminated";
  EXPECT_FALSE(StrCopy(buf, sizeof buf, "0123456789"));
  EXPECT_STREQ(buf, "01234");
  // With no terminator inside the given size there is no end to append to; the last byte is
  // sacrificed for one and the call reports failure.
  char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_FALSE(StrAppend(unterminated, sizeof unterminated, "a"));
  EXPECT_EQ(unterminated[2], '\0');
  EXPECT_EQ(StrLength("abcd"), 4u);
  EXPECT_EQ(StrLength(nullptr), 0u);

  EXPECT_EQ(CompareNoCase("hello", "HELLO"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_NE(CompareNoCase("\xE4", "\xC4"), 0) << "only a-z fold";

  // Each forbidden or control character becomes one X, so the length is kept; bytes above 0x7F
  // pass unchanged.
  std::string name = "AB/CD:EF\x01*?\"<>|\\\xC4";
  SanitizeFileName(name);
  EXPECT_EQ(name, "ABXCDXEFXXXXXXXX\xC4");
}

// Only "/" separates: backslashes and colons are characters of Linux names
// (a stick's own backslash paths are read apart, by the stick's code).
TEST(Bytes, PathHelpers) {
  // The tail is taken off first, then the rest is cut at its last slash. In the third case
  // "D-Meier\" remains after the tail and goes too. A root slash is kept, and a tail longer than
  // the path gives an empty folder.
  struct {
    const char* path;
    const char* tail;
    const char* folder;
  } folders[] = {
      {"/data/card/file.ddd", "file.ddd", "/data/card"},
      {"/home/u/tacho/D-Meier\\2024.ddd", "D-Meier\\2024.ddd", "/home/u/tacho"},
      {"/home/u/tacho/D-Meier\\2024.ddd", "2024.ddd", "/home/u/tacho"},
      {"C:\\Data\\file.ddd", "file.ddd", ""},
      {"/mnt/C:/file.ddd", "file.ddd", "/mnt/C:"},
      {"C:file.ddd", "file.ddd", ""},
      {"/file.ddd", "file.ddd", "/"},
      {"file.ddd", "file.ddd", ""},
      {"x", "longer tail", ""},
  };
  for (const auto& f : folders) EXPECT_EQ(GetPathFolder(f.path, f.tail), f.folder) << f.path;
  // Only the last extension goes, and only a dot after the last slash counts, so "/a.b/name" keeps
  // its name whole.
  struct {
    const char* path;
    const char* title;
  } titles[] = {
      {"/a/b/name.ddd", "name"},
      {"/home/u/tacho/D-Meier\\2024.ddd", "D-Meier\\2024"},
      {"C:\\a\\name.v2.ddd", "C:\\a\\name.v2"},
      {"/a.b/name", "name"},
      {"name.esm", "name"},
      {"C:name.esm", "C:name"},
      {"/tacho/12:30 Meier.ddd", "12:30 Meier"},
      {"/tacho/back\\slash\\", "back\\slash\\"},
  };
  for (const auto& t : titles) EXPECT_EQ(GetFileTitleFromPath(t.path), t.title) << t.path;
}

TEST(Bytes, CertificateAuthorityNation) {
  std::vector<uint8_t> cert(194, 0x11);
  cert[187] = 'F';
  cert[188] = ' ';
  cert[189] = ' ';
  EXPECT_EQ(GetCertificateAuthorityNation(cert.data(), cert.size()), "F");
  // Too short or null input gives three blanks, not an empty text, unlike a found code, which is
  // trimmed.
  EXPECT_EQ(GetCertificateAuthorityNation(cert.data(), 8), "   ");
  EXPECT_EQ(GetCertificateAuthorityNation(nullptr, 194), "   ");
}

TEST(Bytes, Files) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrum-bytes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto bin = (dir / "f.bin").string();
  // The length is given because the content starts with a NUL, which would otherwise end the
  // string at once.
  std::string content("\x00\x01\x02", 3);
  content += std::string(100000, 'z');
  std::ofstream(bin, std::ios::binary) << content;
  std::vector<uint8_t> data;
  ASSERT_TRUE(ReadWholeFile(bin, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), content);
  // The vector still holds the first file, so this also shows that a failed read empties it.
  EXPECT_FALSE(ReadWholeFile((dir / "missing").string(), data));
  EXPECT_TRUE(data.empty());

  const auto txt = (dir / "f.txt").string();
  std::ofstream(txt) << "line one\nline two\n";
  EXPECT_EQ(ReadTextFile(txt), "line one\n\nline two\n") << "pieces joined by a further line break";
  EXPECT_EQ(ReadTextFile((dir / "missing").string()), "");
  std::filesystem::remove_all(dir);

  const std::string folder = GetProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST(ByteCursor, ReadsFailWithoutMoving) {
  const uint8_t b[] = {1, 2, 3, 4, 5};
  ByteCursor c(b, sizeof b);
  EXPECT_EQ(c.ReadU16BE(), 0x0102);
  // Three bytes are left and four are wanted: the read fails and the offset stays at 2, so the
  // three-byte read after it still succeeds.
  EXPECT_FALSE(c.ReadU32BE().has_value());
  EXPECT_EQ(c.Offset(), 2u);
  EXPECT_EQ(c.ReadU24BE(), 0x030405u);
  EXPECT_TRUE(c.AtEnd());
  EXPECT_FALSE(c.ReadU8().has_value());
  EXPECT_FALSE(c.Skip(1));
  ASSERT_TRUE(c.Seek(1));
  // The part covers offsets 1 and 2 and moves the parent past them to 3, leaving two bytes, too
  // few for the Sub(3) below.
  auto sub = c.Sub(2);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->Size(), 2u);
  EXPECT_EQ(c.Offset(), 3u);
  EXPECT_FALSE(c.Sub(3).has_value());
}

}  // namespace

TEST(Bytes, StringHelpersAtTheEdgesOfTheirBuffers) {
  struct Case {
    const char* comment;
    std::size_t size;  // of the destination
    const char* start;
    const char* append;
    bool ok;
    const char* text;
  };
  // The destination sits inside a larger guard buffer: nothing past size may change.
  const Case cases[] = {
      {"exact fit", 6, "abc", "de", true, "abcde"},
      {"one too many", 6, "abc", "def", false, "abcde"},
      {"one-byte buffer holds only the terminator", 1, "", "x", false, ""},
      {"nothing to append", 4, "abc", "", true, "abc"},
      {"null source appends nothing", 4, "ab", nullptr, true, "ab"},
  };
  for (const auto& c : cases) {
    char guard[16];
    std::memset(guard, '#', sizeof guard);
    // The copy succeeds only if the terminator fits as well, hence less than and not equal.
    EXPECT_EQ(StrCopy(guard, c.size, c.start), std::strlen(c.start) < c.size) << c.comment;
    EXPECT_EQ(StrAppend(guard, c.size, c.append), c.ok) << c.comment;
    EXPECT_STREQ(guard, c.text) << c.comment;
    for (std::size_t i = c.size; i < sizeof guard; ++i) EXPECT_EQ(guard[i], '#') << c.comment << " at " << i;
  }
  char one = 'x';
  // With size 0 there is no room even for a terminator, so nothing may be written.
  EXPECT_FALSE(StrCopy(&one, 0, "a")) << "zero-size buffer";
  EXPECT_EQ(one, 'x');
  EXPECT_FALSE(StrCopy(nullptr, 4, "a"));
  EXPECT_FALSE(StrAppend(nullptr, 4, "a"));
  EXPECT_EQ(CompareNoCase(nullptr, ""), 0) << "a missing text is an empty one";
  EXPECT_LT(CompareNoCase(nullptr, "a"), 0);
  // A zero-width field gives an empty text.
  char dst[1] = {'#'};
  // The destination still needs one byte, because the terminator is written even for an empty
  // field.
  EXPECT_EQ(CopyTrimmedField(dst, reinterpret_cast<const uint8_t*>(""), 0), 0u);
  EXPECT_EQ(dst[0], '\0');
}

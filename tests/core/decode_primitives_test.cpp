// Readers and record machinery of the structure decoder: node texts, clean
// failure at the end of the data, record-array headers and realignment.

#include "core/decode_primitives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A context over bytes with a text sink.
struct Decode {
  // The members are built in declaration order, bytes and sink before ctx, because ctx takes a
  // pointer into this object's own copy of the data and to its own sink. Moving ctx above them
  // would hand it pointers to members not yet built. A copied Decode would still have a ctx
  // pointing into the original, so each test makes its own.
  explicit Decode(const Bytes& b) : bytes(b), ctx(bytes.data(), static_cast<int32_t>(bytes.size()), &sink) {}
  std::vector<std::string> Texts() const { return sink.AllTexts(); }
  Bytes bytes;
  DecodeTextSink sink;
  DecodeContext ctx;
};

// Values are read high byte first: 01 02 gives 1 * 256 + 2 = 258. Having all bits set means "not
// set" for the 24- and 32-bit types only; one and two bytes of FF stay the numbers 255 and 65535.
// The returned value is unsigned even where the line is signed, so 80 00 00 00 returns 0x80000000
// but shows -2147483648.
TEST(DecodeInteger, LinesByWidthAndValue) {
  struct Case {
    const char* type;
    Bytes bytes;
    std::string line;
    uint32_t value;
  } cases[] = {
      {"unsigned char", {0x7F}, "n :unsigned char: 127 ", 127},
      {"unsigned char", {0xFF}, "n :unsigned char: 255 ", 255},  // all set is still a number
      {"int16", {0xFF, 0xFF}, "n :int16: 65535 ", 65535},
      {"int16", {0x01, 0x02}, "n :int16: 258 ", 258},
      {"int24", {0xFF, 0xFF, 0xFF}, "n :int24: not set (16777215)", 0xFFFFFF},
      {"int24", {0x01, 0x00, 0x00}, "n :int24: 65536 ", 65536},
      {"int32", {0xFF, 0xFF, 0xFF, 0xFF}, "n :int32: not set (-1)", 0xFFFFFFFF},
      {"int32", {0x80, 0x00, 0x00, 0x00}, "n :int32: -2147483648 ", 0x80000000},  // shown signed
  };
  for (const Case& c : cases) {
    Decode d(c.bytes);
    uint32_t scratch = 0;
    const auto v = DecodeInteger(Scratch::Of(scratch), c.type, d.ctx, "n");
    ASSERT_TRUE(v) << c.type;
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(scratch, c.value) << "scratch holds the number in the machine's order";
    // Comparing the whole list also proves that exactly one node was made. The space after a plain
    // number is part of the expected line; the "not set" lines end without one.
    EXPECT_EQ(d.Texts(), std::vector<std::string>{c.line});
    EXPECT_EQ(d.ctx.readPos, static_cast<int32_t>(c.bytes.size()));
    EXPECT_TRUE(d.ctx.ok);
  }
}

TEST(DecodeInteger, FailuresShowNothing) {
  // One byte is there and two are wanted. The read position still goes to the end, so a later read
  // finds nothing left instead of taking the stray byte for a new field.
  Decode shortData(Bytes{0x01});
  EXPECT_FALSE(DecodeInteger(Scratch(), "int16", shortData.ctx, "n"));
  EXPECT_FALSE(shortData.ctx.ok);
  EXPECT_EQ(shortData.ctx.errorText, "out of buffer reading integer");
  EXPECT_EQ(shortData.ctx.readPos, 1) << "moved to the size";
  EXPECT_EQ(shortData.sink.Count(), 0u);

  // An unknown type has no width to skip by, so the position stays at 0 although data is
  // available. This differs from the short read above, which uses up the rest.
  Decode unknown(Bytes{0x01, 0x02});
  EXPECT_FALSE(DecodeInteger(Scratch(), "int8", unknown.ctx, "n"));
  EXPECT_EQ(unknown.ctx.errorText, "unknown integer type");
  EXPECT_EQ(unknown.ctx.readPos, 0);
  EXPECT_EQ(unknown.sink.Count(), 0u);
}

TEST(DecodeTimeReal, NotSetAndEpoch) {
  Decode notSet(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  // An unset time gives a single line, and a null name simply leaves no name in it. The call still
  // succeeds, since an unset time is valid data.
  EXPECT_TRUE(DecodeTimeReal(Scratch(), notSet.ctx, nullptr));
  EXPECT_EQ(notSet.Texts(), std::vector<std::string>{"Time not set (-1)"});

  Decode epoch(Bytes{0, 0, 0, 0});
  EXPECT_TRUE(DecodeTimeReal(Scratch(), epoch.ctx, "begin"));
  EXPECT_EQ(epoch.Texts(), (std::vector<std::string>{"begin unix=0 ", "begin=" + FormatDateTimeText(0)}));
  // The expected text above comes from the same formatter the decoder may use, so this line checks
  // independently that zero seconds is midnight. Text made in a local time zone with an offset
  // would fail here.
  EXPECT_NE(epoch.Texts()[1].find("00:00:00"), std::string::npos);

  Decode truncated(Bytes{0, 0, 0});
  EXPECT_FALSE(DecodeTimeReal(Scratch(), truncated.ctx, "begin"));
  EXPECT_FALSE(truncated.ctx.ok);
  EXPECT_EQ(truncated.ctx.readPos, 3);
  EXPECT_EQ(truncated.sink.Count(), 0u);
}

TEST(DecodeOctetString, PrintableAndHex) {
  // Printable text shows every one of its bytes, the last one included.
  Decode abc(Bytes{'A', 'B', 'C'});
  EXPECT_TRUE(DecodeOctetString(Scratch(), 3, abc.ctx, "label"));
  // The label is missing on purpose: the printable form shows only the length and the text, while
  // the hex form below starts with the label.
  EXPECT_EQ(abc.Texts(), std::vector<std::string>{" STRING:(3): ABC"});

  Decode control(Bytes{0x01, 0x02});
  DecodeOctetString(Scratch(), 2, control.ctx, "label");
  EXPECT_EQ(control.Texts(), std::vector<std::string>{"label :Hex:(2): 01 02 "});

  // Control bytes would be invisible (or break the line) in a tree line:
  // the string shows in hex, wherever in the shown text the byte lies.
  struct ControlCase {
    Bytes bytes;
    std::string line;
  } controls[] = {
      {{0x0A}, "label :Hex:(1): 0A "},         {{'A', 0x09, 'B'}, "label :Hex:(3): 41 09 42 "},
      {{'A', 0x1F}, "label :Hex:(2): 41 1F "}, {{0x7F}, "label :Hex:(1): 7F "},
      {{' ', '~'}, " STRING:(2):  ~"},
  };
  // The last case holds 0x20 and 0x7E, the two ends of the printable range, and stays text. One
  // step outside it at either end, 0x1F and 0x7F, turns the whole string into hex, including its
  // printable bytes.
  for (const ControlCase& c : controls) {
    Decode d(c.bytes);
    DecodeOctetString(Scratch(), static_cast<int32_t>(c.bytes.size()), d.ctx, "label");
    EXPECT_EQ(d.Texts(), std::vector<std::string>{c.line});
  }
  // The prefix takes 18 characters, so a dump holds (1024 - 18) / 3 = 335 bytes. The newline at
  // index 500 lies beyond that, and the string must still turn to hex, so the choice between text
  // and hex has to look at all 600 bytes, not only at those shown.
  Bytes lateNewline(600, 'x');
  lateNewline[500] = '\n';  // beyond the bytes a hex dump of the line holds
  Decode late(lateNewline);
  DecodeOctetString(Scratch(), 600, late.ctx, "label");
  EXPECT_EQ(0u, late.Texts().at(0).find("label :Hex:(600): 78 78 "));

  Decode unlabelled(Bytes{0xC8});
  DecodeOctetString(Scratch(), 1, unlabelled.ctx, nullptr);
  EXPECT_EQ(unlabelled.Texts(), std::vector<std::string>{"OCTET STRING :Hex:(1): C8 "});

  // An empty string: nothing after the prefix, nothing read.
  Decode empty(Bytes{});
  EXPECT_TRUE(DecodeOctetString(Scratch(), 0, empty.ctx, "label"));
  EXPECT_EQ(empty.Texts(), std::vector<std::string>{" STRING:(0): "});
}

TEST(DecodeOctetString, LongDumpStopsAtTheLineLength) {
  Bytes bytes(400, 0x01);
  Decode d(bytes);
  DecodeOctetString(Scratch(), 400, d.ctx, "data");
  const std::string prefix = "data :Hex:(400): ";
  ASSERT_EQ(prefix.size(), 17u);
  const std::string line = d.Texts().at(0);
  // Each byte takes three characters, two digits and a space. 1007 / 3 rounds down to 335 bytes,
  // which gives a line of 17 + 1005 = 1022 characters and never half a byte.
  EXPECT_EQ(line.size(), prefix.size() + 335 * 3) << "(1024 - 17) / 3 bytes";
  // Only the display is cut. All 400 bytes are consumed, so the field after this one would still
  // be read from its right place.
  EXPECT_EQ(d.ctx.readPos, 400);
}

TEST(DecodeOctetString, SpeedsAreDecimal) {
  Decode d(Bytes{0, 12, 90, 255});
  // The label itself picks the format here: with the label used in the tests above, the zero byte
  // would make this a hex dump. Renaming the label in a caller therefore changes the output.
  DecodeOctetString(Scratch(), 4, d.ctx, "speedsPerSecond");
  EXPECT_EQ(d.Texts(), std::vector<std::string>{"SPEEDS (4):0,12,90,255"});
}

TEST(DecodeOctetString, CodePageTextIsUtf8) {
  // 0xA3 in ISO-8859-1 is the pound sign; 0xC1 0xD5 in ISO-8859-5 are Cyrillic.
  Decode latin(Bytes{'1', 0xA3});
  DecodeOctetString(Scratch(), 2, latin.ctx, "name", 1);
  // The number in brackets counts the bytes read, not those shown: two bytes come in and three
  // UTF-8 bytes go out. In the Cyrillic case four bytes become eight and the count stays 4.
  EXPECT_EQ(latin.Texts(), std::vector<std::string>{" STRING:(2): 1\xC2\xA3"});

  Decode cyrillic(Bytes{0xB8, 0xD2, 0xD0, 0xDD});  // "Иван"
  DecodeOctetString(Scratch(), 4, cyrillic.ctx, "name", 5);
  EXPECT_EQ(cyrillic.Texts(), std::vector<std::string>{" STRING:(4): \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"});

  // Without a code page such bytes are a dump, never raw bytes in a text.
  Decode raw(Bytes{0xB8, 0xD2});
  DecodeOctetString(Scratch(), 2, raw.ctx, "name");
  EXPECT_EQ(raw.Texts(), std::vector<std::string>{"name :Hex:(2): B8 D2 "});
}

TEST(DecodeOctetString, ScratchTakesNoMoreThanItHolds) {
  Bytes bytes(300, 0x55);
  Decode d(bytes);
  uint8_t small[4] = {0, 0, 0, 0};
  uint8_t guard = 0xEE;
  // A destination too small for the field is not a failure. The copy stops after four bytes, while
  // the decode itself covers all 300 and returns true.
  EXPECT_TRUE(DecodeOctetString(Scratch(small, sizeof small), 300, d.ctx, "cert"));
  EXPECT_EQ(small[3], 0x55);
  EXPECT_EQ(guard, 0xEE);
}

TEST(DecodeIa5String, PoundSignUnsetBytesAndZeroEnd) {
  // A dollar sign is shown as a pound sign, FF as a question mark, and a zero byte ends the text
  // even when characters follow it. The first expected line is split into two literals because the
  // B would otherwise be read as another digit of the hex escape before it.
  struct Case {
    Bytes bytes;
    std::string line;
  } cases[] = {
      {{'A', '$', 'B'},
       "x :IA5: A\xC2\xA3"
       "B"},
      {{'A', 0xFF}, "x :IA5: A?"},
      {{'A', 'B', 0, 'C'}, "x :IA5: AB"},
      {{}, "x :IA5: "},
  };
  for (const Case& c : cases) {
    Decode d(c.bytes);
    EXPECT_TRUE(DecodeIa5String(Scratch(), static_cast<int32_t>(c.bytes.size()), d.ctx, "x"));
    EXPECT_EQ(d.Texts(), std::vector<std::string>{c.line});
  }
  // A shorter string after a longer one shows only its own characters.
  Decode two(Bytes{'L', 'O', 'N', 'G', 'S'});
  char scratch[8] = {};
  DecodeIa5String(Scratch(scratch, sizeof scratch), 4, two.ctx, "x");
  // The same scratch still holds LONG from the call before. If the text were not ended after its
  // one new character, this line would show SONG.
  DecodeIa5String(Scratch(scratch, sizeof scratch), 1, two.ctx, "x");
  EXPECT_EQ(two.Texts(), (std::vector<std::string>{"x :IA5: LONG", "x :IA5: S"}));

  Decode shortData(Bytes{'A'});
  EXPECT_FALSE(DecodeIa5String(Scratch(), 2, shortData.ctx, "x"));
  EXPECT_EQ(shortData.ctx.errorText, "Out of buffer reading octet");
  EXPECT_EQ(shortData.sink.Count(), 0u);
}

TEST(DecodeBcd, Digits) {
  Decode d(Bytes{0x19, 0x75});
  // The size counts bytes, and each byte holds two digits with the high half first: 0x19 gives 1
  // then 9. Two bytes therefore make a four-digit year.
  EXPECT_TRUE(DecodeBcd(Scratch(), 2, d.ctx, "year"));
  EXPECT_EQ(d.Texts(), std::vector<std::string>{"year :BDC: 1 9 7 5 "});

  Decode shortData(Bytes{0x19});
  EXPECT_FALSE(DecodeBcd(Scratch(), 2, shortData.ctx, "year"));
  EXPECT_EQ(shortData.ctx.errorText, "out of buffer reading bcd");
  EXPECT_EQ(shortData.ctx.readPos, 1);
}

TEST(DecodeActivityChangeInfo, SlotStatusAndActivity) {
  // 0x9C3C: slot 2, single driver, card not inserted, activity 3, 1084 minutes.
  Decode d(Bytes{0x9C, 0x3C, 0x41, 0x00, 0x01});
  EXPECT_TRUE(DecodeActivityChangeInfo(Scratch(), d.ctx));
  EXPECT_TRUE(DecodeActivityChangeInfo(Scratch(), d.ctx));
  // 0x9C3C in bits is 1 0 0 11 10000111100. From the top: slot 2, single driver, card in, activity
  // 3, then 11 bits of minutes, 1084 = 18 * 60 + 4. In 0x4100 only the crew bit and 256 minutes
  // are set, which gives 04:16.
  EXPECT_EQ(d.Texts()[0], "18:04: Card in slot 2, Single Driver, " + GetActivityName(3) + " (9c3c)");
  EXPECT_EQ(d.Texts()[1], "04:16: Card in slot 1, Crew, " + GetActivityName(0) + " (4100)");
  Decode set(Bytes{0x20, 0x00});
  DecodeActivityChangeInfo(Scratch(), set.ctx);
  // 0x2000 sets the third bit alone, and that bit set means the card is not inserted. Everything
  // else is zero: slot 1, single driver, activity 0, midnight.
  EXPECT_EQ(set.Texts()[0],
            "00:00: Card not inserted slot 1, Single Driver, " + GetActivityName(0) + " (2000)");

  // One byte left: a clean failure, not a read past the end.
  EXPECT_FALSE(DecodeActivityChangeInfo(Scratch(), d.ctx));
  EXPECT_FALSE(d.ctx.ok);
  // Two entries used four of the five bytes. The failed third read moves to the end, as the
  // integer reader does.
  EXPECT_EQ(d.ctx.readPos, 5);
}

// The three bytes are a signed number of degrees * 1000 + minutes * 10. So 51305 is 51 degrees and
// 30.5 minutes, and 30.5 / 60 gives the decimal 51.508. For -309 the degrees are 0, which cannot
// carry a minus as an integer, so the sign has to be written separately.
TEST(DecodeCoordinate, DegreesMinutesAndDecimal) {
  struct Case {
    Bytes bytes;
    std::string first, second;
  } cases[] = {
      {{0xFF, 0xFE, 0xCB}, "-0' 30.9\"", "-0.515"},    // -309: the sign comes from the text
      {{0x00, 0xC8, 0x69}, "51' 30.5\"", "51.508"},    // 51305
      {{0xFF, 0x37, 0x97}, "-51' 30.5\"", "-51.508"},  // -51305: the degrees carry the sign
  };
  for (const Case& c : cases) {
    Decode d(c.bytes);
    EXPECT_TRUE(DecodeCoordinate(Scratch(), d.ctx));
    EXPECT_EQ(d.Texts(), (std::vector<std::string>{c.first, c.second}));
  }
  Decode shortData(Bytes{0xFF, 0xFE});
  EXPECT_FALSE(DecodeCoordinate(Scratch(), shortData.ctx));
  EXPECT_EQ(shortData.ctx.errorText, "out of buffer reading integer");
}

// ---- record arrays ---------------------------------------------------------------

// An array header, followed by dataBytes bytes of fill. The vector is made at
// its full size: growing a five-byte vector trips a false out-of-bounds
// warning of g++ 12 at -O3.
Bytes Header(uint8_t type, uint16_t size, uint16_t count, std::size_t dataBytes = 0, uint8_t fill = 0) {
  Bytes b(5 + dataBytes, fill);
  b[0] = type;
  // Size and count are stored high byte first: a count of 10001, 0x2711, becomes 27 11.
  b[1] = static_cast<uint8_t>(size >> 8);
  b[2] = static_cast<uint8_t>(size);
  b[3] = static_cast<uint8_t>(count >> 8);
  b[4] = static_cast<uint8_t>(count);
  return b;
}

// A header passes with at most 10000 records of at most 2048 bytes. An array with no records
// passes even with size 2049 or 0, since no record will be read; size 0 with records is refused.
TEST(DecodeRecordArrayHeader, Limits) {
  struct Case {
    uint16_t size, count;
    bool ok;
  } cases[] = {
      {10, 10000, true}, {10, 10001, false}, {2049, 0, true}, {2049, 1, false},
      {2048, 1, true},   {0, 0, true},       {0, 5, false},  // size 0 would show the same bytes as every
                                                             // record
  };
  for (const Case& c : cases) {
    Decode d(Header(7, c.size, c.count));
    // A value that no case uses, so the checks below prove that lastRecordSize is overwritten on
    // success and cleared on failure.
    d.ctx.lastRecordSize = 99;
    RecordArrayHeader h;
    EXPECT_EQ(DecodeRecordArrayHeader(h, d.ctx, "Things", 7), c.ok) << c.size << " " << c.count;
    EXPECT_EQ(d.ctx.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(h.recordSize, c.size);
      EXPECT_EQ(h.noOfRecords, c.count);
      EXPECT_EQ(d.ctx.lastRecordSize, c.size);
    } else {
      // A refused header reads as zeros, so a caller that loops over noOfRecords has nothing to do
      // even if it ignores the result.
      EXPECT_EQ(h.recordType, 0);
      EXPECT_EQ(h.recordSize, 0);
      EXPECT_EQ(h.noOfRecords, 0);
      EXPECT_EQ(d.ctx.lastRecordSize, 0);
      EXPECT_EQ(d.ctx.errorText, "Error invalid record (type=7) in Things, ending");
      EXPECT_EQ(d.sink.ChildTexts().back(), "Error invalid record (type=7) in Things, ending");
    }
    // The heading is inserted before the limits are checked, so a refused array still shows which
    // array it was.
    EXPECT_EQ(d.sink.ChildTexts().front(), "Things array header");
  }
}

TEST(DecodeRecordArrayHeader, WrongTypeAndShortHeader) {
  Decode wrong(Header(9, 17, 1));
  RecordArrayHeader h;
  EXPECT_FALSE(DecodeRecordArrayHeader(h, wrong.ctx, "vehicleIdentificationNumbers", 10));
  EXPECT_EQ(wrong.ctx.errorText, "Error invalid record (type=9) in vehicleIdentificationNumbers, ending");
  EXPECT_EQ(wrong.sink.Text(),
            "+ vehicleIdentificationNumbers array header\n"
            "  - record type :unsigned char: 9 \n"
            "  - Error invalid record (type=9) in vehicleIdentificationNumbers, ending\n");
  // The type is checked as soon as it is read. Size and count stay unread, which is why the tree
  // above has only the type line before the error.
  EXPECT_EQ(wrong.ctx.readPos, 1);

  // Every cut of a good header fails with an all-zero header.
  const Bytes good = Header(1, 2, 3);
  // The cuts run from 0 to 4 bytes of the five-byte header, so the data ends before or within each
  // of its fields. The null name also checks the default heading.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Decode d(Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    d.ctx.lastRecordSize = 5;
    EXPECT_FALSE(DecodeRecordArrayHeader(h, d.ctx, nullptr, 0)) << n;
    EXPECT_EQ(h.recordSize, 0);
    EXPECT_EQ(h.noOfRecords, 0);
    EXPECT_EQ(d.ctx.lastRecordSize, 0);
    EXPECT_EQ(d.sink.ChildTexts().front(), "Record array header");
  }
}

// Reads 5 bytes of a record, whatever its size.
void FiveByteRecord(Scratch, DecodeContext& ctx, const char* name) {
  InsertTreeNode(ctx, name);
  // Reading a fixed 5 bytes of an 8-byte record leaves 3 unread, which is what makes the array
  // reader realign.
  DecodeOctetString(Scratch(), 5, ctx, "five");
}

TEST(DecodeRecordArray, RealignsRecordsThatReadTooLittle) {
  Bytes b = Header(3, 8, 2);
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>('a' + i));
  Decode d(b);
  // A record that stops short is reported in the tree but does not fail the array. The first
  // starts at 5 and stops at 10, while its end is 5 + 8 = 13; the second starts at 13, stops at 18
  // and should end at 21. The messages give the expected position first.
  EXPECT_TRUE(DecodeRecordArray(FiveByteRecord, "thing", Scratch(), d.ctx, 3));
  EXPECT_EQ(d.ctx.readPos, 21);
  const std::vector<std::string> top = d.sink.ChildTexts();
  ASSERT_EQ(top.size(), 7u);
  EXPECT_EQ(top[1], "0 thing");
  EXPECT_EQ(top[2], " STRING:(5): abcde");
  EXPECT_EQ(top[3], "\nError reading record: read pos missmatch 13 vs 10\n");
  EXPECT_EQ(top[4], "1 thing");
  EXPECT_EQ(top[5], " STRING:(5): ijklm")
      << "the next record starts 3 bytes after the point the decoder stopped";
  EXPECT_EQ(top[6], "\nError reading record: read pos missmatch 21 vs 18\n");
}

TEST(DecodeRecordArray, TruncatedArrayEndsAtTheData) {
  // A header that promises 10000 records of 100 bytes over 12 bytes of data.
  const Bytes b = Header(3, 100, 10000, 12, 'x');
  Decode d(b);
  // An expected type of 0 accepts the type 3 in this header; another nonzero number would have
  // stopped the read after the first byte. The loop has to end at the first failure, or the
  // promised 10000 records would each add nodes.
  DecodeRecordArray(FiveByteRecord, "thing", Scratch(), d.ctx, 0);
  EXPECT_FALSE(d.ctx.ok);
  EXPECT_EQ(d.ctx.readPos, d.ctx.size);
  EXPECT_LT(d.sink.Count(), 20u) << "no empty records after the end of the data";
}

void VariableRecord(Scratch, DecodeContext& ctx, int32_t size, const char* name) {
  // Reads one byte less than the record size it is given, so every record needs realigning.
  DecodeOctetString(Scratch(), size - 1, ctx, name);
}

TEST(DecodeVariableRecordArray, RealignsSilently) {
  Bytes b = Header(4, 3, 2);
  for (char c : std::string("ABCDEF")) b.push_back(static_cast<uint8_t>(c));
  Decode d(b);
  // Records of 3 bytes show only 2, and the second starts at D, not C, so C was skipped. Unlike
  // the fixed-size reader, this one adds no mismatch message and no numbered name.
  EXPECT_TRUE(DecodeVariableRecordArray(VariableRecord, "cert", Scratch(), d.ctx, 4));
  EXPECT_EQ(d.sink.ChildTexts(),
            (std::vector<std::string>{"cert array header", " STRING:(2): AB", " STRING:(2): DE"}));
  EXPECT_EQ(d.ctx.readPos, 11);

  Decode wrong(Header(5, 3, 2));
  EXPECT_FALSE(DecodeVariableRecordArray(VariableRecord, "cert", Scratch(), wrong.ctx, 4));
}

TEST(DecodeRawRecords, BlankAndDumpedRecords) {
  Decode d(Bytes{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 9});
  // No count is passed; it follows from the data left: 11 bytes hold two whole records of 5. The
  // odd byte at the end is not read, so the position stops at 10. A record of zeros takes one line
  // instead of a dump.
  DecodeRawRecords(5, d.ctx, "Places Authentication");
  EXPECT_EQ(d.sink.Text(),
            "+ Places Authentication\n"
            "  - Record 0: blank\n"
            "  + Record 1\n"
            "    - 01 02 03 04 05 \n");
  EXPECT_EQ(d.ctx.readPos, 10);

  Decode zero(Bytes{1, 2, 3});
  // A record size of 0 could never move forward through the data, so the call must return at once,
  // with no heading and no bytes read.
  DecodeRawRecords(0, zero.ctx, nullptr);
  EXPECT_EQ(zero.sink.Count(), 0u);
  EXPECT_EQ(zero.ctx.readPos, 0);
}

TEST(IsBlankRecord, Bounds) {
  Decode d(Bytes{0, 0, 1});
  EXPECT_TRUE(IsBlankRecord(d.ctx, 2));
  EXPECT_FALSE(IsBlankRecord(d.ctx, 3));
  EXPECT_FALSE(IsBlankRecord(d.ctx, 4)) << "fewer bytes than asked";
  EXPECT_TRUE(IsBlankRecord(d.ctx, 0));
  // The check only looks ahead. The position must not move, because the caller still has to read
  // or skip the record afterwards.
  EXPECT_EQ(d.ctx.readPos, 0);
}

TEST(DecodeIgnoredRecord, NamesIt) {
  Decode d(Bytes{1});
  DecodeIgnoredRecord(Scratch(), d.ctx, "Calibration Add Data (Workshop)");
  DecodeIgnoredRecord(Scratch(), d.ctx, "");
  EXPECT_EQ(d.sink.ChildTexts(), (std::vector<std::string>{"Calibration Add Data (Workshop)  Record ignored",
                                                           "Unnamed  Record ignored"}));
  // Ignoring a record adds a line but consumes nothing, so the caller has to move past its bytes.
  EXPECT_EQ(d.ctx.readPos, 0);
}

TEST(DecodeContext, SilentContextShowsNothing) {
  Bytes b{0, 1, 2, 3};
  // Without a sink, node calls return the silent item and show nothing, but decoding goes on as
  // usual: the integer below still moves the position by 4.
  DecodeContext ctx(b.data(), 4);
  EXPECT_EQ(InsertTreeNode(ctx, "x"), kDecodeSilentItem);
  EXPECT_EQ(DecodeValueLine(ctx, "k", "x"), kDecodeSilentItem);
  EXPECT_TRUE(DecodeInteger(Scratch(), "int32", ctx, "n"));
  EXPECT_EQ(ctx.readPos, 4);
}

TEST(DecodeContext, NodeWithSizeAndLongErrorText) {
  Bytes b(77);
  DecodeTextSink sink;
  DecodeContext ctx(b.data(), 77, &sink);
  // The last argument adds the byte count to the name, here 77 with nothing read yet.
  InsertTreeNode(ctx, "Border Crossings (G2.2)", true);
  EXPECT_EQ(sink.ChildTexts(), std::vector<std::string>{"Border Crossings (G2.2) (77)"});
  ctx.Fail(std::string(400, 'e'));
  // An overlong message is cut to the fixed limit rather than refused.
  EXPECT_EQ(ctx.errorText.size(), DecodeContext::kErrorTextLength);
}

TEST(TrackedAllocations, EveryBlockIsFreed) {
  TrackedAllocations allocations;
  EXPECT_EQ(allocations.TrackedAlloc(0), nullptr);
  EXPECT_EQ(allocations.TrackedAlloc(-5), nullptr);
  for (std::size_t i = 0; i < TrackedAllocations::kTrackedAllocNotice; ++i) allocations.TrackedAlloc(16);
  // Reaching the threshold exactly does not write the notice; only going beyond it does. The
  // notice is no limit either: the next requests still return usable blocks.
  EXPECT_FALSE(allocations.NoticeWritten());
  uint8_t* beyond = allocations.TrackedAlloc(16);
  ASSERT_NE(beyond, nullptr);
  beyond[15] = 1;
  allocations.TrackedAlloc(16);
  EXPECT_TRUE(allocations.NoticeWritten());
  // This is the 5000 blocks of the loop plus the two after it. The requests for 0 and -5 bytes
  // returned null and are not counted.
  EXPECT_EQ(allocations.Count(), 5002u);
  EXPECT_EQ(allocations.Held(), 5002u) << "blocks past the notice are kept, to be freed";
  allocations.FreeTrackedAllocs();
  EXPECT_EQ(allocations.Count(), 0u);
  EXPECT_EQ(allocations.Held(), 0u);
}

}  // namespace

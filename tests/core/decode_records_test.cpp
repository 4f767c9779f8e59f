// Data types and records of the structure decoder: the bytes each consumes,
// the node texts of their edge cases, and clean ends on cut or random data.

#include "core/decode_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/decode_types.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a decoder over a private copy of a byte string and keeps what the call leaves behind: the
// tree in sink, the scratch memory in allocations, and the position, success flag and error text
// in ctx. A test builds the bytes, makes a Decode, hands ctx to a decoder and then checks these
// members. ctx holds the addresses of the others, so a Decode has to stay where it was built.
struct Decode {
  // Members are initialised in declaration order, so bytes has to stay declared above ctx, which
  // takes its buffer address and length.
  explicit Decode(const Bytes& b) : bytes(b), ctx(bytes.data(), static_cast<int32_t>(bytes.size()), &sink) {
    ctx.allocations = &allocations;
  }
  std::string Text() const { return sink.Text(); }
  Bytes bytes;
  DecodeTextSink sink;
  TrackedAllocations allocations;
  DecodeContext ctx;
};

// Big-endian, high byte first. The casts keep just the low 16 bits of v, which Append32 relies on
// when it passes its whole value for the second half: 0x12345678 becomes 12 34, then 56 78.
void Append16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Append32(Bytes& b, uint32_t v) {
  Append16(b, v >> 16);
  Append16(b, v);
}
// Writes the five bytes in front of a second-generation record array. The size is that of one
// record, so size times count bytes should follow; tests break that relation on purpose. Type 24,
// size 91, count 1 gives 18 00 5B 00 01.
void AppendHeader(Bytes& b, uint8_t type, uint16_t size, uint16_t count) {
  b.push_back(type);
  Append16(b, size);
  Append16(b, count);
}
// The default fill is a printable letter, so text fields come out as runs of A whose length shows
// the width of the field.
Bytes Filled(std::size_t n, uint8_t value = 'A') { return Bytes(n, value); }

// The line texts of a tree text, without the markers and indentation.
bool HasLine(const DecodeTextSink& sink, const std::string& text) {
  // Compares whole texts, so the trailing blank that many value lines end with has to be part of
  // the expected string.
  for (const std::string& t : sink.AllTexts())
    if (t == text) return true;
  return false;
}

// Runs each table entry twice. With no extra bytes a decoder that reads too far fails; with seven
// extra bytes one that reads up to the end of the data, not to its own size, ends at the wrong
// position.
TEST(RecordDecoders, EachConsumesExactlyItsSize) {
  for (const RecordDecoderInfo& info : RecordDecoders()) {
    SCOPED_TRACE(std::string(info.name) + " generation " + std::to_string(info.generation));
    // Exactly its bytes, and its bytes followed by more.
    for (std::size_t extra : {std::size_t{0}, std::size_t{7}}) {
      Decode d(Filled(static_cast<std::size_t>(info.size) + extra));
      // Hands in a scratch area of the record's size, while the other tests pass an empty Scratch,
      // so both ways of calling a decoder are covered.
      std::vector<uint8_t> scratch(static_cast<std::size_t>(info.size));
      info.decode(Scratch(scratch.data(), scratch.size()), d.ctx, "name");
      EXPECT_TRUE(d.ctx.ok) << d.ctx.errorText;
      EXPECT_EQ(d.ctx.readPos, info.size);
      EXPECT_GT(d.sink.Count(), 0u);
    }
  }
}

// Tries all lengths from 0 to one byte short of the record. Each must end with ok cleared, an
// error text set and a position not beyond the cut.
TEST(RecordDecoders, EveryCutFailsCleanly) {
  // Under the sanitizers this also proves that no cut reads outside its data.
  for (const RecordDecoderInfo& info : RecordDecoders()) {
    SCOPED_TRACE(info.name);
    // Starts at 0, where the vector is empty and data() may be null, so a decoder has to check the
    // remaining length before it touches the pointer.
    for (int32_t n = 0; n < info.size; ++n) {
      Bytes cut = Filled(static_cast<std::size_t>(n));
      Decode d(cut);
      info.decode(Scratch(), d.ctx, "name");
      EXPECT_FALSE(d.ctx.ok) << n;
      EXPECT_LE(d.ctx.readPos, n);
      EXPECT_FALSE(d.ctx.errorText.empty());
    }
  }
}

TEST(RecordDecoders, FoundByNameAndGeneration) {
  // A fatal check, because the next line dereferences the result of the same lookup.
  ASSERT_NE(FindRecordDecoder("VuIdentification", 3), nullptr);
  EXPECT_EQ(FindRecordDecoder("VuIdentification", 3)->size, 138);
  EXPECT_EQ(FindRecordDecoder("VuIdentification", 2)->size, 126);
  EXPECT_EQ(FindRecordDecoder("CardVehicleRecord", 2)->size, 48);
  EXPECT_EQ(FindRecordDecoder("VuGNSSADRecord", 3)->size, 57);
  // Compares function pointers: the generation 2 entry of this record must lead to the same
  // decoder that the tree test below calls directly.
  EXPECT_EQ(FindRecordDecoder("CardEventRecord", 2)->decode, DecodeCardEventRecord) << "one decoder for both";
  EXPECT_EQ(FindRecordDecoder("NoSuchRecord", 1), nullptr);
}

// ---- node texts ---------------------------------------------------------------------

Bytes VehicleRegistration(uint8_t nation, uint8_t codePage, const std::string& number) {
  Bytes b{nation, codePage};
  std::string padded = number;
  // Pads with blanks to the fixed 13 characters, and would cut a longer number. With nation and
  // code page the field is 15 bytes.
  padded.resize(13, ' ');
  b.insert(b.end(), padded.begin(), padded.end());
  return b;
}

// Pins the complete tree of a 24-byte record: 1 byte type, two times of 4 bytes and 15 bytes of
// registration. In the text a plus marks a node and a minus a value line.
TEST(CardEventRecord, Tree) {
  Bytes b{0x02};
  // All bits set means no time and shows as not set (-1), whereas 0 in the next field is a real
  // time, the start of 1970, and is shown with its date.
  Append32(b, 0xFFFFFFFF);
  Append32(b, 0);
  const Bytes vri = VehicleRegistration(17, 1, "AB-123");
  b.insert(b.end(), vri.begin(), vri.end());
  Decode d(b);
  DecodeCardEventRecord(Scratch(), d.ctx, nullptr);
  // The date text comes from FormatDateTimeText itself, so this test fixes where the date appears
  // but not how it is written.
  EXPECT_EQ(d.Text(),
            "+ CardEventRecord\n"
            "  + eventType\n"
            "    + EventFaultType\n"
            "      - data :Hex:(1): 02 \n"
            "  + eventBeginTime\n"
            "    - eventBeginTime not set (-1)\n"
            "  + eventEndTime\n"
            "    - eventEndTime unix=0 \n"
            "    - eventEndTime=" +
                FormatDateTimeText(0) +
                "\n"
                "  + eventVehicleRegistration\n"
                "    + VehicleRegistrationIdentification\n"
                "      + vehicleRegistrationNation\n"
                "        - Nation Number :unsigned char: 17 \n"
                "      + vehicleRegistrationNumber\n"
                "        + VehicleRegistrationNumber\n"
                "          + codePage\n"
                "            - codePage :unsigned char: 1 \n"
                "          + vehicleRegNumber\n"
                "            -  STRING:(13): AB-123       \n");
  EXPECT_EQ(d.ctx.readPos, 24);
}

// A null name falls back to "Card", but an empty name is used as it is and leaves the member state
// line starting with the colon. The two must not be treated alike.
TEST(FullCardNumber, NamesOfItsParts) {
  Bytes b{1, 17};
  const std::string number = "D123456789012301";
  b.insert(b.end(), number.begin(), number.end());
  for (const char* name : {static_cast<const char*>(nullptr), "", "Driver Begin"}) {
    Decode d(b);
    DecodeFullCardNumber(Scratch(), d.ctx, name);
    const std::string shown = name ? name : "Card";
    const std::vector<std::string> top = d.sink.ChildTexts();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], "EquipmentType");
    EXPECT_EQ(top[1], shown + ": Member state :unsigned char: 17 ");
    EXPECT_EQ(top[2], "CardNumber");
    // Type 1 is a driver card, so the first 14 of the 16 characters are the identification; the
    // remaining "01" is not part of this line.
    EXPECT_TRUE(HasLine(d.sink, "driverIdentification :IA5: D1234567890123"));
    EXPECT_EQ(d.ctx.readPos, 18);
  }
}

// The 16 bytes of a card number are read by the layout of the card type
// before them: a driver card's number is a driverIdentification, a
// workshop, control or company card's an ownerIdentification; a type of no
// card (a vehicle unit's, an empty record's) shows both readings.
TEST(FullCardNumber, ReadByTheCardType) {
  struct Case {
    uint8_t type;
    std::vector<std::string> readings;
  };
  const Case cases[] = {
      {1, {"Company Card: Driver Card"}},
      {2, {"Company Card: Owner Card"}},
      {3, {"Company Card: Owner Card"}},
      {4, {"Company Card: Owner Card"}},
      {0, {"Company Card: Driver Card", "Company Card: Owner Card"}},
      {6, {"Company Card: Driver Card", "Company Card: Owner Card"}},
  };
  for (const Case& c : cases) {
    Bytes b{c.type, 17};
    const std::string number = "D123456789012301";
    b.insert(b.end(), number.begin(), number.end());
    Decode d(b);
    DecodeFullCardNumber(Scratch(), d.ctx, "Company Card");
    const DecodeItem cardNumber = d.sink.FindChild(kDecodeTopLevel, "CardNumber");
    EXPECT_EQ(d.sink.ChildTexts(cardNumber), c.readings) << "type " << int(c.type);
    // A list with one reading has the same front and back, so exactly one of the two flags is set.
    // The two-entry lists of types 0 and 6 set both, and then the lines of both layouts are
    // expected.
    const bool owner = c.readings.back() == "Company Card: Owner Card";
    const bool driver = c.readings.front() == "Company Card: Driver Card";
    // The same 16 bytes split differently: an owner identification takes 13 characters and leaves
    // the "3" as consecutive index, while a driver identification takes 14 and swallows that "3".
    EXPECT_EQ(HasLine(d.sink, "ownerIdentification :IA5: D123456789012"), owner) << "type " << int(c.type);
    EXPECT_EQ(HasLine(d.sink, "CardConsecutiveIndex :IA5: 3"), owner) << "type " << int(c.type);
    EXPECT_EQ(HasLine(d.sink, "driverIdentification :IA5: D1234567890123"), driver) << "type " << int(c.type);
    // The position is 18 even when both readings are shown, so the 16 number bytes are read twice
    // but counted once.
    EXPECT_EQ(d.ctx.readPos, 18) << "type " << int(c.type);
  }
}

// A vehicle unit's registration record (nation, code page, 13 characters)
// is read by its own layout: the nation under its own field, the code page
// under its own.
TEST(VehicleRegistrationIdentificationRecord, NationCodePageAndNumber) {
  // 0x28 is shown as 40, since the nation line prints the byte in decimal.
  Decode d(VehicleRegistration(0x28, 1, "AB-123"));
  DecodeVehicleRegistrationIdentificationRecord(Scratch(), d.ctx, nullptr);
  // Unlike the registration inside a card event record, the three parts stand at the top level
  // without a record node, and the number is an IA5 line, not a STRING line.
  EXPECT_EQ(d.Text(),
            "+ vehicleRegistrationNation\n"
            "  - Nation Number :unsigned char: 40 \n"
            "+ codePage\n"
            "  - codePage :unsigned char: 1 \n"
            "- vehicleRegNumber :IA5: AB-123       \n");
  EXPECT_EQ(d.ctx.readPos, 15);
}

TEST(GNSSPlaceRecord, TimeStampBesideItsEmptyNode) {
  Bytes b;
  Append32(b, 0xFFFFFFFF);
  // One byte of accuracy, then two signed 24-bit values in tenths of a minute below the degrees.
  // 0xFFFECB is -309, thus 0 degrees and -30.9 minutes, or -30.9 / 60 = -0.515 degrees. 0x00C869
  // is 51305, thus 51 degrees and 30.5 minutes, or 51.508 degrees.
  b.insert(b.end(), {5, 0xFF, 0xFE, 0xCB, 0x00, 0xC8, 0x69});
  Decode d(b);
  DecodeGNSSPlaceRecord(Scratch(), d.ctx, "entryGNSSPlaceRecord");
  // The time line is a sibling of the timeStamp node, not its child. The minus sign must survive
  // although the degrees of the latitude are zero.
  EXPECT_EQ(d.Text(),
            "+ entryGNSSPlaceRecord\n"
            "  + timeStamp\n"
            "  - timeStamp not set (-1)\n"
            "  + gnssAccuracy\n"
            "    - Accuracy :unsigned char: 5 \n"
            "    + latitude\n"
            "      - -0' 30.9\"\n"
            "      - -0.515\n"
            "    + longitude\n"
            "      - 51' 30.5\"\n"
            "      - 51.508\n");
}

// A name is one code page byte and 35 characters in that code page, shown as UTF-8.
TEST(NameAndAddress, TextFromTheirCodePage) {
  Bytes b{5};  // ISO-8859-5
  const Bytes ivan{0xB8, 0xD2, 0xD0, 0xDD};
  b.insert(b.end(), ivan.begin(), ivan.end());
  // 36 bytes are the code page, four letters and 31 blanks.
  b.resize(36, ' ');
  Decode d(b);
  DecodeName(Scratch(), d.ctx, "Holder Surname");
  // The 35 in the line counts the stored bytes, not the converted text: the four Cyrillic letters
  // take two bytes each in UTF-8, so the shown text is 39 bytes long. The name passed in appears
  // in neither top-level text.
  EXPECT_EQ(d.sink.ChildTexts(),
            (std::vector<std::string>{
                "codePage", " STRING:(35): \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD" + std::string(31, ' ')}));

  // Code page 1 turns 0xA3 into the pound sign, C2 A3 in UTF-8, so one stored byte again becomes
  // two.
  Bytes a{1, 'L', 0xA3, '5'};
  a.resize(36, ' ');
  Decode address(a);
  DecodeAddress(Scratch(), address.ctx, nullptr);
  // The literal is split before the 5 because a hex escape takes in all hex digits that follow;
  // written together, \xA3 and 5 would form one escape.
  EXPECT_TRUE(HasLine(address.sink,
                      " STRING:(35): L\xC2\xA3"
                      "5" +
                          std::string(32, ' ')));
}

TEST(CardVehicleRecord, SecondGenerationHoldsTheVin) {
  // The first 31 bytes are filler; the VIN takes the last 17 of the 48 bytes.
  Bytes b = Filled(31, 0x31);
  const std::string vin = "TESTVIN0000000000";
  b.insert(b.end(), vin.begin(), vin.end());
  Decode d(b);
  DecodeCardVehicleRecord2(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.ctx.readPos, 48);
  const DecodeItem record = d.sink.Children()[0];
  const DecodeItem vinField = d.sink.FindChild(record, "vehicleIdentificationNumber");
  // FindChild's result is compared with 0 to tell a missing field, and the fatal check keeps the
  // next line from reading the children of a wrong item.
  ASSERT_NE(vinField, 0);
  EXPECT_EQ(d.sink.ChildTexts(vinField), std::vector<std::string>{"VIN :IA5: TESTVIN0000000000"});
}

TEST(VuIdentification, VersionsDifferInLength) {
  // Version 1 ends after the ability byte; version 2 adds the digital map version.
  Bytes b = Filled(138);
  // Both decoders get the same 138 bytes. The shorter layout leaves the last 12 unread, exactly
  // the twelve letters the longer one shows as map version.
  Decode v1(b), v2(b);
  DecodeVuIdentification2(Scratch(), v1.ctx, nullptr);
  DecodeVuIdentification3(Scratch(), v2.ctx, nullptr);
  EXPECT_EQ(v1.ctx.readPos, 126);
  EXPECT_EQ(v2.ctx.readPos, 138);
  EXPECT_FALSE(HasLine(v1.sink, "vuDigitalMapVersion :IA5: AAAAAAAAAAAA"));
  EXPECT_TRUE(HasLine(v2.sink, "vuDigitalMapVersion :IA5: AAAAAAAAAAAA"));
  EXPECT_TRUE(HasLine(v1.sink, "vuApprovalNumber :IA5: AAAAAAAAAAAAAAAA"));
}

TEST(VuLoadUnloadRecord, OperationTypes) {
  struct Case {
    uint8_t type;
    const char* line;
  } cases[] = {{0, "Type 0: NOT SET "},
               {1, "Type 1: LOAD "},
               {2, "Type 2: UNLOAD "},
               {3, "Type 3: SIMULT "},
               {9, "Type 9: UNKNOWN "}};
  for (const Case& c : cases) {
    Bytes b = Filled(58, 0);
    // The operation type is the byte behind the four-byte time stamp. Type 9 stands for an
    // unassigned value: it gets a text of its own and the record still uses all its 58 bytes.
    b[4] = c.type;
    Decode d(b);
    DecodeVuLoadUnloadRecord(Scratch(), d.ctx, "Operation 0");
    EXPECT_TRUE(HasLine(d.sink, c.line)) << int(c.type);
    EXPECT_EQ(d.sink.ChildTexts()[0], "Operation 0");
    EXPECT_EQ(d.ctx.readPos, 58);
  }
}

TEST(SealDataVu, FiveNamedRecords) {
  // The names are numbered from 0 by position, and equal contents must not merge or drop records.
  Decode d(Filled(45, 1));
  DecodeSealDataVu(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.sink.ChildTexts(), (std::vector<std::string>{"Seal Record 0", "Seal Record 1", "Seal Record 2",
                                                           "Seal Record 3", "Seal Record 4"}));
}

// The node stays empty and its two values follow as siblings at the top level, so a caller looking
// below the node finds nothing.
TEST(VuDownloadInterfaceVersion, LinesBesideAnEmptyNode) {
  Decode d(Bytes{2, 2});
  DecodeVuDownloadInterfaceVersion(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.Text(),
            "+ VuDownloadInterfaceVersion\n"
            "- generation :unsigned char: 2 \n"
            "- version :unsigned char: 2 \n");
}

// ---- first-generation lists ---------------------------------------------------------

TEST(VuEventData, NoEventsShowsBothFields) {
  // A single zero count byte is the whole input. The records node must still appear, without
  // children.
  Decode d(Bytes{0});
  DecodeVuEventData(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.Text(),
            "+ VuEventData\n"
            "  + noOfVuEvents\n"
            "    - noOfVuEvents :unsigned char: 0 \n"
            "  + vuEventRecords\n");
}

TEST(VuEventData, RecordsAndRealignment) {
  Bytes b{2};
  // One count byte and two records of 83 bytes, 167 in all.
  b.resize(1 + 2 * 83, 0x31);
  Decode d(b);
  DecodeVuEventData(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.ctx.readPos, 167);
  const DecodeItem records = d.sink.FindChild(d.sink.Children()[0], "vuEventRecords");
  EXPECT_EQ(d.sink.ChildTexts(records), (std::vector<std::string>{"VuEventRecord", "VuEventRecord"}));
  // The caller passed an empty Scratch, so the list decoder gets its own memory; it must do so
  // once and reuse it for the second record.
  EXPECT_EQ(d.allocations.Count(), 1u) << "one scratch area for the list";

  // After a second-generation header, first-generation records step by its size.
  Bytes padded{1};
  padded.resize(1 + 90, 0x31);
  Decode realigned(padded);
  // Sets by hand what an earlier array header would have left in the context. The record is read
  // as 83 bytes, then the position moves on by 7 to the full step of 90, which with the count byte
  // makes 91.
  realigned.ctx.lastRecordSize = 90;
  DecodeVuEventData(Scratch(), realigned.ctx, nullptr);
  EXPECT_EQ(realigned.ctx.readPos, 91);
}

// Two zero bytes are an empty list. A null name gives the default node text, an empty name an
// empty text.
TEST(VuCardIWData, NodeTextFromTheCaller) {
  for (const char* name : {static_cast<const char*>(nullptr), "", "Card IW"}) {
    Decode d(Bytes{0, 0});
    DecodeVuCardIWData(Scratch(), d.ctx, name);
    EXPECT_EQ(d.sink.ChildTexts()[0], name ? name : "VuCardIWData");
  }
}

TEST(VuActivityDailyData, ChangesAndTheirEnd) {
  Bytes b;
  Append16(b, 3);
  b.insert(b.end(), {0x00, 0x00, 0x1C, 0x3C});  // two changes, the third is missing
  Decode d(b);
  DecodeVuActivityDailyData(Scratch(), d.ctx, nullptr);
  const DecodeItem changes = d.sink.FindChild(d.sink.Children()[0], "activityChangeInfos");
  // The changes read before the data ran out stay in the tree. The failed third read leaves the
  // position at 6, two count bytes and two changes of two bytes.
  EXPECT_EQ(d.sink.ChildTexts(changes).size(), 2u);
  EXPECT_FALSE(d.ctx.ok);
  EXPECT_EQ(d.ctx.readPos, 6);
}

// Memory must be sized by the bytes that remain, not by the count in the data, or a broken file
// could ask for megabytes: 31999 insertions of 129 bytes are over 4 MB.
TEST(RecordLists, ScratchOnlyForTheRecordsTheBytesCanHold) {
  // A count of a broken file claims thousands of records; ten bytes follow.
  Bytes counted;
  Append16(counted, 31999);
  counted.resize(counted.size() + 10, 0);
  Bytes array;
  AppendHeader(array, 1, 2, 9000);  // a header allows at most 10000
  array.resize(array.size() + 10, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    void (*decode)(Scratch, DecodeContext&, const char*);
    std::size_t recordSize;
  } cases[] = {
      {"card insertions (129-byte records)", counted, DecodeVuCardIWData, 129},
      {"activity changes (2-byte records)", counted, DecodeVuActivityDailyData, 2},
      {"an activity change array", array, DecodeVuActivityChangeArray, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decode d(c.bytes);
    c.decode(Scratch(), d.ctx, nullptr);
    // The tracker still holds the scratch after the decoder has returned, so its size can be read
    // here.
    EXPECT_GT(d.allocations.HeldBytes(), 0u);
    // Allows the whole records that fit in ten bytes and one more. For 129-byte records that is (0
    // + 1) * 129 = 129, for 2-byte records (5 + 1) * 2 = 12.
    EXPECT_LE(d.allocations.HeldBytes(), (10 / c.recordSize + 1) * c.recordSize);
  }
}

// A count of 2 bytes, then one block of a 4-byte time and 60 speeds, 66 bytes in all. Rising
// speeds would reveal a swapped or skipped value.
TEST(VuDetailedSpeedData, BlocksWithTheirSpeeds) {
  Bytes b;
  Append16(b, 1);
  Append32(b, 0);
  for (int i = 0; i < 60; ++i) b.push_back(static_cast<uint8_t>(i));
  Decode d(b);
  DecodeVuDetailedSpeedData(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.ctx.readPos, 66);
  EXPECT_TRUE(
      HasLine(d.sink,
              "SPEEDS (60):0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
              "28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,"
              "57,58,59"));
}

// ---- second-generation arrays read by hand --------------------------------------------

TEST(VuFaultRecordArray, WrongRecordSize) {
  Bytes b;
  AppendHeader(b, 24, 91, 1);
  // All 91 announced bytes are present, so the error can come from the record size alone and not
  // from missing data.
  b.resize(b.size() + 91, 0x31);
  Decode d(b);
  DecodeVuFaultRecordArray(Scratch(), d.ctx, nullptr);
  EXPECT_FALSE(d.ctx.ok);
  EXPECT_EQ(d.ctx.errorText, "Error invalid record (size=91) in Fault record ");
  EXPECT_EQ(d.sink.ChildTexts(), (std::vector<std::string>{"Fault Records array header", "vuFaultRecords"}));
  // The message appears both in the context and as the sole entry of the records node, so a reader
  // of the tree sees it too.
  EXPECT_EQ(d.sink.ChildTexts(d.sink.Children()[1]),
            std::vector<std::string>{"Error invalid record (size=91) in Fault record "});
}

TEST(VuSpecificConditionArray, WrongRecordSizeShowsNoLine) {
  Bytes b;
  AppendHeader(b, 9, 6, 1);
  b.resize(b.size() + 6, 0x31);
  Decode d(b);
  DecodeVuSpecificConditionArray(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.ctx.errorText, "specificcondition record size incorrect");
  // In contrast to the fault array, the error is reported through the context and the records node
  // stays empty.
  EXPECT_TRUE(d.sink.ChildTexts(d.sink.Children()[1]).empty());
}

TEST(VuGNSSADRecordArray3, ShortRecordsAreReportedAndRealigned) {
  Bytes b;
  AppendHeader(b, 22, 56, 3);
  b.resize(b.size() + 3 * 56, 0x31);
  // The 57-byte layout needs one byte more than a 56-byte record has. For the last record that
  // byte lies behind the array, so without this next header the read would run out of data.
  AppendHeader(b, 8, 0, 0);  // the block goes on after the array
  Decode d(b);
  DecodeVuGNSSADRecordArray3(Scratch(), d.ctx, nullptr);
  const DecodeItem records = d.sink.FindChild(kDecodeTopLevel, "vuGNSSADRecords(G2.2)");
  ASSERT_NE(records, 0);
  EXPECT_EQ(d.sink.ChildTexts(records),
            (std::vector<std::string>{"recordsize missmatch  card:56 struct:57", "VuGNSSADRecord",
                                      "VuGNSSADRecord", "VuGNSSADRecord"}));
  EXPECT_TRUE(d.ctx.ok);
  // After each record the position goes back to the step of the header, so the array ends at 5 + 3
  // * 56 = 173 and the next header is met at its first byte.
  EXPECT_EQ(d.ctx.readPos, 5 + 3 * 56);
  EXPECT_TRUE(HasLine(d.sink, "GNSSPlaceAuthRecord")) << "version 2 places carry their authentication";
}

TEST(VuPlaceDailyWorkPeriodArray, RecordsBesideTheHeader) {
  Bytes b;
  AppendHeader(b, 28, 40, 1);
  b.resize(b.size() + 40, 0x31);
  Decode d(b);
  DecodeVuPlaceDailyWorkPeriodArray(Scratch(), d.ctx, nullptr);
  // The record is a sibling of the header node; this decoder puts no list node around its records.
  EXPECT_EQ(d.sink.ChildTexts(),
            (std::vector<std::string>{"DailyWorkplaceRec array header", "VuPlaceDailyWorkPeriodRecord"}));
  EXPECT_EQ(d.ctx.readPos, 45);
}

TEST(VuActivityChangeArray, HeaderWithoutAName) {
  Bytes b;
  AppendHeader(b, 1, 2, 2);
  // The two changes belong to different slots, as the top bit of 0x9C3C is set. Exactly two
  // children also means that no error line was added between them.
  b.insert(b.end(), {0x00, 0x00, 0x9C, 0x3C});
  Decode d(b);
  DecodeVuActivityChangeArray(Scratch(), d.ctx, nullptr);
  EXPECT_EQ(d.sink.ChildTexts(), (std::vector<std::string>{"Record array header", "activityChangeInfos"}));
  EXPECT_EQ(d.sink.ChildTexts(d.sink.Children()[1]).size(), 2u);
  EXPECT_EQ(d.ctx.readPos, 9);

  // A header of type 2 where this decoder wants type 1. The null name leaves the gap before the
  // comma in the message.
  Bytes wrong;
  AppendHeader(wrong, 2, 2, 1);
  Decode w(wrong);
  DecodeVuActivityChangeArray(Scratch(), w.ctx, nullptr);
  EXPECT_EQ(w.ctx.errorText, "Error invalid record (type=2) in , ending");
}

// ---- card daily activity records ------------------------------------------------------

Bytes DailyRecord(uint16_t previous, uint16_t length, uint32_t date, const Bytes& changes) {
  Bytes b;
  Append16(b, previous);
  // The length is written as given and not derived from the changes, so a test can claim a wrong
  // one. The true length is 12 bytes plus 2 per change.
  Append16(b, length);
  Append32(b, date);
  b.insert(b.end(), {0x01, 0x23});  // presence counter
  Append16(b, 250);                 // distance
  b.insert(b.end(), changes.begin(), changes.end());
  return b;
}

TEST(DecodeCardActivityRecords, NoChangesAndEndOfWalk) {
  const uint32_t day = 1577836800;  // 2020-01-01
  // Length 12 covers the fixed fields and nothing else, so the record is valid and says that it
  // has no changes.
  Decode d(DailyRecord(0, 12, day, {}));
  CardActivityRecordState state;
  EXPECT_TRUE(DecodeCardActivityRecords(state, d.ctx));
  EXPECT_EQ(state.recordDate, day);
  EXPECT_EQ(d.ctx.readPos, 12);
  const DecodeItem record = d.sink.Children()[0];
  EXPECT_EQ(d.sink.Get(record)->text, "CardActivityDailyRecord " + FormatDateText(day));
  EXPECT_EQ(d.sink.ChildTexts(record),
            (std::vector<std::string>{"activityPreviousRecordLength", "activityRecordLength",
                                      "activityRecordDate", "activityDailyPresenceCounter",
                                      "activityDayDistance", "activityChangeInfo"}));
  EXPECT_TRUE(HasLine(d.sink, "Field count is zero, no data"));
  // The presence counter bytes 0x01 0x23 are shown digit by digit, one per half byte.
  EXPECT_TRUE(HasLine(d.sink, "data :BDC: 0 1 2 3 "));

  // A length of zero ends the walk: the call returns false, adds nothing to the tree and sets the
  // context's size to 0.
  Decode zero(DailyRecord(0, 0, day, {}));
  EXPECT_FALSE(DecodeCardActivityRecords(state, zero.ctx));
  EXPECT_EQ(zero.ctx.size, 0);
  EXPECT_EQ(zero.sink.Count(), 0u);

  // The record claims 500 bytes but 12 exist. The length is checked before any node is added, so
  // the tree stays empty.
  Decode tooLong(DailyRecord(0, 500, day, {}));
  EXPECT_FALSE(DecodeCardActivityRecords(state, tooLong.ctx));
  EXPECT_EQ(tooLong.sink.Count(), 0u);
}

// From the top, the 16 bits are slot, crew, card removed, two bits of activity and eleven bits of
// minutes. 0x2C3C has the removed bit, activity 1 (Available) and minute 0x43C = 1084, which is
// 18:04. Crew and removed both set, as in 0x7001, mean a manual entry.
TEST(DecodeCardActivityRecords, ChangeTexts) {
  struct Case {
    uint8_t hi, lo;
    const char* line;
  } cases[] = {
      {0x2C, 0x3C, "18:04: Card removed from slot 1: Available (2c3c)"},
      {0x00, 0x00, "00:00: Card in slot 1, Single Driver: Break/Rest (0000)"},
      {0xDC, 0x3C, "18:04: Card in slot 2, Crew: Driving (dc3c)"},
      {0xA0, 0x01, "00:01: Card removed from slot 2: Break/Rest (a001)"},
      {0x70, 0x01, "00:01: Manual entry: Work (7001)"},
  };
  for (const Case& c : cases) {
    // Length 14 is the 12 fixed bytes and one change.
    Decode d(DailyRecord(0, 14, 0, {c.hi, c.lo}));
    CardActivityRecordState state;
    DecodeCardActivityRecords(state, d.ctx);
    EXPECT_TRUE(HasLine(d.sink, c.line)) << c.line;
  }
}

TEST(DecodeCardActivityRecords, EachRecordConsumesItsLength) {
  // An odd length leaves a byte no change can use; the next record starts after it.
  Bytes b = DailyRecord(0, 15, 86400, {0x00, 0x00, 0x77});
  const Bytes second = DailyRecord(15, 14, 2 * 86400, {0x18, 0x00});
  b.insert(b.end(), second.begin(), second.end());
  Decode d(b);
  CardActivityRecordState state;
  EXPECT_TRUE(DecodeCardActivityRecords(state, d.ctx));
  EXPECT_EQ(d.ctx.readPos, 15);
  EXPECT_TRUE(DecodeCardActivityRecords(state, d.ctx));
  EXPECT_EQ(state.recordDate, 2u * 86400);
  EXPECT_EQ(d.ctx.readPos, 29);
  EXPECT_EQ(d.sink.ChildTexts().size(), 2u);
}

// ---- cut and random data --------------------------------------------------------------

// Decoders whose length comes from the data.
const struct {
  const char* name;
  // A plain function pointer, so lists, arrays and single records can go through one loop with the
  // same arguments.
  RecordDecoder decode;
} kVariableDecoders[] = {
    {"VuActivityDailyData", DecodeVuActivityDailyData},
    {"VuCardIWData", DecodeVuCardIWData},
    {"VuPlaceDailyWorkPeriodData", DecodeVuPlaceDailyWorkPeriodData},
    {"VuSpecificConditionData", DecodeVuSpecificConditionData},
    {"VuCompanyLocksData", DecodeVuCompanyLocksData},
    {"VuControlActivityData", DecodeVuControlActivityData},
    {"VuEventData", DecodeVuEventData},
    {"VuFaultData", DecodeVuFaultData},
    {"VuOverSpeedingEventData", DecodeVuOverSpeedingEventData},
    {"VuTimeAdjustmentData", DecodeVuTimeAdjustmentData},
    {"VuCalibrationData", DecodeVuCalibrationData},
    {"VuDetailedSpeedData", DecodeVuDetailedSpeedData},
    {"VuActivityChangeArray", DecodeVuActivityChangeArray},
    {"VuDetailedSpeedBlockArray", DecodeVuDetailedSpeedBlockArray},
    {"VuSpecificConditionArray", DecodeVuSpecificConditionArray},
    {"VuFaultRecordArray", DecodeVuFaultRecordArray},
    {"VuEventRecordArray", DecodeVuEventRecordArray},
    {"VuCardIWRecordArray", DecodeVuCardIWRecordArray},
    {"VuGNSSADRecordArray", DecodeVuGNSSADRecordArray},
    {"VuGNSSADRecordArray3", DecodeVuGNSSADRecordArray3},
    {"VuPlaceDailyWorkPeriodArray", DecodeVuPlaceDailyWorkPeriodArray},
    {"VuPlaceDailyWorkPeriodArray3", DecodeVuPlaceDailyWorkPeriodArray3},
};

// Each sample is built so that its count and its length agree to the byte. Any shorter prefix
// therefore lacks something the count promises and has to fail.
TEST(RecordLists, EveryCutOfAGoodListEndsCleanly) {
  struct Sample {
    RecordDecoder decode;
    Bytes bytes;
  };
  std::vector<Sample> samples;
  {
    Bytes b{2};
    b.resize(1 + 2 * 83, 0x31);
    samples.push_back({DecodeVuEventData, b});
    Bytes c{1};
    c.resize(1 + 167, 0x31);
    samples.push_back({DecodeVuCalibrationData, c});
    Bytes a;
    Append16(a, 4);
    a.resize(2 + 8, 0x18);
    samples.push_back({DecodeVuActivityDailyData, a});
    Bytes g;
    AppendHeader(g, 22, 57, 2);
    g.resize(g.size() + 2 * 57, 0x31);
    samples.push_back({DecodeVuGNSSADRecordArray3, g});
    Bytes i;
    AppendHeader(i, 13, 131, 2);
    i.resize(i.size() + 2 * 131, 0x31);
    samples.push_back({DecodeVuCardIWRecordArray, i});
  }
  for (const Sample& s : samples) {
    // Decodes the complete sample first; if that did not succeed and use all bytes, the failures
    // of the cuts below would prove nothing.
    Decode whole(s.bytes);
    s.decode(Scratch(), whole.ctx, nullptr);
    EXPECT_TRUE(whole.ctx.ok) << whole.ctx.errorText;
    EXPECT_EQ(whole.ctx.readPos, static_cast<int32_t>(s.bytes.size()));
    for (std::size_t n = 0; n < s.bytes.size(); ++n) {
      Decode d(Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<long>(n)));
      s.decode(Scratch(), d.ctx, nullptr);
      EXPECT_FALSE(d.ctx.ok) << n;
      EXPECT_LE(d.ctx.readPos, static_cast<int32_t>(n));
    }
  }
}

TEST(RecordLists, RandomDataNeverReadsOutside) {
  // A fixed seed repeats the same inputs with the same standard library, so a failing round can be
  // run again.
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 700);
  for (const auto& decoder : kVariableDecoders) {
    SCOPED_TRACE(decoder.name);
    for (int round = 0; round < 40; ++round) {
      Bytes b(static_cast<std::size_t>(length(random)));
      for (uint8_t& v : b) v = static_cast<uint8_t>(byte(random));
      // In even rounds the first byte is zero, so a two-byte count is at most 255 and a one-byte
      // count is 0. Purely random counts would mostly be far larger than the data.
      if (b.size() > 1 && round % 2 == 0) b[0] = 0;  // small counts too
      Decode d(b);
      decoder.decode(Scratch(), d.ctx, nullptr);
      EXPECT_LE(d.ctx.readPos, d.ctx.size);
    }
  }
  for (int round = 0; round < 200; ++round) {
    Bytes b(static_cast<std::size_t>(length(random)));
    for (uint8_t& v : b) v = static_cast<uint8_t>(byte(random));
    Decode d(b);
    CardActivityRecordState state;
    // Walks until a call returns false. The guard keeps a walk that stops advancing from hanging
    // the test.
    for (int guard = 0; guard < 1000 && DecodeCardActivityRecords(state, d.ctx); ++guard) {
    }
    // Compares with the original length and not with ctx.size, because a zero record length sets
    // ctx.size to 0 and leaves the position where it was.
    EXPECT_LE(d.ctx.readPos, static_cast<int32_t>(b.size()));
  }
}

}  // namespace

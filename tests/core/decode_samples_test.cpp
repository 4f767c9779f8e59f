// The structure decoder's records over the anonymized sample downloads: each
// transfer decodes to its last byte, and the values shown agree with the
// outside decoder's golden files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/decode_records.h"
#include "core/decode_types.h"
#include "tests/support/card_golden.h"
#include "tests/support/sample_records.h"

namespace {

using nlohmann::json;
using testsupport::SampleFolder;
using testsupport::SampleRecord;

// Holds the records of one sample folder for a test. A test calls Load, picks records with
// Transfer or Record, decodes their bytes and compares the shown lines with the values from
// Golden. The references handed out point into m_records, so another Load makes them invalid.
class DecodeSamples : public ::testing::Test {
 protected:
  // Loads a sample folder; false (the test skipped) when the samples are absent.
  bool Load(const char* folder) {
    const std::string path = SampleFolder(folder);
    if (!std::filesystem::is_directory(path)) return false;
    std::string error;
    m_records = testsupport::LoadSampleRecords(path, &error);
    // When the first loader finds no records, the folder is read as vehicle-unit transfers, so
    // tests load both kinds of sample through the same call.
    if (m_records.empty()) m_records = LoadTransfers(path);
    // A folder that exists but yields nothing is a failure, not an absent sample. The false
    // returned next makes the caller skip, yet the test still counts as failed.
    EXPECT_FALSE(m_records.empty()) << error;
    return !m_records.empty();
  }
  // Vehicle-unit samples: "NNN-<TRANSFER>.hexdump", the name being the transfer.
  static std::vector<SampleRecord> LoadTransfers(const std::string& folder) {
    std::vector<SampleRecord> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      const std::string suffix = ".hexdump";
      // Requires room for the three digits, the dash and the suffix, so the substr calls below
      // stay within the name. Golden files in the same folder end differently and are passed over.
      if (file.size() < 4 + suffix.size() ||
          file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      SampleRecord r;
      // For "001-OVERVIEW_GEN1.hexdump" the index is 1 and the name OVERVIEW_GEN1. std::stoi
      // throws when the name does not start with a number.
      r.index = std::stoi(file.substr(0, 3));
      r.name = file.substr(4, file.size() - 4 - suffix.size());
      r.hexdumpPath = entry.path().string();
      // The golden file has the same stem; just the ending differs.
      r.goldenPath = folder + "/" + file.substr(0, file.size() - suffix.size()) + ".golden.json";
      std::string error;
      EXPECT_TRUE(testsupport::ReadHexdumpFile(r.hexdumpPath, r.bytes, &error)) << error;
      out.push_back(std::move(r));
    }
    // Directory iteration has no defined order, so the index restores the order of the transfers.
    std::sort(out.begin(), out.end(),
              [](const SampleRecord& a, const SampleRecord& b) { return a.index < b.index; });
    return out;
  }
  // Returns the first match in m_records; where a name occurs several times, such as the
  // activities, tests loop over m_records themselves.
  const SampleRecord& Transfer(const std::string& name) {
    for (const SampleRecord& r : m_records)
      if (r.name == name) return r;
    ADD_FAILURE() << "no sample transfer " << name;
    // The function returns a reference, so the empty record needs static lifetime. The failure
    // recorded above does not stop the test; it goes on with no bytes.
    static const SampleRecord kNone;
    return kNone;
  }
  // Looks up by name and generation, with generation 1 unless the caller asks for another.
  const SampleRecord& Record(const std::string& name, int generation = 1) {
    const SampleRecord* r = testsupport::FindSampleRecord(m_records, name, generation);
    if (!r) ADD_FAILURE() << "no sample record " << name;
    static const SampleRecord kNone;
    return r ? *r : kNone;
  }
  static json Golden(const SampleRecord& r) {
    std::ifstream in(r.goldenPath);
    // The last argument turns exceptions off: a missing or malformed file gives a discarded value,
    // which the next line reports with its path.
    json j = json::parse(in, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.goldenPath;
    return j;
  }

  std::vector<SampleRecord> m_records;
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body.
#define LOAD_OR_SKIP(folder) \
  if (!Load(folder)) GTEST_SKIP() << "sample records not found at " << SampleFolder(folder)

// Seconds since 1970 of "YYYY-MM-DDThh:mm:ssZ".
int64_t IsoTime(const std::string& text) {
  SystemTime t;
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Wants all six numbers and gives -1 otherwise. The closing Z is not looked at.
  // "2020-01-01T00:00:00Z" gives 1577836800.
  if (std::sscanf(text.c_str(), "%u-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) return -1;
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(mo);
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  t.wSecond = static_cast<uint16_t>(s);
  return SystemTimeToTimeReal(t);
}

// Every line under an item, depth first.
void CollectLines(const DecodeTextSink& sink, DecodeItem item, std::vector<std::string>& out) {
  // Nodes give no text but are searched, and a line comes before anything below it. Tests rely on
  // this order when they take the first match or a line by its position.
  for (DecodeItem child : sink.Children(item)) {
    const auto* it = sink.Get(child);
    if (!it->isNode) out.push_back(it->text);
    CollectLines(sink, child, out);
  }
}
// Without an item the lines of the whole tree are returned; with one, just those below it, so a
// record can be checked apart from its neighbours.
std::vector<std::string> Lines(const DecodeTextSink& sink, DecodeItem item = kDecodeTopLevel) {
  std::vector<std::string> out;
  CollectLines(sink, item, out);
  return out;
}
// The number after "<label>" in the first line that starts with it.
int64_t Number(const std::vector<std::string>& lines, const std::string& label) {
  // The label has to open the line, so "Time unix=" does not match "lockInTime unix=". std::stoll
  // stops at the blank behind the number. With several records the value of the first one is
  // returned.
  for (const std::string& line : lines)
    if (line.compare(0, label.size(), label) == 0) return std::stoll(line.substr(label.size()));
  ADD_FAILURE() << "no line " << label;
  return -1;
}
// Finds the text anywhere in a line, which suits values padded with blanks or standing behind a
// label.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A decode over one sample's bytes.
struct Decode {
  explicit Decode(const std::vector<uint8_t>& b)
      : bytes(b), ctx(bytes.data(), static_cast<int32_t>(bytes.size()), &sink) {
    ctx.allocations = &allocations;
  }
  // A copy, so a temporary such as the result of WithRecordTypes may be passed in. It has to stay
  // above ctx, which is initialised from its buffer.
  std::vector<uint8_t> bytes;
  DecodeTextSink sink;
  TrackedAllocations allocations;
  DecodeContext ctx;
};

// ---- cards ----------------------------------------------------------------------

TEST_F(DecodeSamples, CardEventRecordsOfTheFirstGeneration) {
  LOAD_OR_SKIP("card-gen1-a");
  const SampleRecord& r = Record("EF_EVENTS_DATA");
  const json golden = Golden(r)["events"];
  // The golden list has an entry for each 24-byte slot, the unused ones too. The fatal check keeps
  // the loop below in step with the bytes.
  ASSERT_EQ(golden.size() * 24, r.bytes.size());
  Decode d(r.bytes);
  int valid = 0;
  for (const json& event : golden) {
    const DecodeItem before = static_cast<DecodeItem>(d.sink.Count());
    DecodeCardEventRecord(Scratch(), d.ctx, nullptr);
    // Items are numbered from 1 in the order they are added, so the count before the call plus one
    // is the node this call creates. The next line confirms it.
    const DecodeItem node = before + 1;
    ASSERT_EQ(d.sink.Get(node)->text, "CardEventRecord");
    // Skips the comparison but not the decoding, since the position has to move over unused slots
    // as well.
    if (!event.value("valid", false)) continue;
    ++valid;
    const auto lines = Lines(d.sink, node);
    EXPECT_EQ(Number(lines, "eventBeginTime unix="), IsoTime(event["eventBeginTime"]));
    EXPECT_EQ(Number(lines, "eventEndTime unix="), IsoTime(event["eventEndTime"]));
    EXPECT_EQ(Number(lines, "Nation Number :unsigned char: "),
              testsupport::NationCodeOfName(event["eventVehicleRegistration"]["nation"]));
    EXPECT_TRUE(Contains(lines, event["eventVehicleRegistration"]["number"]["value"].get<std::string>()));
  }
  // Guards against a run in which no event was valid and nothing was compared.
  EXPECT_GT(valid, 0);
  EXPECT_TRUE(d.ctx.ok);
  EXPECT_EQ(d.ctx.readPos, d.ctx.size);
}

TEST_F(DecodeSamples, CardPlaceRecordsOfTheFirstGeneration) {
  LOAD_OR_SKIP("card-gen1-a");
  const SampleRecord& r = Record("EF_PLACES");
  const json golden = Golden(r);
  // One pointer byte in front, then places of 10 bytes each.
  ASSERT_EQ(1 + golden["records"].size() * 10, r.bytes.size());
  Decode d(r.bytes);
  // Reads the value and at the same time moves the position past the pointer byte, so the first
  // place record starts right behind it.
  EXPECT_EQ(*DecodeInteger(Scratch(), "unsigned char", d.ctx, "placePointerNewestRecord"),
            golden["newestRecordIndex"].get<uint32_t>());
  for (const json& place : golden["records"]) {
    const DecodeItem node = static_cast<DecodeItem>(d.sink.Count()) + 1;
    DecodePlaceRecord(Scratch(), d.ctx, nullptr);
    const auto lines = Lines(d.sink, node);
    EXPECT_EQ(Number(lines, "entryTime unix="), IsoTime(place["entryTime"]));
    EXPECT_EQ(Number(lines, "vehicleOdometerValue :int24: "), place["vehicleOdometerKm"].get<int64_t>());
    EXPECT_EQ(Number(lines, "dailyWorkPeriodCountry :unsigned char: "),
              testsupport::NationCodeOfName(place["dailyWorkPeriodCountry"]));
  }
  EXPECT_EQ(d.ctx.readPos, d.ctx.size);
}

TEST_F(DecodeSamples, CardVehicleRecordsOfTheSecondGenerationCarryTheVin) {
  LOAD_OR_SKIP("card-gen2-a");
  const SampleRecord& r = Record("EF_VEHICLES_USED", 2);
  const json golden = Golden(r);
  ASSERT_EQ(2 + golden["records"].size() * 48, r.bytes.size()) << "48-byte records";
  Decode d(r.bytes);
  // The value is not needed here; the call is made to step over the two pointer bytes.
  DecodeInteger(Scratch(), "int16", d.ctx, "vehiclePointerNewestRecord");
  int checked = 0;
  for (const json& vehicle : golden["records"]) {
    const DecodeItem node = static_cast<DecodeItem>(d.sink.Count()) + 1;
    DecodeCardVehicleRecord2(Scratch(), d.ctx, nullptr);
    // The golden entry of an unused slot has no first use. Its 48 bytes were decoded above, so the
    // next record still starts at the right place.
    if (!vehicle.contains("vehicleFirstUse")) continue;
    const auto lines = Lines(d.sink, node);
    EXPECT_EQ(Number(lines, "vehicleFirstUse unix="), IsoTime(vehicle["vehicleFirstUse"]));
    EXPECT_EQ(Number(lines, "vehicleLastUse unix="), IsoTime(vehicle["vehicleLastUse"]));
    // The two odometer lines carry no label that tells them apart, so they are taken by position:
    // begin first, then end.
    const std::vector<std::string> odometers = {lines[0], lines[1]};
    EXPECT_EQ(odometers[0],
              " :int24: " + std::to_string(vehicle["vehicleOdometerBeginKm"].get<int64_t>()) + " ");
    EXPECT_EQ(odometers[1],
              " :int24: " + std::to_string(vehicle["vehicleOdometerEndKm"].get<int64_t>()) + " ");
    EXPECT_TRUE(Contains(lines, "VIN :IA5: " + vehicle["vehicleIdentificationNumber"].get<std::string>()));
    EXPECT_TRUE(Contains(lines, vehicle["vehicleRegistration"]["number"]["value"].get<std::string>()));
    ++checked;
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(d.ctx.readPos, d.ctx.size);
}

// Walks the cyclic activity buffer of a card from each generation and compares the days with the
// golden file. The second Load replaces the records of the first, so r is looked up anew in each
// pass.
TEST_F(DecodeSamples, CardDailyActivityRecords) {
  for (const char* folder : {"card-gen1-a", "card-gen2-a"}) {
    SCOPED_TRACE(folder);
    if (!Load(folder)) GTEST_SKIP() << "sample records not found at " << SampleFolder(folder);
    testsupport::CardGolden golden;
    std::string error;
    ASSERT_TRUE(testsupport::LoadCardGolden(m_records, golden, &error)) << error;
    const SampleRecord& r = Record("EF_DRIVER_ACTIVITY_DATA");
    ASSERT_GT(r.bytes.size(), 4u);
    // The cyclic buffer from its oldest record on, as the walk reads it.
    const std::size_t length = r.bytes.size() - 4;
    // Two big-endian offsets stand in front of the buffer, the oldest and the newest day record,
    // both counted from the buffer's first byte, which is byte 4 of the data.
    const uint32_t oldest = ReadBigEndian16(r.bytes.data());
    const uint32_t newest = ReadBigEndian16(r.bytes.data() + 2);
    std::vector<uint8_t> linear(length);
    // Rotates the buffer so that the oldest record starts at 0. A record that runs over the
    // buffer's end becomes contiguous, which the decoder needs.
    for (std::size_t i = 0; i < length; ++i) linear[i] = r.bytes[4 + (oldest + i) % length];
    // Distance from the oldest to the newest record in the rotated buffer. Adding the length keeps
    // it from going negative: length 100, oldest 90 and newest 10 give (10 - 90 + 100) % 100 = 20.
    const int64_t last =
        (static_cast<int64_t>(newest) - oldest + static_cast<int64_t>(length)) % static_cast<int64_t>(length);

    Decode d(linear);
    CardActivityRecordState state;
    std::vector<testsupport::GoldenDay> shown;
    // last is where the newest record starts, not where it ends, so the comparison includes
    // equality; with a plain less-than the newest day would be lost.
    while (d.ctx.readPos <= last) {
      const DecodeItem node = static_cast<DecodeItem>(d.sink.Count()) + 1;
      if (!DecodeCardActivityRecords(state, d.ctx)) break;
      const auto lines = Lines(d.sink, node);
      testsupport::GoldenDay day;
      char date[16];
      std::tm tm{};
      const int64_t t = state.recordDate;
      // The date is split in UTC and written as in the golden file, so days can be matched as
      // text.
      SafeGmTime(&tm, &t);
      std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
      day.date = date;
      day.distance = static_cast<uint32_t>(Number(lines, "data :int16: "));
      for (const std::string& line : lines) {
        // Recognises a change by its shape, as in "18:04: Card removed": colons at 2 and 5 and a
        // blank at 6. Other lines of the record are passed over.
        if (line.size() > 7 && line[2] == ':' && line[5] == ':' && line[6] == ' ') {
          testsupport::GoldenChange change;
          // Hours and minutes become the minute of the day, so 18:04 is 18 * 60 + 4 = 1084.
          change.minute =
              static_cast<uint32_t>(std::stoi(line.substr(0, 2)) * 60 + std::stoi(line.substr(3, 2)));
          day.changes.push_back(change);
        }
      }
      shown.push_back(day);
    }
    ASSERT_FALSE(golden.days.empty());
    // The golden file keeps only the valid days; each of them is shown with
    // the same distance and number of changes.
    for (const testsupport::GoldenDay& g : golden.days) {
      bool found = false;
      for (const testsupport::GoldenDay& s : shown) {
        if (s.date != g.date) continue;
        found = true;
        EXPECT_EQ(s.distance, g.distance) << g.date;
        // Every change is shown in order; the outside decoder leaves out
        // empty changes (0000) inside a day, which the diagnostics show.
        std::size_t j = 0;
        // j moves through the golden changes as they are met in order; a shown change that does
        // not match must be at minute 0. With 0, 0, 480 shown and 0, 480 expected, the second 0 is
        // passed over and j ends at 2.
        for (const testsupport::GoldenChange& c : s.changes) {
          if (j < g.changes.size() && c.minute == g.changes[j].minute)
            ++j;
          else
            EXPECT_EQ(c.minute, 0u) << g.date;
        }
        // j reaches the golden count just when all its changes were found in order, so a missing
        // or swapped one is caught here.
        EXPECT_EQ(j, g.changes.size()) << g.date;
      }
      EXPECT_TRUE(found) << g.date;
    }
  }
}

// ---- first-generation vehicle unit --------------------------------------------------

// Decodes a transfer as the sequence of its parts; every part must succeed and
// the last must end at the transfer's last byte.
struct Part {
  // Not explicit, so a bare decoder can stand in a parts list next to a pair of decoder and name.
  Part(RecordDecoder d, const char* n = nullptr) : decode(d), name(n) {}  // NOLINT: plain decoders convert
  RecordDecoder decode;
  const char* name;
};
void DecodeTransfer(Decode& d, std::initializer_list<Part> parts) {
  for (const Part& part : parts) {
    // The parts share one context, so each starts where the one before stopped. A part of the
    // wrong length shifts all that follow, and the first reported position points near the cause.
    part.decode(Scratch(), d.ctx, part.name);
    EXPECT_TRUE(d.ctx.ok) << d.ctx.errorText << " at " << d.ctx.readPos;
  }
  EXPECT_EQ(d.ctx.readPos, d.ctx.size) << "the transfer decodes to its last byte";
}

// The times of an overview transfer against its golden file.
void ExpectOverviewTimes(const std::vector<std::string>& lines, const json& golden) {
  // Finds the transfer's own time because Number matches at the start of a line; the longer labels
  // that end in Time do not begin with it.
  EXPECT_EQ(Number(lines, "Time unix="), IsoTime(golden["currentDateTime"]));
  EXPECT_EQ(Number(lines, "minDownloadableTime unix="), IsoTime(golden["downloadablePeriod"]["minTime"]));
  EXPECT_EQ(Number(lines, "maxDownloadableTime unix="), IsoTime(golden["downloadablePeriod"]["maxTime"]));
  EXPECT_EQ(Number(lines, "downloadingTime unix="),
            IsoTime(golden["downloadActivities"][0]["downloadingTime"]));
}

// Adapts the time decoder to the signature a Part needs. The name is dropped, so the line reads
// "Time unix=" even inside an array that names its records.
void Time(Scratch s, DecodeContext& ctx, const char* /*name*/) { DecodeTimeReal(s, ctx, "Time"); }
// The certificate is taken as 194 plain bytes, which sets the position for the part behind it.
void Certificate194(Scratch s, DecodeContext& ctx, const char* /*name*/) {
  DecodeOctetString(s, 194, ctx, "cert");
}

TEST_F(DecodeSamples, VehicleUnitFirstGenerationTransfers) {
  LOAD_OR_SKIP("vu-gen1-a");
  {
    const SampleRecord& r = Transfer("OVERVIEW_GEN1");
    Decode d(r.bytes);
    // The parts have no tags in the data, so this order is the layout itself; swapping two of them
    // misreads everything from there on.
    DecodeTransfer(d, {DecodeMemberStateCertificate, Certificate194, DecodeVehicleIdentificationNumber,
                       DecodeVehicleRegistrationIdentification, Time, DecodeVuDownloadablePeriod,
                       DecodeCardSlotsStatus, DecodeVuDownloadActivityData, DecodeVuCompanyLocksData,
                       DecodeVuControlActivityData, DecodeSignature});
    const json golden = Golden(r);
    const auto lines = Lines(d.sink);
    ExpectOverviewTimes(lines, golden);
    EXPECT_EQ(Number(lines, "lockInTime unix="), IsoTime(golden["companyLocks"][0]["lockInTime"]));
    EXPECT_TRUE(
        Contains(lines, "VIN :IA5: " + golden["vehicleIdentificationNumber"]["value"].get<std::string>()));
  }
  // The sample has a transfer per downloaded day, so all that carry this name are decoded.
  for (const SampleRecord& r : m_records) {
    if (r.name != "ACTIVITIES_GEN1") continue;
    SCOPED_TRACE(r.hexdumpPath);
    Decode d(r.bytes);
    DecodeTransfer(d, {Time, DecodeOdometerShort, DecodeVuCardIWData, DecodeVuActivityDailyData,
                       DecodeVuPlaceDailyWorkPeriodData, DecodeVuSpecificConditionData, DecodeSignature});
    const json golden = Golden(r);
    const auto lines = Lines(d.sink);
    EXPECT_EQ(Number(lines, "Time unix="), IsoTime(golden["dateOfDay"]));
    EXPECT_EQ(Number(lines, "Odometer Midnight :int24: "), golden["odometerMidnightKm"].get<int64_t>());
    // The golden file may leave a list out when it is empty. The default array then gives 0, which
    // must be the count shown.
    EXPECT_EQ(Number(lines, "noOfActivityChanges :int16: "),
              static_cast<int64_t>(golden.value("activityChanges", json::array()).size()));
    EXPECT_EQ(Number(lines, "noOfIWRecords :int16: "),
              static_cast<int64_t>(golden.value("cardIwData", json::array()).size()));
    EXPECT_EQ(Number(lines, "noOfPlaceRecords :unsigned char: "),
              static_cast<int64_t>(golden.value("placeRecords", json::array()).size()));
    // The first insertion is compared just when the golden file has the list; Number would report
    // a failure for a missing line.
    if (golden.contains("cardIwData")) {
      EXPECT_EQ(Number(lines, "cardInsertionTime unix="),
                IsoTime(golden["cardIwData"][0]["cardInsertionTime"]));
    }
  }
  {
    const SampleRecord& r = Transfer("EVENTS_AND_FAULTS_GEN1");
    Decode d(r.bytes);
    // The list lengths come from count bytes in the data, so reaching the last byte in
    // DecodeTransfer also confirms the record sizes of all these lists.
    DecodeTransfer(d, {DecodeVuFaultData, DecodeVuEventData, DecodeVuOverSpeedingControlData,
                       DecodeVuOverSpeedingEventData, DecodeVuTimeAdjustmentData, DecodeSignature});
    const json golden = Golden(r);
    const auto lines = Lines(d.sink);
    EXPECT_EQ(Number(lines, "noOfVuEvents :unsigned char: "), static_cast<int64_t>(golden["events"].size()));
    EXPECT_EQ(Number(lines, "noOfVuTimeAdjRecords :unsigned char: "),
              static_cast<int64_t>(golden["timeAdjustments"].size()));
  }
  {
    const SampleRecord& r = Transfer("DETAILED_SPEED_GEN1");
    Decode d(r.bytes);
    DecodeTransfer(d, {DecodeVuDetailedSpeedData, DecodeSignature});
    EXPECT_EQ(Number(Lines(d.sink), "noOfSpeedBlocks :int16: "),
              static_cast<int64_t>(Golden(r)["speedBlocks"].size()));
  }
  {
    const SampleRecord& r = Transfer("TECHNICAL_DATA_GEN1");
    Decode d(r.bytes);
    DecodeTransfer(d, {DecodeVuIdentification, DecodeSensorPaired, DecodeVuCalibrationData, DecodeSignature});
    const json golden = Golden(r);
    const auto lines = Lines(d.sink);
    EXPECT_TRUE(
        Contains(lines, "vuApprovalNumber :IA5: " +
                            golden["vuIdentification"]["approvalNumber"]["value"].get<std::string>()));
    EXPECT_TRUE(Contains(lines, "SensorApprovalNumber :IA5: " +
                                    golden["pairedSensor"]["approvalNumber"]["value"].get<std::string>()));
    // The pairing date is shown under the plain label "data", the first such line in this
    // transfer.
    EXPECT_EQ(Number(lines, "data unix="), IsoTime(golden["pairedSensor"]["pairingDate"]));
    EXPECT_EQ(Number(lines, "noOfVuCalibrationRecords :unsigned char: "),
              static_cast<int64_t>(golden["calibrationRecords"].size()));
  }
}

// ---- second-generation version 2 vehicle unit --------------------------------------------

// The provider of these samples numbered each array's type by its place in the
// transfer; this puts the regulation's record types back, place by place.
std::vector<uint8_t> WithRecordTypes(std::vector<uint8_t> bytes, const std::vector<uint8_t>& types) {
  // Goes from header to header and overwrites the type byte, leaving sizes, counts and records
  // alone. The bytes come in by value, so the sample itself is unchanged.
  std::size_t p = 0;
  for (uint8_t type : types) {
    // Stops when less than a header of five bytes is left, so a short transfer does not lead to a
    // read past its end.
    if (p + 5 > bytes.size()) break;
    bytes[p] = type;
    // Steps over the header and size times count bytes; two records of 57 bytes give 5 + 114 =
    // 119. One factor is widened first so that the product is not computed in a narrower type.
    p += 5 + std::size_t{ReadBigEndian16(&bytes[p + 1])} * ReadBigEndian16(&bytes[p + 3]);
  }
  return bytes;
}

// A record array of that record type; the part's name names the array.
template <RecordDecoder Record, int Type>
void Array(Scratch s, DecodeContext& ctx, const char* name) {
  // Record decoder and type are template arguments because a plain function pointer can carry no
  // data; each pair becomes a function of its own that fits into a Part.
  DecodeRecordArray(Record, name, s, ctx, Type);
}
template <VariableRecordDecoder Record, int Type>
void VariableArray(Scratch s, DecodeContext& ctx, const char* name) {
  // The counterpart for records whose length is not fixed by their layout, used here for
  // signatures and certificates.
  DecodeVariableRecordArray(Record, name, s, ctx, Type);
}

TEST_F(DecodeSamples, VehicleUnitVersion2Activities) {
  LOAD_OR_SKIP("vu-gen2v2-a");
  int checked = 0;
  for (const SampleRecord& r : m_records) {
    if (r.name != "ACTIVITIES_GEN2_V2") continue;
    SCOPED_TRACE(r.hexdumpPath);
    // One type per array, in the same order as the parts below. The decoders check the type in the
    // header, so the two lists have to be changed together.
    Decode d(WithRecordTypes(r.bytes, {6, 5, 13, 1, 28, 22, 9, 34, 35, 8}));
    DecodeTransfer(d, {{Array<Time, 6>, "dateOfDayDownloaded"},
                       {Array<DecodeOdometerShort, 5>, "odometerValueMidnight"},
                       DecodeVuCardIWRecordArray,
                       DecodeVuActivityChangeArray,
                       DecodeVuPlaceDailyWorkPeriodArray3,
                       DecodeVuGNSSADRecordArray3,
                       DecodeVuSpecificConditionArray,
                       {Array<DecodeVuBorderCrossingRecord, 34>, "vuBorderCrossing"},
                       {Array<DecodeVuLoadUnloadRecord, 35>, "vuLoadUnload"},
                       {VariableArray<DecodeSignatureRecord, 8>, "signature"}});
    const json golden = Golden(r);
    const auto lines = Lines(d.sink);
    // Either text would mean that a record's layout and the size in its header disagree, which
    // realignment would otherwise hide from the position check.
    EXPECT_FALSE(Contains(lines, "recordsize missmatch")) << "GNSS records of version 2 are 57 bytes";
    EXPECT_FALSE(Contains(lines, "read pos missmatch"));
    EXPECT_EQ(Number(lines, "Time unix="), IsoTime(golden["dateOfDay"]));
    // Records of an array are named by their index and the array's name.
    EXPECT_EQ(Number(lines, "0 odometerValueMidnight :int24: "), golden["odometerMidnightKm"].get<int64_t>());
    // Every change is shown, and an error line before a slot's change that
    // goes back in time.
    const DecodeItem changes = d.sink.FindChild(kDecodeTopLevel, "activityChangeInfos");
    std::size_t shown = 0;
    // rfind with position 0 tests just the start of the text. Error lines count 0 and changes 1,
    // so the sum can be compared with the golden list.
    for (const std::string& text : d.sink.ChildTexts(changes)) shown += text.rfind("Error", 0) == 0 ? 0 : 1;
    EXPECT_EQ(shown, golden["activityChanges"].size());
    const DecodeItem places = d.sink.FindChild(kDecodeTopLevel, "vuPlaceDailyWorkPeriodRecords3");
    EXPECT_EQ(d.sink.ChildTexts(places).size(), golden["places"].size());
    const DecodeItem gnss = d.sink.FindChild(kDecodeTopLevel, "vuGNSSADRecords(G2.2)");
    // Fatal, so a differing count ends the test before the first record is taken from both sides.
    ASSERT_EQ(d.sink.ChildTexts(gnss).size(), golden["gnssAccumulatedDriving"].size());
    EXPECT_EQ(Number(Lines(d.sink, d.sink.Children(gnss)[0]), "timeStamp unix="),
              IsoTime(golden["gnssAccumulatedDriving"][0]["timeStamp"]));
    // The record has a time of its own and another inside its authenticated place; the two labels
    // keep them apart.
    EXPECT_EQ(Number(Lines(d.sink, d.sink.Children(gnss)[0]), "entryTime unix="),
              IsoTime(golden["gnssAccumulatedDriving"][0]["gnssPlaceAuthRecord"]["timestamp"]));
    const DecodeItem iw = d.sink.FindChild(kDecodeTopLevel, "vuCardIWRecords");
    ASSERT_EQ(d.sink.ChildTexts(iw).size(), golden["cardIwData"].size());
    EXPECT_EQ(Number(Lines(d.sink, d.sink.Children(iw)[0]), "cardInsertionTime unix="),
              IsoTime(golden["cardIwData"][0]["cardInsertionTime"]));
    ++checked;
  }
  // Names the number of activity transfers in this sample, so a renamed or lost file does not let
  // the loop pass with fewer checks.
  EXPECT_EQ(checked, 3);
}

TEST_F(DecodeSamples, VehicleUnitVersion2Overview) {
  LOAD_OR_SKIP("vu-gen2v2-a");
  const SampleRecord& r = Transfer("OVERVIEW_GEN2_V2");
  // These types follow the order of the parts below, certificates first and signature last.
  Decode d(WithRecordTypes(r.bytes, {4, 15, 10, 36, 3, 19, 2, 20, 16, 17, 8}));
  DecodeTransfer(
      d, {{VariableArray<DecodeMemberStateCertificateRecord, 4>, "memberStateCertificate"},
          {VariableArray<DecodeVuCertificate, 15>, "vuCertificate"},
          {Array<DecodeVehicleIdentificationNumber, 10>, "vehicleIdentificationNumbers"},
          {Array<DecodeVehicleRegistrationIdentificationRecord, 36>, "vehicleRegistrationIdentification"},
          {Array<Time, 3>, "currentDateTime"},
          {Array<DecodeVuDownloadablePeriod, 19>, "downloadablePeriod"},
          {Array<DecodeCardSlotsStatus, 2>, "cardSlotsStatus"},
          {Array<DecodeVuDownloadActivityData2, 20>, "vuDownloadActivityData"},
          {Array<DecodeVuCompanyLocksRecord2, 16>, "vuCompanyLocks"},
          {Array<DecodeVuControlActivityRecord2, 17>, "vuControlActivity"},
          {VariableArray<DecodeSignatureRecord, 8>, "signature"}});
  const json golden = Golden(r);
  const auto lines = Lines(d.sink);
  ExpectOverviewTimes(lines, golden);
  // Ties the golden name to the byte expected next, 0x2A or 42. If the sample changes, this stops
  // the test before a misleading comparison.
  ASSERT_EQ(golden["vehicleRegistrationIdentification"]["nation"], "PORTUGAL");
  EXPECT_EQ(Number(lines, "Nation Number :unsigned char: "), 0x2A)
      << "the byte the golden file names PORTUGAL";
  // The line starts with the record's index 0 and the name of the array, which DecodeRecordArray
  // passes on to the VIN decoder.
  EXPECT_TRUE(Contains(lines, "0 vehicleIdentificationNumbers :IA5: " +
                                  golden["vehicleIdentificationNumber"]["value"].get<std::string>()));
}

}  // namespace

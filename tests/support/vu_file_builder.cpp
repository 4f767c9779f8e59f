/*
 * Builds the bytes of VU files for tests, either from structs of field values or from sample
 * blocks in a folder. The Put functions append big-endian numbers and padded text to a byte
 * vector, and small helpers join them into records. The G1 encoders lay fields end to end, with a
 * count before each run of repeated records and 128 zero bytes at the end. The G2 encoders hand
 * their records to RecordArrayEncoder, which writes a header per array and fits each record to the
 * declared size. An encoder returns the content of one transfer without its two leading bytes,
 * which VuFileBuilder::Block adds. The order of the calls is the layout, so moving one moves the
 * bytes.
 */
#include "tests/support/vu_file_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/bytes.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_sample_blocks.h"

namespace testsupport {

void PutU8(Bytes& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
// High byte first: 0x1234 becomes 12 34. The cast in PutU8 keeps the low eight bits, so higher
// bits of v are dropped without an error; the wider functions build on this.
void PutU16(Bytes& out, uint32_t v) {
  PutU8(out, v >> 8);
  PutU8(out, v);
}
void PutU24(Bytes& out, uint32_t v) {
  PutU8(out, v >> 16);
  PutU16(out, v);
}
void PutU32(Bytes& out, uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v);
}
// Writes exactly width bytes whatever the length of the text: a longer text is cut and a shorter
// one filled with pad, so the fields after it keep their offsets.
void PutText(Bytes& out, const std::string& text, std::size_t width, char pad) {
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
}
void PutBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Packs one activity change into 16 bits: slot in bit 15, crew in 14, notInserted in 13, activity
// in 12 and 11, minute in the low 11. ChangeInfo(0, 0, 0, 3, 480) gives 0x1800 | 0x01E0 = 0x19E0.
// Values too large for their bits are masked, so they cannot spill into a neighbour, but the
// minute may go up to 2047.
uint16_t ChangeInfo(int slot, int crew, int notInserted, int activity, int minute) {
  return static_cast<uint16_t>((slot & 1) << 15 | (crew & 1) << 14 | (notInserted & 1) << 13 |
                               (activity & 3) << 11 | (minute & 0x7FF));
}

VuFileBuilder& VuFileBuilder::Raw(const Bytes& bytes) {
  PutBytes(m_bytes, bytes);
  return *this;
}

// No length is written after the two leading bytes, so a reader has to find the end of the block
// from the data itself.
VuFileBuilder& VuFileBuilder::Block(uint8_t trep, const Bytes& data) {
  m_bytes.push_back(0x76);
  m_bytes.push_back(trep);
  return Raw(data);
}

// Writes a five-byte header (type, two bytes of record size, two bytes of record count) and then
// the records. An empty list still leaves its header with a count of 0.
RecordArrayEncoder& RecordArrayEncoder::Array(uint8_t type, uint16_t size,
                                              const std::vector<Bytes>& records) {
  PutU8(m_bytes, type);
  PutU16(m_bytes, size);
  PutU16(m_bytes, static_cast<uint32_t>(records.size()));
  for (const Bytes& r : records) {
    Bytes fitted = r;
    // Brings the record to the size the header declares: a longer one loses its tail, a shorter
    // one gets zeros. Without this, a reader stepping by size times count would miss the next
    // header. It also lets a test declare a size other than the record's natural one.
    fitted.resize(size, 0);
    PutBytes(m_bytes, fitted);
  }
  return *this;
}

RecordArrayEncoder& RecordArrayEncoder::Repeat(uint8_t type, uint16_t size, uint16_t count,
                                               const Bytes& record) {
  return Array(type, size, std::vector<Bytes>(count, record));
}

// One record of filler bytes under type 0x08, the type MapGen2TypesByPosition gives to the last
// array of a transfer.
RecordArrayEncoder& RecordArrayEncoder::Signature(uint16_t size) {
  return Array(0x08, size, {Bytes(size, 0x5A)});
}

RecordArrayEncoder& RecordArrayEncoder::Raw(const Bytes& bytes) {
  PutBytes(m_bytes, bytes);
  return *this;
}

// ---- the shared sample records ------------------------------------------

uint8_t VuSampleTrep(const std::string& fileName) {
  static const std::pair<const char*, uint8_t> kinds[] = {{"OVERVIEW", 0x01},
                                                          {"ACTIVITIES", 0x02},
                                                          {"EVENTS_AND_FAULTS", 0x03},
                                                          {"DETAILED_SPEED", 0x04},
                                                          {"TECHNICAL_DATA", 0x05}};
  uint8_t trep = 0;
  for (const auto& [name, code] : kinds)
    if (fileName.find(std::string("-") + name + "_GEN") != std::string::npos) trep = code;
  // 0 means that the name holds none of the kinds above.
  if (trep == 0) return 0;
  // The longer suffix has to be tested first, because a name with _GEN2_V2 also contains _GEN2. An
  // EVENTS_AND_FAULTS name gives 0x33 with _GEN2_V2, 0x23 with _GEN2 and 0x03 otherwise.
  if (fileName.find("_GEN2_V2") != std::string::npos) return trep + 0x30;
  if (fileName.find("_GEN2") != std::string::npos) return trep + 0x20;
  return trep;
}

Bytes MapGen2TypesByPosition(uint8_t trep, const Bytes& data) {
  // The order of the record arrays in each transfer (version 2).
  static const std::vector<uint8_t> overview = {0x04, 0x0F, 0x0A, 0x24, 0x03, 0x13, 0x02, 0x14, 0x10, 0x11};
  static const std::vector<uint8_t> activities = {0x06, 0x05, 0x0D, 0x01, 0x1C, 0x16, 0x09, 0x22, 0x23};
  static const std::vector<uint8_t> events = {0x18, 0x15, 0x1A, 0x1B, 0x1E};
  static const std::vector<uint8_t> speed = {0x12};
  static const std::vector<uint8_t> technical = {0x19, 0x20, 0x21, 0x0C, 0x0E, 0x17, 0x1F};
  const std::vector<uint8_t>* order = nullptr;
  // The low four bits name the kind of transfer in both versions: 0x23 and 0x33 both take the
  // events table. Other kinds return the data unchanged.
  switch (trep & 0x0F) {
    case 1:
      order = &overview;
      break;
    case 2:
      order = &activities;
      break;
    case 3:
      order = &events;
      break;
    case 4:
      order = &speed;
      break;
    case 5:
      order = &technical;
      break;
    default:
      return data;
  }
  Bytes out = data;
  std::vector<std::size_t> headers;
  // Collects the offset of each array header by stepping over the records: size 4 and count 1 move
  // p on by 5 + 4 = 9. Fewer than five bytes left at the end cannot hold a header and are left
  // alone.
  for (std::size_t p = 0; p + 5 <= out.size();) {
    headers.push_back(p);
    const std::size_t size = out[p + 1] << 8 | out[p + 2];
    const std::size_t count = out[p + 3] << 8 | out[p + 4];
    p += 5 + size * count;
  }
  for (std::size_t i = 0; i < headers.size(); ++i) {
    uint8_t type = i < order->size() ? (*order)[i] : 0x80;
    // The last array becomes the signature whatever its position. In a technical transfer of eight
    // arrays, the first seven take their types from the table and the eighth gets 0x08; a ninth
    // would make the eighth 0x80. Only type bytes change, never sizes or contents.
    if (i + 1 == headers.size()) type = 0x08;
    out[headers[i]] = type;
  }
  return out;
}

Bytes WrapVuSampleFolder(const std::string& folder) {
  VuFileBuilder file;
  // Generation 1 blocks have codes below 0x21 and no array headers, so they are copied as they
  // are; walking them as arrays would overwrite data bytes.
  for (const VuSampleBlock& b : LoadVuSampleBlocks(folder))
    file.Block(b.trtp, b.trtp >= 0x21 ? MapGen2TypesByPosition(b.trtp, b.data) : b.data);
  return file.Data();
}

// Reads digits at fixed places, as in "2020-01-02 03:04:05", without looking at the separators. A
// text under 19 characters gives 0; one without digits where a number should start makes std::stoi
// throw.
int64_t GoldenTime(const std::string& text) {
  if (text.size() < 19) return 0;
  SystemTime t;
  t.wYear = static_cast<uint16_t>(std::stoi(text.substr(0, 4)));
  t.wMonth = static_cast<uint16_t>(std::stoi(text.substr(5, 2)));
  t.wDay = static_cast<uint16_t>(std::stoi(text.substr(8, 2)));
  t.wHour = static_cast<uint16_t>(std::stoi(text.substr(11, 2)));
  t.wMinute = static_cast<uint16_t>(std::stoi(text.substr(14, 2)));
  t.wSecond = static_cast<uint16_t>(std::stoi(text.substr(17, 2)));
  return SystemTimeToTimeReal(t);
}

// ---- overview ------------------------------------------------------------

namespace {

Bytes Certificate(const std::string& authorityNation) {
  Bytes c(194, 0);
  // The certificate authority reference closes the certificate: nation
  // numeric, nation alpha (3), key serial, additional info (2), CA id.
  for (std::size_t i = 0; i < 3 && i < authorityNation.size(); ++i) c[187 + i] = authorityNation[i];
  return c;
}

// 15 bytes with the nation, 14 without; EncodeOverviewG2 declares these same sizes for its two
// registration arrays.
Bytes Registration(const VuOverviewFields& f, bool withNation) {
  Bytes r;
  if (withNation) PutU8(r, f.nation);
  PutU8(r, f.codePage);
  PutText(r, f.registration, 13);
  return r;
}

Bytes Period(const VuOverviewFields& f) {
  Bytes r;
  PutU32(r, f.firstTime);
  PutU32(r, f.lastTime);
  return r;
}

// 4 + 18 + 1 + 35 = 58 bytes in generation 1. The card number is one byte longer in generation 2,
// which makes the 59 declared in EncodeOverviewG2.
Bytes DownloadActivity(const VuOverviewFields& f, int generation) {
  Bytes r;
  PutU32(r, f.lastDownload);
  PutBytes(r, EncodeCardNumber("C0000000000001", generation, 4));
  PutU8(r, 1);
  PutText(r, "TEST COMPANY", 35);
  return r;
}

Bytes CompanyLock(int generation) {
  Bytes r;
  PutU32(r, 0x5996EFC0);
  PutU32(r, 0xFFFFFFFF);
  PutU8(r, 1);
  PutText(r, "LOCK COMPANY", 35);
  PutU8(r, 1);
  PutText(r, "LOCK ADDRESS", 35);
  PutBytes(r, EncodeCardNumber("C0000000000001", generation, 4));
  return r;
}

Bytes U32Record(uint32_t v) {
  Bytes r;
  PutU32(r, v);
  return r;
}

}  // namespace

// The fixed parts take 621 bytes, both counts included. Each company lock adds 98 and each control
// 31, so one of each gives 750.
Bytes EncodeOverviewG1(const VuOverviewFields& f) {
  Bytes out = Certificate("EUR");
  PutBytes(out, Certificate(f.certificateNation));
  PutText(out, f.vin, 17);
  PutBytes(out, Registration(f, true));
  PutU32(out, f.currentTime);
  PutBytes(out, Period(f));
  PutU8(out, 0x01);
  PutBytes(out, DownloadActivity(f, 1));
  PutU8(out, f.companyLocks);
  for (int i = 0; i < f.companyLocks; ++i) PutBytes(out, CompanyLock(1));
  PutU8(out, f.controls);
  for (int i = 0; i < f.controls; ++i) PutBytes(out, Bytes(31, 0x11));
  PutBytes(out, Bytes(128, 0));
  return out;
}

Bytes EncodeOverviewG2(const VuOverviewFields& f, bool version2) {
  RecordArrayEncoder e;
  e.Array(0x04, 204, {Bytes(204, 0x33)});
  e.Array(0x0F, 204, {Bytes(204, 0x44)});
  e.Array(0x0A, 17, {[&] {
            Bytes r;
            PutText(r, f.vin, 17);
            return r;
          }()});
  // Version 2 stores the registration with its nation under a type of its own, so type, size and
  // the withNation flag have to change together.
  if (version2)
    e.Array(0x24, 15, {Registration(f, true)});
  else
    e.Array(0x0B, 14, {Registration(f, false)});
  e.Array(0x03, 4, {U32Record(f.currentTime)});
  e.Array(0x13, 8, {Period(f)});
  e.Array(0x02, 1, {Bytes{0x01}});
  e.Array(0x14, 59, {DownloadActivity(f, 2)});
  e.Array(0x10, 99, std::vector<Bytes>(f.companyLocks, CompanyLock(2)));
  e.Array(0x11, 32, std::vector<Bytes>(f.controls, Bytes(32, 0x11)));
  e.Signature();
  return e.Data();
}

// ---- activities ----------------------------------------------------------

Bytes EncodeCardNumber(const std::string& number, int generation, uint8_t cardType) {
  Bytes r;
  // An absent card is a full-length field of 0xFF, not a missing one: 18 bytes in generation 1,
  // and 19 in generation 2, where a present number ends with a generation byte.
  if (number.empty()) {
    r.assign(generation == 1 ? 18 : 19, 0xFF);
    return r;
  }
  PutU8(r, cardType);
  PutU8(r, 0x12);
  PutText(r, number, 16);
  if (generation != 1) PutU8(r, 2);
  return r;
}

// 129 bytes in generation 1. Generation 2 has 131, with one extra byte in the card number and one
// after the previous vehicle.
Bytes EncodeCardRecord(const VuCardRecordFields& f, int generation) {
  Bytes r;
  PutU8(r, 1);
  PutText(r, f.surname, 35);
  PutU8(r, 1);
  PutText(r, f.firstNames, 35);
  PutBytes(r, EncodeCardNumber(f.cardNumber, generation, f.cardType));
  PutU32(r, 0x20301231);  // expiry date, BCD
  PutU32(r, f.insertion);
  PutU24(r, 100000);
  PutU8(r, f.slot);
  PutU32(r, f.withdrawal);
  PutU24(r, 100100);
  PutU8(r, 0x12);  // previous vehicle: nation, code page, number, time (and generation)
  PutU8(r, 1);
  PutText(r, "PREV-1", 13);
  PutU32(r, 0);
  if (generation != 1) PutU8(r, 2);
  PutU8(r, 0);  // manual input flag
  return r;
}

namespace {

Bytes Condition(const VuTimedRecord& c) {
  Bytes r;
  PutU32(r, c.time);
  PutU8(r, c.type);
  return r;
}

// 5 + 19 + 19 + 12 + 3 = 58 bytes. The second card number is empty and so filled with 0xFF.
Bytes LoadUnload(const VuTimedRecord& c) {
  Bytes r;
  PutU32(r, c.time);
  PutU8(r, c.type);
  PutBytes(r, EncodeCardNumber("D0000000000001", 2));
  PutBytes(r, EncodeCardNumber("", 2));
  PutBytes(r, Bytes(12, 0));  // GNSS place record
  PutU24(r, 100050);
  return r;
}

Bytes Place(int generation) {
  Bytes r = EncodeCardNumber("D0000000000001", generation);
  PutU32(r, 0x5E0BE100);
  PutU8(r, 0);
  PutU8(r, 0x12);
  PutU8(r, 0);
  PutU24(r, 100000);
  if (generation != 1) PutBytes(r, Bytes(13, 0));  // GNSS place (12) and manual flag
  return r;
}

}  // namespace

// The count of places is one byte, the other counts are two. Load and unload records are not
// written in this generation.
Bytes EncodeActivitiesG1(const VuDayFields& f) {
  Bytes out;
  PutU32(out, f.date);
  PutU24(out, f.odometer);
  PutU16(out, static_cast<uint32_t>(f.cards.size()));
  for (const auto& c : f.cards) PutBytes(out, EncodeCardRecord(c, 1));
  PutU16(out, static_cast<uint32_t>(f.changes.size()));
  for (uint16_t c : f.changes) PutU16(out, c);
  PutU8(out, f.places);
  for (int i = 0; i < f.places; ++i) PutBytes(out, Place(1));
  PutU16(out, static_cast<uint32_t>(f.conditions.size()));
  for (const auto& c : f.conditions) PutBytes(out, Condition(c));
  PutBytes(out, Bytes(128, 0));
  return out;
}

Bytes EncodeActivitiesG2(const VuDayFields& f, bool version2, const VuG2Sizes& sizes) {
  RecordArrayEncoder e;
  e.Array(0x06, 4, {U32Record(f.date)});
  Bytes odometer;
  PutU24(odometer, f.odometer);
  e.Array(0x05, 3, {odometer});
  std::vector<Bytes> records;
  for (const auto& c : f.cards) records.push_back(EncodeCardRecord(c, 2));
  e.Array(0x0D, sizes.cardRecord, records);
  // The vector is reused for the next array; without the clear, the card records would be counted
  // and written again under the next type.
  records.clear();
  for (uint16_t c : f.changes) {
    Bytes r;
    PutU16(r, c);
    records.push_back(r);
  }
  e.Array(0x01, sizes.change, records);
  e.Repeat(0x1C, version2 ? 41 : 29, static_cast<uint16_t>(f.places), Place(2));
  if (version2) e.Empty(0x16, 58);  // GNSS accumulated driving
  records.clear();
  for (const auto& c : f.conditions) records.push_back(Condition(c));
  e.Array(0x09, sizes.condition, records);
  // In version 1 any f.loadUnload entries are left out without an error.
  if (version2) {
    e.Empty(0x22, 22);  // border crossings
    records.clear();
    for (const auto& c : f.loadUnload) records.push_back(LoadUnload(c));
    e.Array(0x23, sizes.loadUnload, records);
  }
  e.Signature();
  return e.Data();
}

// ---- events, faults, overspeeding ------------------------------------------

namespace {

Bytes EventHead(const VuEventFields& f) {
  Bytes r;
  PutU8(r, f.type);
  PutU8(r, f.purpose);
  PutU32(r, f.begin);
  PutU32(r, f.end);
  return r;
}

Bytes EventCards(const VuEventFields& f, int generation) {
  Bytes r;
  // The order of this list is the order in the record: both cards at the begin, then both at the
  // end. Absent ones still fill their place, so the four take 72 or 76 bytes.
  for (const std::string* n : {&f.driverBegin, &f.codriverBegin, &f.driverEnd, &f.codriverEnd})
    PutBytes(r, EncodeCardNumber(*n, generation));
  return r;
}

}  // namespace

Bytes EncodeEventRecord(const VuEventFields& f, int generation) {
  Bytes r = EventHead(f);
  PutBytes(r, EventCards(f, generation));
  PutU8(r, f.similar);
  if (generation != 1) PutBytes(r, Bytes{0xA1, 0, 0, 0});  // manufacturer specific data
  return r;
}

// Like an event record but without the similar count, so one byte shorter: 82 against 83 bytes in
// generation 1, 90 against 91 in generation 2.
Bytes EncodeFaultRecord(const VuEventFields& f, int generation) {
  Bytes r = EventHead(f);
  PutBytes(r, EventCards(f, generation));
  if (generation != 1) PutBytes(r, Bytes{0xA1, 0, 0, 0});
  return r;
}

// Holds one card, the driver's at the begin; the other three numbers in f are ignored. That makes
// 31 bytes, or 32 in generation 2.
Bytes EncodeOverspeedRecord(const VuEventFields& f, int generation) {
  Bytes r = EventHead(f);
  PutU8(r, f.maxSpeed);
  PutU8(r, f.averageSpeed);
  PutBytes(r, EncodeCardNumber(f.driverBegin, generation));
  PutU8(r, f.similar);
  return r;
}

Bytes EncodeEventsFaultsG1(const std::vector<VuEventFields>& events, const std::vector<VuEventFields>& faults,
                           const std::vector<VuEventFields>& overspeeds, int timeAdjustments) {
  Bytes out;
  // Faults are written before events, the reverse of the parameter order. Each count here is a
  // single byte.
  PutU8(out, static_cast<uint32_t>(faults.size()));
  for (const auto& f : faults) PutBytes(out, EncodeFaultRecord(f, 1));
  PutU8(out, static_cast<uint32_t>(events.size()));
  for (const auto& f : events) PutBytes(out, EncodeEventRecord(f, 1));
  PutBytes(out, Bytes(9, 0));  // overspeed control data
  PutU8(out, static_cast<uint32_t>(overspeeds.size()));
  for (const auto& f : overspeeds) PutBytes(out, EncodeOverspeedRecord(f, 1));
  PutU8(out, static_cast<uint32_t>(timeAdjustments));
  for (int i = 0; i < timeAdjustments; ++i) PutBytes(out, Bytes(98, 0x20));
  PutBytes(out, Bytes(128, 0));
  return out;
}

Bytes EncodeEventsFaultsG2(const std::vector<VuEventFields>& events, const std::vector<VuEventFields>& faults,
                           const std::vector<VuEventFields>& overspeeds, const VuG2Sizes& sizes) {
  RecordArrayEncoder e;
  std::vector<Bytes> records;
  for (const auto& f : faults) records.push_back(EncodeFaultRecord(f, 2));
  e.Array(0x18, sizes.fault, records);
  records.clear();
  for (const auto& f : events) records.push_back(EncodeEventRecord(f, 2));
  e.Array(0x15, sizes.event, records);
  e.Array(0x1A, 9, {Bytes(9, 0)});
  records.clear();
  for (const auto& f : overspeeds) records.push_back(EncodeOverspeedRecord(f, 2));
  e.Array(0x1B, sizes.overspeed, records);
  e.Empty(0x1E, 100);
  e.Signature();
  return e.Data();
}

// ---- detailed speed and technical data -------------------------------------

Bytes EncodeSpeedBlock(const VuSpeedBlockFields& f) {
  Bytes r;
  PutU32(r, f.start);
  // A block always has 60 speeds, which makes 64 bytes with its start time: missing ones are
  // written as 0, and those past the sixtieth are ignored.
  for (std::size_t i = 0; i < 60; ++i) PutU8(r, i < f.speeds.size() ? f.speeds[i] : 0);
  return r;
}

Bytes EncodeSpeedG1(const std::vector<VuSpeedBlockFields>& blocks) {
  Bytes out;
  PutU16(out, static_cast<uint32_t>(blocks.size()));
  for (const auto& b : blocks) PutBytes(out, EncodeSpeedBlock(b));
  PutBytes(out, Bytes(128, 0));
  return out;
}

Bytes EncodeSpeedG2(const std::vector<VuSpeedBlockFields>& blocks, const VuG2Sizes& sizes) {
  std::vector<Bytes> records;
  for (const auto& b : blocks) records.push_back(EncodeSpeedBlock(b));
  RecordArrayEncoder e;
  e.Array(0x12, sizes.speed, records);
  e.Signature();
  return e.Data();
}

// Filler with the right lengths rather than readable values: two calibrations give 136 + 1 + 2 *
// 167 + 128 = 599 bytes.
Bytes EncodeTechnicalG1(int calibrations) {
  Bytes out(136, 0x2A);
  PutU8(out, static_cast<uint32_t>(calibrations));
  for (int i = 0; i < calibrations; ++i) PutBytes(out, Bytes(167, 0x20));
  PutBytes(out, Bytes(128, 0));
  return out;
}

Bytes EncodeTechnicalG2() {
  RecordArrayEncoder e;
  e.Array(0x19, 116, {Bytes(116, 0x2A)});
  e.Array(0x20, 28, {Bytes(28, 0)});
  e.Empty(0x21, 13);
  // Two identical records, so that a reader has to step over more than one in this array.
  e.Repeat(0x0C, 167, 2, Bytes(167, 0x20));
  e.Empty(0x0E, 79);
  e.Empty(0x17, 17);
  e.Empty(0x1F, 45);
  e.Signature();
  return e.Data();
}

}  // namespace testsupport

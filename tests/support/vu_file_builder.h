#pragma once
// Builds vehicle-unit download files for tests: whole files from transfer
// values (76, TREP, data), first-generation block data in the data
// dictionary's layouts, and second-generation blocks as record arrays.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Appends big-endian values and fixed-width text fields.
void PutU8(Bytes& out, uint32_t v);
void PutU16(Bytes& out, uint32_t v);
void PutU24(Bytes& out, uint32_t v);
void PutU32(Bytes& out, uint32_t v);
// Text cut or padded with blanks to width bytes.
void PutText(Bytes& out, const std::string& text, std::size_t width, char pad = ' ');
void PutBytes(Bytes& out, const Bytes& bytes);

// Activity change info: slot 0/1, crew 0/1, card not inserted 0/1,
// activity 0 break/rest, 1 availability, 2 work, 3 driving; minute of day.
uint16_t ChangeInfo(int slot, int crew, int notInserted, int activity, int minute);

// ---- whole files -------------------------------------------------------
class VuFileBuilder {
 public:
  // Any bytes: leads, padding, garbage.
  VuFileBuilder& Raw(const Bytes& bytes);
  // One block: 0x76, TREP, data.
  VuFileBuilder& Block(uint8_t trep, const Bytes& data);
  const Bytes& Data() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// ---- second-generation record arrays -------------------------------------
class RecordArrayEncoder {
 public:
  // An array of records, each cut or zero-padded to size bytes.
  RecordArrayEncoder& Array(uint8_t type, uint16_t size, const std::vector<Bytes>& records);
  // An array of count records of one value (for counts only).
  RecordArrayEncoder& Repeat(uint8_t type, uint16_t size, uint16_t count, const Bytes& record = {});
  // An array header with a count of 0.
  RecordArrayEncoder& Empty(uint8_t type, uint16_t size) { return Array(type, size, {}); }
  // The signature array that ends the block.
  RecordArrayEncoder& Signature(uint16_t size = 64);
  // Raw bytes (a broken header, say).
  RecordArrayEncoder& Raw(const Bytes& bytes);
  const Bytes& Data() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// ---- the shared sample records ------------------------------------------
// The sample folder's transfers (NNN-<NAME>.hexdump, in name order) joined
// into one download file: 76, the TREP the name gives (OVERVIEW 01,
// ACTIVITIES 02, EVENTS_AND_FAULTS 03, DETAILED_SPEED 04, TECHNICAL_DATA 05;
// _GEN2 adds 0x20, _GEN2_V2 0x30) and the transfer value. Empty when the
// folder holds no transfer.
Bytes WrapVuSampleFolder(const std::string& folder);
// TREP of a sample file name; 0 when the name gives none.
uint8_t VuSampleTrep(const std::string& fileName);
// The provider of the version-2 sample numbered each block's record arrays by
// position; this puts the data dictionary's record type back by that position
// (the last array is the signature; arrays it cannot name get a
// manufacturer-specific type).
Bytes MapGen2TypesByPosition(uint8_t trep, const Bytes& data);

// "2025-09-12T13:32:45Z" (the golden files' times) as seconds since 1970.
int64_t GoldenTime(const std::string& text);

// ---- records and blocks in the data dictionary's layouts -----------------
struct VuOverviewFields {
  std::string vin = "VIN0000TEST00001";
  std::string registration = "TEST-REG-1";
  uint8_t nation = 0x12;
  uint8_t codePage = 1;
  uint32_t currentTime = 0x68C41F01;  // 2025-09-12
  uint32_t firstTime = 0x66D6B000;
  uint32_t lastTime = 0x68C41400;
  uint32_t lastDownload = 0x68C41000;
  std::string certificateNation = "FIN";  // authority nation in the VU certificate
  int companyLocks = 1;
  int controls = 0;
};
Bytes EncodeOverviewG1(const VuOverviewFields& f);
// Version 2 (TREP 31) names the registration with its nation (type 36);
// version 1 (TREP 21) sends the registration number alone (type 11).
Bytes EncodeOverviewG2(const VuOverviewFields& f, bool version2);

struct VuCardRecordFields {
  std::string surname = "SURNAME";
  std::string firstNames = "FIRST";
  std::string cardNumber = "D0000000000001";  // 16 characters, the first 14 the driver
  uint8_t cardType = 1;
  uint32_t insertion = 0;
  uint32_t withdrawal = 0xFFFFFFFF;
  uint8_t slot = 0;
};
// 129 bytes (generation 1) or 131 (generation 2).
Bytes EncodeCardRecord(const VuCardRecordFields& f, int generation);
// Full card number (18 bytes, 19 with the generation byte), FF when the
// number is empty.
Bytes EncodeCardNumber(const std::string& number, int generation, uint8_t cardType = 1);

struct VuTimedRecord {
  uint32_t time = 0;
  uint8_t type = 0;
};

struct VuDayFields {
  uint32_t date = 0;
  uint32_t odometer = 0;
  std::vector<VuCardRecordFields> cards;
  std::vector<uint16_t> changes;
  std::vector<VuTimedRecord> conditions;
  std::vector<VuTimedRecord> loadUnload;  // version 2
  int places = 0;
};
Bytes EncodeActivitiesG1(const VuDayFields& f);
// Record sizes of the arrays can be changed to test units that send other
// sizes; 0 keeps the nominal one.
struct VuG2Sizes {
  uint16_t cardRecord = 131;
  uint16_t change = 2;
  uint16_t condition = 5;
  uint16_t loadUnload = 58;
  uint16_t event = 91;
  uint16_t fault = 90;
  uint16_t overspeed = 32;
  uint16_t speed = 64;
};
Bytes EncodeActivitiesG2(const VuDayFields& f, bool version2, const VuG2Sizes& sizes = {});

struct VuEventFields {
  uint8_t type = 0;
  uint8_t purpose = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
  std::string driverBegin, codriverBegin, driverEnd, codriverEnd;  // card numbers
  uint8_t similar = 0;
  uint8_t maxSpeed = 0, averageSpeed = 0;  // overspeeding
};
Bytes EncodeEventRecord(const VuEventFields& f, int generation);
Bytes EncodeFaultRecord(const VuEventFields& f, int generation);
Bytes EncodeOverspeedRecord(const VuEventFields& f, int generation);
Bytes EncodeEventsFaultsG1(const std::vector<VuEventFields>& events, const std::vector<VuEventFields>& faults,
                           const std::vector<VuEventFields>& overspeeds, int timeAdjustments = 0);
Bytes EncodeEventsFaultsG2(const std::vector<VuEventFields>& events, const std::vector<VuEventFields>& faults,
                           const std::vector<VuEventFields>& overspeeds, const VuG2Sizes& sizes = {});

struct VuSpeedBlockFields {
  uint32_t start = 0;
  std::vector<uint8_t> speeds;  // up to 60 values, the rest 0
};
Bytes EncodeSpeedBlock(const VuSpeedBlockFields& f);
Bytes EncodeSpeedG1(const std::vector<VuSpeedBlockFields>& blocks);
Bytes EncodeSpeedG2(const std::vector<VuSpeedBlockFields>& blocks, const VuG2Sizes& sizes = {});

Bytes EncodeTechnicalG1(int calibrations);
Bytes EncodeTechnicalG2();

}  // namespace testsupport

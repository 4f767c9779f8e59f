#pragma once
// Second-generation vehicle-unit blocks are a sequence of record arrays: a
// header of record type (1 byte), record size (2) and record count (2), then
// count x size bytes, up to and including the signature array.
//
// Real vehicle units send record sizes that differ from the nominal ones, so
// records are always stepped by the size the header gives, and a reader asks
// the array whether its records are long enough for the fields it reads.

#include <cstddef>
#include <cstdint>

#include "core/byte_cursor.h"

// Record types the program reads (data dictionary RecordType).
namespace VuRecordType {
constexpr uint8_t ActivityChangeInfo = 0x01;
constexpr uint8_t CardSlotsStatus = 0x02;
constexpr uint8_t CurrentDateTime = 0x03;
constexpr uint8_t MemberStateCertificate = 0x04;
constexpr uint8_t OdometerValueMidnight = 0x05;
constexpr uint8_t DateOfDayDownloaded = 0x06;
constexpr uint8_t Signature = 0x08;
constexpr uint8_t SpecificConditionRecord = 0x09;
constexpr uint8_t VehicleIdentificationNumber = 0x0A;
constexpr uint8_t VehicleRegistrationNumber = 0x0B;
constexpr uint8_t VuCardIWRecord = 0x0D;
constexpr uint8_t VuCertificate = 0x0F;
constexpr uint8_t VuCompanyLocksRecord = 0x10;
constexpr uint8_t VuControlActivityRecord = 0x11;
constexpr uint8_t VuDetailedSpeedBlock = 0x12;
constexpr uint8_t VuDownloadablePeriod = 0x13;
constexpr uint8_t VuDownloadActivityData = 0x14;
constexpr uint8_t VuEventRecord = 0x15;
constexpr uint8_t VuGNSSADRecord = 0x16;
constexpr uint8_t VuFaultRecord = 0x18;
constexpr uint8_t VuOverSpeedingControlData = 0x1A;
constexpr uint8_t VuOverSpeedingEventRecord = 0x1B;
constexpr uint8_t VuPlaceDailyWorkPeriodRecord = 0x1C;
constexpr uint8_t VuTimeAdjustmentRecord = 0x1E;
constexpr uint8_t VuBorderCrossingRecord = 0x22;
constexpr uint8_t VuLoadUnloadRecord = 0x23;
constexpr uint8_t VehicleRegistrationIdentification = 0x24;
}  // namespace VuRecordType

// Records of one array (or of a first-generation list, whose stride is the
// nominal record length), read in place from the file.
struct VuRecords {
  const uint8_t* m_pData = nullptr;
  uint32_t m_nSize = 0;   // stride between records
  uint32_t m_nCount = 0;  // number of records

  const uint8_t* Record(uint32_t i) const { return m_pData + static_cast<std::size_t>(i) * m_nSize; }
  // True when there are records and each holds at least `needed` bytes.
  bool Holds(uint32_t needed) const { return m_pData && m_nCount > 0 && m_nSize >= needed; }
  // Number of records a reader of `needed` bytes may read: all or none.
  uint32_t Usable(uint32_t needed) const { return m_nSize >= needed ? m_nCount : 0; }
};

struct VuRecordArray {
  uint8_t m_nType = 0;
  VuRecords m_Records;
};

// Walks the record arrays of one block. The data runs from the block's first
// header to the end of the file; the block ends after its signature array or
// at the end of the file.
class VuRecordArrayWalker {
 public:
  enum class Step { Array, Error };

  VuRecordArrayWalker(const uint8_t* data, std::size_t size) : m_cursor(data, size) {}

  // The next array, or Error when fewer than 5 bytes are left for a header or
  // the records run past the end of the file. Call only while !Done().
  Step Next(VuRecordArray& out) {
    if (!m_cursor.Has(5)) return Step::Error;
    const std::size_t start = m_cursor.Offset();
    const uint8_t type = *m_cursor.ReadU8();
    const uint16_t size = *m_cursor.ReadU16BE();
    const uint16_t count = *m_cursor.ReadU16BE();
    m_nLastRecordSize = size;
    const std::size_t bytes = static_cast<std::size_t>(size) * count;
    const uint8_t* records = m_cursor.Here();
    if (!m_cursor.Skip(bytes)) {
      m_cursor.Seek(start);
      return Step::Error;
    }
    out.m_nType = type;
    out.m_Records = VuRecords{records, size, count};
    if (type == VuRecordType::Signature || m_cursor.AtEnd()) m_bDone = true;
    return Step::Array;
  }

  bool Done() const { return m_bDone; }
  // Bytes of the block read so far.
  std::size_t Used() const { return m_cursor.Offset(); }
  // Record size of the last header read; 0 before the first.
  int32_t LastRecordSize() const { return m_nLastRecordSize; }

 private:
  ByteCursor m_cursor;
  bool m_bDone = false;
  int32_t m_nLastRecordSize = 0;
};

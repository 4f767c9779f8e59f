#pragma once
// The vehicle-unit download file and its in-memory model.
//
// A vehicle-unit download file is the sequence of transfer-response blocks the
// unit sent: each block is 0x76, the transfer response parameter (TRTP) and the
// block's data as sent (all messages of a multi-message transfer joined).
// There is no length field: each block's length follows from its content.
// Optional extras a reader accepts:
//   - a lead 76 00 vv vv (answer to the download-interface-version request),
//     only at the very start and only when a block marker follows at offset 4;
//   - 256 bytes of foreign header before the first block, when the byte at
//     offset 256 is 0x76 (wrap kind 1);
//   - between blocks, zero bytes followed by a first-generation activities
//     block without its 76 02 marker (wrap kind 2); that day is read for its
//     length only.
//
// TRTP 01-05: first generation (overview, activities of one day, events and
// faults, detailed speed, technical data); 21-25 second generation; 31-35
// second generation version 2.
//
// The model keeps pointers into the caller's buffer, which must outlive it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/vu_record_array.h"

class CDailyActivityList;
class CEventFaultList;
class CSpeedSessionList;

// Nominal record lengths of the data dictionary.
namespace VuLayout {
constexpr uint32_t OverviewG1 = 491;  // certificates .. last download activity
constexpr uint32_t CertificateG1 = 194;
constexpr uint32_t CompanyLockG1 = 98;
constexpr uint32_t ControlActivityG1 = 31;
constexpr uint32_t MaxControlsG1 = 20;
constexpr uint32_t SignatureG1 = 128;
constexpr uint32_t CardIWRecordG1 = 129;
constexpr uint32_t CardIWRecordG2 = 131;
constexpr uint32_t PlaceRecordG1 = 28;
constexpr uint32_t SpecificCondition = 5;
constexpr uint32_t MaxActivityChanges = 1440;
constexpr uint32_t FaultRecordG1 = 82;
constexpr uint32_t FaultRecordG2 = 90;
constexpr uint32_t EventRecordG1 = 83;
constexpr uint32_t EventRecordG2 = 91;
constexpr uint32_t OverspeedControlG1 = 9;
constexpr uint32_t OverspeedRecordG1 = 31;
constexpr uint32_t OverspeedRecordG2 = 32;
constexpr uint32_t TimeAdjustmentG1 = 98;
constexpr uint32_t MaxTimeAdjustmentsG1 = 6;
constexpr uint32_t SpeedBlock = 64;
constexpr uint32_t TechnicalIdentG1 = 136;  // VU identification and paired sensor
constexpr uint32_t CalibrationG1 = 167;
constexpr uint32_t LoadUnloadRecord = 58;
constexpr uint32_t ExtraRecord = 20;  // timed record shape the daily list reads

// Offsets inside the first-generation overview (and the image built from a
// second-generation one).
constexpr uint32_t VuCertificateAt = 194;
constexpr uint32_t VinAt = 388;
constexpr uint32_t NationAt = 405;
constexpr uint32_t CodePageAt = 406;
constexpr uint32_t RegistrationAt = 407;
constexpr uint32_t CurrentTimeAt = 420;
constexpr uint32_t PeriodFirstAt = 424;
constexpr uint32_t PeriodLastAt = 428;
constexpr uint32_t LastDownloadAt = 433;
}  // namespace VuLayout

// One activities block that adds a day, with its records in place.
struct VuActivityBlock {
  uint32_t m_nDay = 0;       // 00:00 UTC of the day
  int32_t m_nDistance = -1;  // km since the previous block's midnight odometer, -1 unknown
  int m_nGeneration = 1;     // 1: first-generation card records, 2: second
  bool m_bVersion2 = false;  // load/unload records belong to the day
  VuRecords m_CardRecords;   // card insertion and withdrawal records
  VuRecords m_Changes;       // activity change infos
  VuRecords m_Conditions;    // specific condition records
  VuRecords m_LoadUnload;    // load/unload records (version 2)
};

class CVU_File {
 public:
  CVU_File();
  ~CVU_File();
  CVU_File(const CVU_File&) = delete;
  CVU_File& operator=(const CVU_File&) = delete;

  // Reads the whole file; true when every block was read. Always leaves a
  // (possibly empty) daily list; days read before a failure stay in it.
  bool Parse(const uint8_t* data, std::size_t n);
  // The length of the block whose 0x76 marker is at data[0], marker and
  // parameter included, read as Parse reads a block; 0 when no whole block
  // starts there. The model then holds that block alone.
  std::size_t MeasureBlock(const uint8_t* data, std::size_t n);
  // Indexes a first-generation overview block's data; the bytes used or 0.
  std::size_t ParseOverviewG1(const uint8_t* block, std::size_t length);

  // The list built by the last parse. Shared: a later parse replaces the
  // model's list but never frees one a caller still holds.
  std::shared_ptr<CDailyActivityList> GetDailyActivityList() const { return m_pDailyList; }

  bool GetRegistrationNumber(std::string& out) const;
  bool GetVIN(std::string& out) const;
  bool GetCurrentDateTime(int64_t& out) const;
  bool GetLastDownloadTime(int64_t& out) const;
  // With an overview: "first - last" as short dates and both times; true only
  // when the file also held at least one activity change info.
  bool GetDownloadablePeriod(std::string* text, int64_t* first, int64_t* last) const;
  // VIN, registering nation and the nation of the VU certificate's authority.
  bool GetVehicleIdentity(std::string& vin, int* nation, std::string* authorityNation) const;

  // New lists owned by the caller, or null (no data or no memory).
  std::unique_ptr<CEventFaultList> BuildEventFaultList() const;
  std::unique_ptr<CSpeedSessionList> BuildSpeedSessionList() const;
  // Names of the drivers whose cards were inserted throughout [from, to],
  // joined by " & "; empty when none.
  std::string GetDriverNames(uint32_t from, uint32_t to) const;

  // Record size of the last record array header read by the last parse.
  int32_t GetLastRecordSize() const { return m_nLastRecordSize; }

  // ---- the model, filled by Parse ----
  const uint8_t* m_pData = nullptr;
  std::size_t m_nSize = 0;
  std::size_t m_nReadEnd = 0;  // where the last block read whole ends
  bool m_bWrapped = false;
  int m_nWrapKind = 0;
  int m_nGeneration = 1;
  bool m_bHasOverview = false;
  bool m_bHasActivities = false;
  bool m_bHasEventsFaults = false;
  bool m_bHasSpeed = false;

  const uint8_t* m_pOverview = nullptr;  // first-generation layout, in the file or the image
  uint8_t m_OverviewImage[VuLayout::OverviewG1] = {};
  // The overview names the registering nation (a second-generation version 1
  // overview gives the registration number alone).
  bool m_bOverviewHasNation = false;

  std::vector<VuActivityBlock> m_ActivityBlocks;  // days in file order
  // Events, faults and overspeeding of the last second-generation events
  // block, else of the last first-generation one.
  bool m_bEventsG2 = false;
  VuRecords m_Events, m_Faults, m_Overspeeds;
  // Detailed speed blocks of the last accepted speed block.
  VuRecords m_SpeedBlocks;

  int32_t m_nPrevMidnightKm = -1;
  uint32_t m_nTotalChanges = 0;
  int32_t m_nLastRecordSize = 0;

 private:
  void Reset();
  // Reads the data of one block of that parameter; the bytes used or 0.
  std::size_t ParseBlock(uint8_t trtp, const uint8_t* block, std::size_t length);
  std::size_t ParseActivitiesG1(const uint8_t* block, std::size_t length, bool addDay);
  std::size_t ParseEventsFaultsG1(const uint8_t* block, std::size_t length);
  std::size_t ParseSpeedG1(const uint8_t* block, std::size_t length);
  std::size_t ParseTechnicalG1(const uint8_t* block, std::size_t length);
  std::size_t ParseOverviewG2(const uint8_t* block, std::size_t length);
  std::size_t ParseActivitiesG2(const uint8_t* block, std::size_t length, bool version2);
  std::size_t ParseEventsFaultsG2(const uint8_t* block, std::size_t length);
  std::size_t ParseSpeedG2(const uint8_t* block, std::size_t length);
  std::size_t ParseTechnicalG2(const uint8_t* block, std::size_t length);
  int32_t DistanceFrom(int64_t midnightKm);
  // Builds m_pDailyList from m_ActivityBlocks (vehicle-unit daily list builder).
  void BuildDailyList();
  bool OverviewIsImage() const { return m_pOverview == m_OverviewImage; }

  std::shared_ptr<CDailyActivityList> m_pDailyList;
};

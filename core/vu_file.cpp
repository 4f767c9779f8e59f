/*
 * Walks a vehicle-unit download block by block and indexes the records where they lie in the
 * caller's buffer. Each block parser returns the bytes it used, and that number alone tells Parse
 * where the next block starts; 0 means the block could not be read and ends the walk. A parser
 * changes the model only after the whole block has been read, so a broken block adds no records.
 * First-generation blocks are read as fixed sequences of counted lists, second-generation ones as
 * self-describing record arrays. The getters read one overview layout, which is rebuilt in an
 * image for second-generation files.
 */
#include "core/vu_file.h"

#include <algorithm>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/bytes.h"
#include "core/codepage.h"
#include "core/daily_activity.h"

namespace {

constexpr uint8_t kBlockMarker = 0x76;
// Applies to Parse only; MeasureBlock accepts a shorter buffer, since it looks at a single block.
constexpr std::size_t kMinimumFileSize = 1000;
constexpr std::size_t kForeignLead = 256;
constexpr uint8_t kLatin1 = 1;  // code page of fields without their own

// Skips a first-generation list: a count of countBytes, then count records of
// recordSize. The records in place, or nothing when the list runs short or the
// count is above maxCount.
std::optional<VuRecords> ReadG1List(ByteCursor& cursor, int countBytes, uint32_t recordSize,
                                    uint32_t maxCount = 0xFFFFFFFFu) {
  // For example, a count byte of 3 with 31-byte records moves the cursor 1 + 93 bytes and returns
  // a view of the 93. On failure the cursor may already be past the count, so callers give up the
  // whole block.
  std::optional<uint32_t> count;
  if (countBytes == 1) {
    if (auto c = cursor.ReadU8()) count = *c;
  } else {
    if (auto c = cursor.ReadU16BE()) count = *c;
  }
  if (!count || *count > maxCount) return std::nullopt;
  const uint8_t* records = cursor.Here();
  if (!cursor.Skip(static_cast<std::size_t>(*count) * recordSize)) return std::nullopt;
  return VuRecords{records, recordSize, *count};
}

}  // namespace

// Starts with an empty list, so that GetDailyActivityList gives a usable pointer even before the
// first parse.
CVU_File::CVU_File() : m_pDailyList(std::make_shared<CDailyActivityList>()) {}
CVU_File::~CVU_File() = default;

// Clears everything a parse gathers except m_pDailyList, which Parse and MeasureBlock drop
// themselves and rebuild at the end.
void CVU_File::Reset() {
  m_pData = nullptr;
  m_nSize = 0;
  m_nReadEnd = 0;
  m_bWrapped = false;
  m_nWrapKind = 0;
  m_nGeneration = 1;
  m_bHasOverview = m_bHasActivities = m_bHasEventsFaults = m_bHasSpeed = false;
  m_pOverview = nullptr;
  m_bOverviewHasNation = false;
  std::memset(m_OverviewImage, 0, sizeof m_OverviewImage);
  m_ActivityBlocks.clear();
  m_bEventsG2 = false;
  m_Events = m_Faults = m_Overspeeds = m_SpeedBlocks = VuRecords{};
  // Negative means that no midnight odometer has been read yet, so the first day's distance is
  // unknown.
  m_nPrevMidnightKm = -1;
  m_nTotalChanges = 0;
  m_nLastRecordSize = 0;
}

bool CVU_File::Parse(const uint8_t* data, std::size_t n) {
  Reset();
  // A new list for this parse; a list from an earlier parse lives on for as
  // long as a caller holds it.
  m_pDailyList.reset();
  m_pData = data;
  m_nSize = n;
  // Data that is null or too short skips the loop but still reaches BuildDailyList, so the list is
  // never left null.
  bool ok = data != nullptr && n >= kMinimumFileSize;

  std::size_t p = 0;
  // At the top of each round p stands where a block should start; p == n after a whole block is
  // the one successful end.
  while (ok && p < n) {
    if (data[p] != kBlockMarker) {
      // Another program's header comes only before the first block. Later
      // in the file a bad block start ends the walk, whatever lies 256 bytes
      // further on: a skip there would read on in the middle of a block.
      if (p == 0 && kForeignLead < n && data[kForeignLead] == kBlockMarker) {
        // Falls through to the block reading below with p on the marker at offset 256. Since p is
        // no longer 0, a 76 00 lead is not accepted there.
        p = kForeignLead;
        m_nWrapKind = 1;
      } else if (p == 0 || data[p] != 0) {
        ok = false;
        break;
      } else {
        while (p < n && data[p] == 0) ++p;
        // The zero run has no stated length, so the first non-zero byte is taken as the first byte
        // of the day's date. Passing false keeps the day out of the model. Zeros that run to the
        // end of the data give 0 and fail.
        const std::size_t used = p < n ? ParseActivitiesG1(data + p, n - p, false) : 0;
        // Nothing marks this data as a day, so the guess counts only when a block marker follows
        // directly after the length it gives. A day without a marker therefore cannot be the last
        // thing in the file.
        if (used == 0 || p + used >= n || data[p + used] != kBlockMarker) {
          ok = false;
          break;
        }
        p += used;
        // Replaces kind 1 when a file has both a foreign header and such a day.
        m_nWrapKind = 2;
      }
      m_bWrapped = true;
    }

    // Cleared for each block because first-generation parsers do not set it; a file ending in such
    // a block reports 0.
    m_nLastRecordSize = 0;
    if (p + 1 >= n) {  // a marker without its TRTP
      ok = false;
      break;
    }
    const uint8_t trtp = data[p + 1];
    if (trtp == 0x00) {
      // The lead is four bytes with no block data, so it is stepped over here instead of going to
      // ParseBlock. It does not move m_nReadEnd.
      if (p != 0 || n <= 4 || data[4] != kBlockMarker) {
        ok = false;
        break;
      }
      p = 4;
      continue;
    }

    // The parser gets the data after the marker and parameter, with all the remaining bytes as its
    // limit, since the block's own end is not known yet.
    const std::size_t used = ParseBlock(trtp, data + p + 2, n - p - 2);
    if (used == 0) {
      ok = false;
      break;
    }
    p += 2 + used;
    // Moved only after a whole block, so after a failure it still shows how far the file was
    // readable.
    m_nReadEnd = p;
  }

  BuildDailyList();
  return ok;
}

// Picks the parser by parameter and sets the matching flag only on success. An unknown parameter
// returns 0, because without a parser there is no way to tell where the block ends.
std::size_t CVU_File::ParseBlock(uint8_t trtp, const uint8_t* block, std::size_t length) {
  std::size_t used = 0;
  switch (trtp) {
    case 0x01:
      used = ParseOverviewG1(block, length);
      if (used) m_bHasOverview = true;
      break;
    case 0x02:
      used = ParseActivitiesG1(block, length, true);
      if (used) m_bHasActivities = true;
      break;
    case 0x03:
      used = ParseEventsFaultsG1(block, length);
      if (used) m_bHasEventsFaults = true;
      break;
    case 0x04:
      used = ParseSpeedG1(block, length);
      if (used) m_bHasSpeed = true;
      break;
    case 0x05:
      used = ParseTechnicalG1(block, length);
      break;
    case 0x21:
    case 0x31:
      used = ParseOverviewG2(block, length);
      if (used) {
        m_bHasOverview = true;
        // Only ever raised: a file with blocks 21 and 32 ends as 3, and first-generation blocks
        // after them do not lower it. Events, speed and technical blocks leave it alone.
        m_nGeneration = std::max(m_nGeneration, trtp == 0x21 ? 2 : 3);
      }
      break;
    case 0x22:
    case 0x32:
      used = ParseActivitiesG2(block, length, trtp == 0x32);
      if (used) {
        m_bHasActivities = true;
        m_nGeneration = std::max(m_nGeneration, trtp == 0x22 ? 2 : 3);
      }
      break;
    case 0x23:
    case 0x33:
      used = ParseEventsFaultsG2(block, length);
      if (used) m_bHasEventsFaults = true;
      break;
    case 0x24:
    case 0x34:
      used = ParseSpeedG2(block, length);
      if (used) m_bHasSpeed = true;
      break;
    case 0x25:
    case 0x35:
      used = ParseTechnicalG2(block, length);
      break;
    default:
      break;
  }
  return used;
}

// Resets the model first, so results of an earlier Parse are lost, and m_nReadEnd stays 0. A 76 00
// lead also gives 0, as ParseBlock has no case for it.
std::size_t CVU_File::MeasureBlock(const uint8_t* data, std::size_t n) {
  Reset();
  m_pDailyList.reset();
  m_pData = data;
  m_nSize = n;
  std::size_t used = 0;
  if (data != nullptr && n > 2 && data[0] == kBlockMarker) used = ParseBlock(data[1], data + 2, n - 2);
  BuildDailyList();
  // Adds the marker and parameter, which ParseBlock does not count, and keeps 0 as the sign of
  // failure.
  return used == 0 ? 0 : used + 2;
}

// Depends on being called once per added day in file order. Midnight values of 120000, 120350 and
// 120400 give -1, 350 and 50. The value is remembered even when the result is unknown, so that the
// next day has a base.
int32_t CVU_File::DistanceFrom(int64_t midnightKm) {
  const int32_t distance = m_nPrevMidnightKm < 0 ? -1 : static_cast<int32_t>(midnightKm - m_nPrevMidnightKm);
  m_nPrevMidnightKm = static_cast<int32_t>(midnightKm);
  return distance;
}

// ---- first generation ----------------------------------------------------

std::size_t CVU_File::ParseOverviewG1(const uint8_t* block, std::size_t length) {
  if (!block || length < VuLayout::OverviewG1) return 0;
  // The time is the plausibility test for the fixed part, made before any of the variable lists
  // are measured.
  if (!IsTimeRealValid(block + VuLayout::CurrentTimeAt)) return 0;
  ByteCursor c(block, length);
  c.Skip(VuLayout::OverviewG1);
  // The company locks and control activities are walked only to find the block's length; their
  // contents are not kept.
  if (!ReadG1List(c, 1, VuLayout::CompanyLockG1)) return 0;
  if (!ReadG1List(c, 1, VuLayout::ControlActivityG1, VuLayout::MaxControlsG1)) return 0;
  if (!c.Skip(VuLayout::SignatureG1)) return 0;
  // Points into the caller's buffer, so the getters read the file's own bytes.
  m_pOverview = block;
  m_bOverviewHasNation = true;
  return c.Offset();
}

// Reads the lists in the order they are sent, each one starting where the last ended, so none can
// be left out or swapped. With addDay false it only measures and leaves the model untouched.
std::size_t CVU_File::ParseActivitiesG1(const uint8_t* block, std::size_t length, bool addDay) {
  ByteCursor c(block, length);
  const auto date = c.ReadU32BE();
  const auto odometer = c.ReadU24BE();
  if (!date || !odometer) return 0;
  const auto cards = ReadG1List(c, 2, VuLayout::CardIWRecordG1);
  if (!cards) return 0;
  const auto changes = ReadG1List(c, 2, 2, VuLayout::MaxActivityChanges);
  if (!changes) return 0;
  if (!ReadG1List(c, 1, VuLayout::PlaceRecordG1)) return 0;
  const auto conditions = ReadG1List(c, 2, VuLayout::SpecificCondition);
  if (!conditions) return 0;
  if (!c.Skip(VuLayout::SignatureG1)) return 0;

  // Reached only once the signature has fitted too. DistanceFrom must stay inside this branch: a
  // day that is only measured must not become the base for the next day's distance.
  if (addDay) {
    m_nTotalChanges += changes->m_nCount;
    VuActivityBlock day;
    day.m_nDay = DayOf(*date);
    day.m_nDistance = DistanceFrom(*odometer);
    day.m_nGeneration = 1;
    day.m_CardRecords = *cards;
    day.m_Changes = *changes;
    day.m_Conditions = *conditions;
    m_ActivityBlocks.push_back(day);
  }
  return c.Offset();
}

std::size_t CVU_File::ParseEventsFaultsG1(const uint8_t* block, std::size_t length) {
  ByteCursor c(block, length);
  // Faults come before events in the block. Their records differ by one byte (82 and 83), so
  // reading them in the other order would shift everything behind them.
  const auto faults = ReadG1List(c, 1, VuLayout::FaultRecordG1);
  if (!faults) return 0;
  const auto events = ReadG1List(c, 1, VuLayout::EventRecordG1);
  if (!events) return 0;
  if (!c.Skip(VuLayout::OverspeedControlG1)) return 0;
  const auto overspeeds = ReadG1List(c, 1, VuLayout::OverspeedRecordG1);
  if (!overspeeds) return 0;
  if (!ReadG1List(c, 1, VuLayout::TimeAdjustmentG1, VuLayout::MaxTimeAdjustmentsG1)) return 0;
  if (!c.Skip(VuLayout::SignatureG1)) return 0;
  // A unit that gives both generations' events keeps the second
  // generation's, whichever block comes last in the file.
  if (!m_bEventsG2) {
    m_Events = *events;
    m_Faults = *faults;
    m_Overspeeds = *overspeeds;
  }
  return c.Offset();
}

std::size_t CVU_File::ParseSpeedG1(const uint8_t* block, std::size_t length) {
  ByteCursor c(block, length);
  const auto speed = ReadG1List(c, 2, VuLayout::SpeedBlock);
  if (!speed || !c.Skip(VuLayout::SignatureG1)) return 0;
  // Replaces the records of an earlier speed block; they are not joined.
  m_SpeedBlocks = *speed;
  return c.Offset();
}

std::size_t CVU_File::ParseTechnicalG1(const uint8_t* block, std::size_t length) {
  ByteCursor c(block, length);
  if (!c.Skip(VuLayout::TechnicalIdentG1)) return 0;
  if (!ReadG1List(c, 1, VuLayout::CalibrationG1) || !c.Skip(VuLayout::SignatureG1)) return 0;
  return c.Offset();
}

// ---- second generation ---------------------------------------------------

namespace {

// Walks every array of a block, handing each to visit; the bytes used or 0.
// The walker's last record size is copied out as each header is read.
template <typename Visit>
std::size_t WalkArrays(const uint8_t* block, std::size_t length, int32_t& lastRecordSize, Visit visit) {
  // The visitor runs before the later arrays have been checked, so it may already have seen data
  // when the walk fails. Visitors should fill locals, and their callers copy these to the model
  // only when the result is not 0.
  VuRecordArrayWalker walker(block, length);
  VuRecordArray array;
  while (!walker.Done()) {
    const auto step = walker.Next(array);
    // Taken before the error test, so that the size from a header whose array then fails is
    // reported as well.
    lastRecordSize = walker.LastRecordSize();
    if (step == VuRecordArrayWalker::Step::Error) return 0;
    visit(array);
  }
  return walker.Used();
}

// The first record of an array, when it holds at least `needed` bytes.
const uint8_t* FirstRecord(const VuRecords& records, uint32_t needed) {
  // Null covers both an empty array and records shorter than the field, so callers need one test.
  return records.Holds(needed) ? records.m_pData : nullptr;
}

}  // namespace

std::size_t CVU_File::ParseOverviewG2(const uint8_t* block, std::size_t length) {
  // Built on the stack and copied to the model at the end, so a failed block leaves an earlier
  // overview in place. Fields with no array in the block stay zero.
  uint8_t image[VuLayout::OverviewG1] = {};
  bool seenTime = false, seenVin = false, seenRegistration = false, seenPeriod = false, seenDownload = false;
  bool seenNation = false;
  const std::size_t used = WalkArrays(block, length, m_nLastRecordSize, [&](const VuRecordArray& a) {
    const uint8_t* r = nullptr;
    switch (a.m_nType) {
      case VuRecordType::CurrentDateTime:
        // The first usable array of each kind wins; one that is empty or too short leaves the flag
        // unset, so a later one can still fill the field.
        if (!seenTime && (r = FirstRecord(a.m_Records, 4))) {
          std::memcpy(image + VuLayout::CurrentTimeAt, r, 4);
          seenTime = true;
        }
        break;
      case VuRecordType::VehicleIdentificationNumber:
        if (!seenVin && (r = FirstRecord(a.m_Records, 17))) {
          std::memcpy(image + VuLayout::VinAt, r, 17);
          seenVin = true;
        }
        break;
      case VuRecordType::VehicleRegistrationNumber:  // code page and number, no nation
        if (!seenRegistration && (r = FirstRecord(a.m_Records, 14))) {
          // One code page byte and 13 characters fill 406 to 419, ending just before the time at
          // 420. The nation at 405 stays zero.
          std::memcpy(image + VuLayout::CodePageAt, r, 14);
          seenRegistration = true;
        }
        break;
      case VuRecordType::VehicleRegistrationIdentification:  // nation, code page, number
        if (!seenRegistration && (r = FirstRecord(a.m_Records, 15))) {
          // Starts one byte earlier, at the nation, and so fills 405 to 419. It shares
          // seenRegistration with the case above, so whichever array comes first supplies the
          // number.
          std::memcpy(image + VuLayout::NationAt, r, 15);
          seenRegistration = seenNation = true;
        }
        break;
      case VuRecordType::VuDownloadablePeriod:
        if (!seenPeriod && (r = FirstRecord(a.m_Records, 8))) {
          // Eight bytes fill both PeriodFirstAt (424 to 427) and PeriodLastAt (428 to 431).
          std::memcpy(image + VuLayout::PeriodFirstAt, r, 8);
          seenPeriod = true;
        }
        break;
      case VuRecordType::VuDownloadActivityData:
        if (!seenDownload && (r = FirstRecord(a.m_Records, 4))) {
          std::memcpy(image + VuLayout::LastDownloadAt, r, 4);
          seenDownload = true;
        }
        break;
      default:
        break;
    }
  });
  if (used == 0 || !IsTimeRealValid(image + VuLayout::CurrentTimeAt)) return 0;
  std::memcpy(m_OverviewImage, image, sizeof image);
  // Points into this object itself, which is what OverviewIsImage tests.
  m_pOverview = m_OverviewImage;
  m_bOverviewHasNation = seenNation;
  return used;
}

std::size_t CVU_File::ParseActivitiesG2(const uint8_t* block, std::size_t length, bool version2) {
  VuActivityBlock day;
  day.m_nGeneration = 2;
  day.m_bVersion2 = version2;
  const uint8_t* date = nullptr;
  const uint8_t* odometer = nullptr;
  const std::size_t used = WalkArrays(block, length, m_nLastRecordSize, [&](const VuRecordArray& a) {
    switch (a.m_nType) {
      case VuRecordType::DateOfDayDownloaded:
        // Here the last array of a type wins, unlike in the overview, and a later one that is too
        // short clears the value again.
        date = FirstRecord(a.m_Records, 4);
        break;
      case VuRecordType::OdometerValueMidnight:
        odometer = FirstRecord(a.m_Records, 3);
        break;
      case VuRecordType::ActivityChangeInfo:
        day.m_Changes = a.m_Records;
        break;
      case VuRecordType::SpecificConditionRecord:
        day.m_Conditions = a.m_Records;
        break;
      case VuRecordType::VuCardIWRecord:
        day.m_CardRecords = a.m_Records;
        break;
      case VuRecordType::VuLoadUnloadRecord:
        // Kept only for parameter 32; in a block 22 the array is walked over and ignored.
        if (version2) day.m_LoadUnload = a.m_Records;
        break;
      default:
        break;
    }
  });
  if (used == 0) return 0;
  // A block without a date or odometer is still added, with day 0 or distance -1. DistanceFrom is
  // not called without an odometer, so the next day's distance runs from the last one known.
  day.m_nDay = date ? DayOf(ReadBigEndian32(date)) : 0;
  day.m_nDistance = odometer ? DistanceFrom(static_cast<uint32_t>(ReadBigEndian(odometer, 3))) : -1;
  // Counts only records that hold a 2-byte change info.
  m_nTotalChanges += day.m_Changes.Usable(2);
  m_ActivityBlocks.push_back(day);
  return used;
}

std::size_t CVU_File::ParseEventsFaultsG2(const uint8_t* block, std::size_t length) {
  VuRecords events, faults, overspeeds;
  const std::size_t used = WalkArrays(block, length, m_nLastRecordSize, [&](const VuRecordArray& a) {
    if (a.m_nType == VuRecordType::VuEventRecord) events = a.m_Records;
    if (a.m_nType == VuRecordType::VuFaultRecord) faults = a.m_Records;
    if (a.m_nType == VuRecordType::VuOverSpeedingEventRecord) overspeeds = a.m_Records;
  });
  if (used == 0) return 0;
  // Makes ParseEventsFaultsG1 leave these lists alone from now on. All three are replaced
  // together, so an array this block lacks becomes empty instead of keeping older records.
  m_bEventsG2 = true;
  m_Events = events;
  m_Faults = faults;
  m_Overspeeds = overspeeds;
  return used;
}

std::size_t CVU_File::ParseSpeedG2(const uint8_t* block, std::size_t length) {
  VuRecords speed;
  const std::size_t used = WalkArrays(block, length, m_nLastRecordSize, [&](const VuRecordArray& a) {
    if (a.m_nType == VuRecordType::VuDetailedSpeedBlock) speed = a.m_Records;
  });
  if (used == 0) return 0;
  // A block that was read whole but has no speed array empties the earlier records.
  m_SpeedBlocks = speed;
  return used;
}

std::size_t CVU_File::ParseTechnicalG2(const uint8_t* block, std::size_t length) {
  // Needs only the length, so the visitor does nothing; the last record size is still updated.
  return WalkArrays(block, length, m_nLastRecordSize, [](const VuRecordArray&) {});
}

// ---- overview getters ----------------------------------------------------

bool CVU_File::GetRegistrationNumber(std::string& out) const {
  if (!m_pOverview) return false;
  // The field brings its own code page in the byte before its 13 characters.
  out = DecodeTachographField(m_pOverview[VuLayout::CodePageAt], m_pOverview + VuLayout::RegistrationAt, 13);
  return true;
}

bool CVU_File::GetVIN(std::string& out) const {
  if (!m_pOverview) return false;
  // IA5 text: read as Latin-1, so that a stray high byte still gives UTF-8.
  out = DecodeTachographField(kLatin1, m_pOverview + VuLayout::VinAt, 17);
  return true;
}

bool CVU_File::GetCurrentDateTime(int64_t& out) const {
  if (!m_pOverview) return false;
  out = ReadBigEndian32(m_pOverview + VuLayout::CurrentTimeAt);
  return true;
}

bool CVU_File::GetLastDownloadTime(int64_t& out) const {
  if (!m_pOverview) return false;
  out = ReadBigEndian32(m_pOverview + VuLayout::LastDownloadAt);
  return true;
}

// Each output may be null. The outputs are filled before the activity test, so with an overview
// they are valid even when the result is false.
bool CVU_File::GetDownloadablePeriod(std::string* text, int64_t* first, int64_t* last) const {
  if (!m_pOverview) return false;
  const uint8_t* from = m_pOverview + VuLayout::PeriodFirstAt;
  const uint8_t* to = m_pOverview + VuLayout::PeriodLastAt;
  if (text) *text = FormatBigEndianDateText(from) + " - " + FormatBigEndianDateText(to);
  if (first) *first = ReadBigEndian32(from);
  if (last) *last = ReadBigEndian32(to);
  return m_nTotalChanges > 0;
}

bool CVU_File::GetVehicleIdentity(std::string& vin, int* nation, std::string* authorityNation) const {
  // A successful GetVIN also proves that m_pOverview is set, which the reads below rely on.
  if (!GetVIN(vin)) return false;
  // Reads 0 when a second-generation overview gave no nation; m_bOverviewHasNation tells that
  // apart from a nation that was sent.
  if (nation) *nation = m_pOverview[VuLayout::NationAt];
  if (authorityNation) {
    // A second-generation overview carries no first-generation certificate.
    *authorityNation =
        OverviewIsImage()
            ? std::string()
            : GetCertificateAuthorityNation(m_pOverview + VuLayout::VuCertificateAt, VuLayout::CertificateG1);
  }
  return true;
}

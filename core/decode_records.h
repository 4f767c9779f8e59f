#pragma once
// The records of the tachograph data dictionary that the elementary-file and
// block decoders repeat, each in its first-generation form and, where one
// exists, its second-generation and second-generation version 2 form; the
// first generation's counted lists and the second generation's record arrays
// read by hand; and the card's daily activity record.
//
// Every decoder here is a RecordDecoder (core/decode_primitives.h): it takes
// (scratch, context, name) and reads one record from the read position under
// the current node. The name is used only by the records that take their node
// text from it (said below). RecordDecoders() lists every fixed-size record
// and data type decoder by name and generation, for the structure tables and
// the tests.
//
// Generations: 1 = first generation (Annex 1B), 2 = second generation
// version 1, 3 = second generation version 2 (Annex 1C).

#include <cstdint>
#include <span>
#include <string_view>

#include "core/decode_primitives.h"

// ---- card records ----------------------------------------------------------------
void DecodeCardEventRecord(Scratch s, DecodeContext& ctx, const char* name);        // 24
void DecodeCardFaultRecord(Scratch s, DecodeContext& ctx, const char* name);        // 24
void DecodeCardVehicleRecord(Scratch s, DecodeContext& ctx, const char* name);      // 31
void DecodeCardVehicleRecord2(Scratch s, DecodeContext& ctx, const char* name);     // 48, with the VIN
void DecodeCardVehicleUnitRecord(Scratch s, DecodeContext& ctx, const char* name);  // 10
void DecodePlaceRecord(Scratch s, DecodeContext& ctx, const char* name);            // 10
// Named: node text name, no node when the name is missing or empty.
void DecodePlaceRecord2(Scratch s, DecodeContext& ctx, const char* name);                  // 21
void DecodePlaceAuthRecord(Scratch s, DecodeContext& ctx, const char* name);               // 22
void DecodeSpecificConditionRecord(Scratch s, DecodeContext& ctx, const char* name);       // 5
void DecodeGNSSAccumulatedDrivingRecord(Scratch s, DecodeContext& ctx, const char* name);  // 18

// ---- vehicle-unit records ----------------------------------------------------------
void DecodeVuCardIWRecord(Scratch s, DecodeContext& ctx, const char* name);        // 129
void DecodeVuCardIWData2(Scratch s, DecodeContext& ctx, const char* name);         // 131, record type 13
void DecodePreviousVehicleInfo(Scratch s, DecodeContext& ctx, const char* name);   // 19
void DecodePreviousVehicleInfo2(Scratch s, DecodeContext& ctx, const char* name);  // 20
// First generation: the count, then that many changes (2 + 2 per change).
void DecodeVuActivityDailyData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuPlaceDailyWorkPeriodRecord(Scratch s, DecodeContext& ctx, const char* name);   // 28
void DecodeVuPlaceDailyWorkPeriodRecord2(Scratch s, DecodeContext& ctx, const char* name);  // 40, type 28
void DecodeVuPlaceDailyWorkPeriodRecord3(Scratch s, DecodeContext& ctx,
                                         const char* name);                              // 41, type 28 (v2)
void DecodeVuEventRecord(Scratch s, DecodeContext& ctx, const char* name);               // 83
void DecodeVuEventRecord2(Scratch s, DecodeContext& ctx, const char* name);              // 91, type 21
void DecodeVuFaultRecord(Scratch s, DecodeContext& ctx, const char* name);               // 82
void DecodeVuFaultRecord2(Scratch s, DecodeContext& ctx, const char* name);              // 90, type 24
void DecodeVuOverSpeedingEventRecord(Scratch s, DecodeContext& ctx, const char* name);   // 31
void DecodeVuOverSpeedingEventRecord2(Scratch s, DecodeContext& ctx, const char* name);  // 32, type 27
void DecodeVuTimeAdjustmentRecord(Scratch s, DecodeContext& ctx, const char* name);      // 98
void DecodeVuTimeAdjustmentRecord2(Scratch s, DecodeContext& ctx, const char* name);     // 99, type 30
void DecodeVuCompanyLocksRecord(Scratch s, DecodeContext& ctx, const char* name);        // 98
void DecodeVuCompanyLocksRecord2(Scratch s, DecodeContext& ctx, const char* name);       // 99, type 16
void DecodeVuControlActivityRecord(Scratch s, DecodeContext& ctx, const char* name);     // 31
void DecodeVuControlActivityRecord2(Scratch s, DecodeContext& ctx, const char* name);    // 32, type 17
void DecodeVuDownloadActivityData(Scratch s, DecodeContext& ctx, const char* name);      // 58
void DecodeVuDownloadActivityData2(Scratch s, DecodeContext& ctx, const char* name);     // 59, type 20
void DecodeVuCalibrationRecord(Scratch s, DecodeContext& ctx, const char* name);         // 167
// The first-generation fields and the seals (212, type 12).
void DecodeVuCalibrationRecord2(Scratch s, DecodeContext& ctx, const char* name);
// Version 2 (252, type 12): the first-generation fields, the sensor, GNSS
// and remote-communication serial numbers, the seals with 8-byte
// identifiers, the by-default load type and the calibration country with
// its time.
void DecodeVuCalibrationRecord3(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuIdentification(Scratch s, DecodeContext& ctx, const char* name);           // 116
void DecodeVuIdentification2(Scratch s, DecodeContext& ctx, const char* name);          // 126, type 25
void DecodeVuIdentification3(Scratch s, DecodeContext& ctx, const char* name);          // 138, type 25 (v2)
void DecodeVuSoftwareIdentification(Scratch s, DecodeContext& ctx, const char* name);   // 8
void DecodeSensorPaired(Scratch s, DecodeContext& ctx, const char* name);               // 20
void DecodeSensorPaired2(Scratch s, DecodeContext& ctx, const char* name);              // 28, type 32
void DecodeSensorExternalGNSSCoupled(Scratch s, DecodeContext& ctx, const char* name);  // 28, type 33
// Named, "vuCard Record" when the name is missing.
void DecodeVuCardRecord(Scratch s, DecodeContext& ctx, const char* name);                     // 45, type 14
void DecodeVuITSConsentRecord(Scratch s, DecodeContext& ctx, const char* name);               // 20, type 23
void DecodeVuPowerSupplyInterruptionRecord(Scratch s, DecodeContext& ctx, const char* name);  // 87, type 31
void DecodeVuGNSSADRecord(Scratch s, DecodeContext& ctx, const char* name);                   // 56, type 22
void DecodeVuGNSSADRecord3(Scratch s, DecodeContext& ctx, const char* name);  // 57, type 22 (v2)
// Named, "VuBorderCrossingRecord" when the name is missing.
void DecodeVuBorderCrossingRecord(Scratch s, DecodeContext& ctx, const char* name);  // 55, type 34
// Named, "VuLoadUnloadRecord" when the name is missing.
void DecodeVuLoadUnloadRecord(Scratch s, DecodeContext& ctx, const char* name);  // 58, type 35

// ---- first-generation counted lists (vehicle-unit blocks) --------------------------------
// A node with the list's name, a count field and a records field; the records
// get their scratch from the decode's tracked memory.
// Node text: the name when one is passed (also an empty one), else "VuCardIWData".
void DecodeVuCardIWData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuPlaceDailyWorkPeriodData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuSpecificConditionData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuCompanyLocksData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuControlActivityData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuEventData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuFaultData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuOverSpeedingEventData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuTimeAdjustmentData(Scratch s, DecodeContext& ctx, const char* name);
void DecodeVuCalibrationData(Scratch s, DecodeContext& ctx, const char* name);  // stops at the first failure
void DecodeVuDetailedSpeedData(Scratch s, DecodeContext& ctx, const char* name);

// ---- second-generation arrays read by hand (vehicle-unit blocks) -------------------------
// Each reads its header, stops when it fails, puts the records under a records
// node beside the header and realigns each record on the header's recordSize.
void DecodeVuActivityChangeArray(Scratch s, DecodeContext& ctx, const char* name);         // type 1
void DecodeVuDetailedSpeedBlockArray(Scratch s, DecodeContext& ctx, const char* name);     // type 18
void DecodeVuSpecificConditionArray(Scratch s, DecodeContext& ctx, const char* name);      // type 9, size 5
void DecodeVuFaultRecordArray(Scratch s, DecodeContext& ctx, const char* name);            // type 24, size 90
void DecodeVuEventRecordArray(Scratch s, DecodeContext& ctx, const char* name);            // any type
void DecodeVuCardIWRecordArray(Scratch s, DecodeContext& ctx, const char* name);           // type 13
void DecodeVuGNSSADRecordArray(Scratch s, DecodeContext& ctx, const char* name);           // type 22
void DecodeVuGNSSADRecordArray3(Scratch s, DecodeContext& ctx, const char* name);          // type 22, size 57
void DecodeVuPlaceDailyWorkPeriodArray(Scratch s, DecodeContext& ctx, const char* name);   // type 28
void DecodeVuPlaceDailyWorkPeriodArray3(Scratch s, DecodeContext& ctx, const char* name);  // type 28 (v2)

// ---- card daily activity records ---------------------------------------------------------
// What the walk over the daily records keeps between records.
struct CardActivityRecordState {
  uint32_t recordDate = 0;   // activityRecordDate of the last record
  int32_t recordLength = 0;  // its activityRecordLength
  // Records whose activity changes run back in time or past 24:00: the
  // activity lists read each only up to there.
  uint32_t damagedRecords = 0;
};
// One CardActivityDailyRecord at the read position of a context over the
// linearised cyclic buffer; the read position ends activityRecordLength bytes
// on. A length of 0 or less, or above the context's size, sets the size to 0
// (which ends the walk) and shows nothing. Returns whether the size is still
// non-zero.
bool DecodeCardActivityRecords(CardActivityRecordState& state, DecodeContext& ctx);

// ---- table of decoders -------------------------------------------------------------------
struct RecordDecoderInfo {
  const char* name;  // the data dictionary's name
  int generation;    // 0 for every generation, else 1, 2 or 3 (see above)
  int32_t size;      // bytes one record reads
  RecordDecoder decode;
};
// Every fixed-size data type and record decoder.
std::span<const RecordDecoderInfo> RecordDecoders();
// The decoder of a name and generation (one of generation 0 serves any), or null.
const RecordDecoderInfo* FindRecordDecoder(std::string_view name, int generation);

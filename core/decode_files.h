#pragma once
// The top level of the structure decoder: the elementary files of a card
// download file and the transfer blocks of a vehicle-unit download file that
// the decoder knows (the structure tables), their decoders, and the two walks
// that show a whole file as a tree.
//
// Everything a decode carries from one element or block to the next (the
// card's record counts, the version 2 list counts, the activity buffer, the
// day of an activities block, the record size used to realign) lives in one
// StructureDecodeState made afresh for every decode, so nothing of an earlier
// file leaks into the next one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/decode_context.h"

// Record counts of one card application, from its Application Identification.
struct CardRecordCounts {
  uint32_t noOfEventsPerType = 0;
  uint32_t noOfFaultsPerType = 0;
  uint32_t activityStructureLength = 0;
  uint32_t noOfCardVehicleRecords = 0;
  uint32_t noOfCardPlaceRecords = 0;
  uint32_t noOfGNSSADRecords = 0;
  uint32_t noOfSpecificConditionRecords = 0;
  uint32_t noOfCardVehicleUnitRecords = 0;
};

// Counts of the version 2 Application Identification (0525).
struct CardV2Counts {
  bool read = false;                  // false: 0528, 0529 and 0530 show their "not yet read" texts
  int32_t lengthOfFollowingData = 0;  // signed 16-bit
  uint32_t noOfBorderCrossingRecords = 0;
  uint32_t noOfLoadUnloadRecords = 0;
  uint32_t noOfLoadTypeEntryRecords = 0;
  uint32_t vuConfigurationLengthRange = 0;
};

struct StructureDecodeState {
  CardRecordCounts counts[2];  // [0] first generation, [1] second generation
  CardRecordCounts pending;    // what the Application Identification being decoded read
  CardV2Counts v2;
  CardV2Counts v2Pending;
  // Driver Activity Data: the pointers and the cyclic buffer just decoded.
  uint32_t activityPointerOldestDayRecord = 0;
  uint32_t activityPointerNewestRecord = 0;
  std::vector<uint8_t> activityBuffer;
  // The day of the last vehicle-unit activities block read.
  uint32_t vuDay = 0;
  // Generation (0 first, 1 second) of the element being decoded.
  int generationIndex = 0;
};

// Decoder of one elementary file or block, under the node the walk made.
using StructureDecoder = void (*)(StructureDecodeState& state, DecodeContext& ctx, const char* name);

struct StructureTableRow {
  uint32_t key;               // card: file identifier; vehicle unit: TRTP
  uint32_t applicationClass;  // card: 0 first-generation application, 2 second
  uint32_t generationLabel;   // 1, 2, 3: " (G1)", " (G2)", " (G2.2)"
  const char* name;
  StructureDecoder decode;
};

// The rows of each table, without an end row.
std::span<const StructureTableRow> CardStructureTable();
std::span<const StructureTableRow> VuStructureTable();

// The card row of a file identifier and appendix (appendix with its lowest
// bit cleared against the row's class), or null. Signatures (odd appendix)
// find their row too; the walk shows nothing for them.
const StructureTableRow* FindCardStructureRow(uint32_t fid, uint32_t appendix);
// The vehicle-unit row of a TRTP, or null.
const StructureTableRow* FindVuStructureRow(uint32_t trtp);
// " (G1)", " (G2)", " (G2.2)" or " (G?)".
const char* GenerationSuffix(uint32_t label);

// How a walk ended.
enum class DecodeWalkResult {
  Completed,  // the completion line was shown
  Failed,     // an element or block failed; no completion line
  Refused,    // the card type check refused the file (a message was given)
  Stopped,    // the stop flag was raised
};

struct DecodeWalkOptions {
  DecodeTreeSink* sink = nullptr;
  // Messages of the card checks: caption text and message text.
  std::function<void(const std::string& caption, const std::string& text)> message;
  // Checked before every element, block, daily record and node.
  const std::atomic<bool>* stop = nullptr;
  bool Stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

// The two card passes over a card download file ("Read complete" at the end,
// naming the daily records that run back in time when there are any).
DecodeWalkResult DecodeCardFile(const uint8_t* bytes, std::size_t length, const DecodeWalkOptions& options);
// The block walk over a vehicle-unit download file ("Read Complete", naming
// the activity days that run back in time when there are any).
DecodeWalkResult DecodeVuFile(const uint8_t* bytes, std::size_t length, const DecodeWalkOptions& options);
// Whichever walk fits the file: a vehicle-unit file starts with 76 and a TRTP
// other than 06, or, not reading as card elements, carries a 256-byte lead-in
// before its first block.
DecodeWalkResult DecodeStructureFile(const uint8_t* bytes, std::size_t length,
                                     const DecodeWalkOptions& options);

// The cyclic buffer as a linear block starting at the oldest record; two
// spare zero bytes at the end. Empty for a length of 0.
std::vector<uint8_t> LineariseCyclicBuffer(const std::vector<uint8_t>& buffer, uint32_t length,
                                           uint32_t oldest);

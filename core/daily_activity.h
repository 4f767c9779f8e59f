#pragma once
// The one representation of activities: days, each with its time-ordered
// items built from activity change infos, merged with the day's specific
// conditions and load/unload operations, each item linked to the card
// insertion record (vehicle-unit data) in force.
//
// The list knows nothing of card or vehicle-unit files: each file model feeds
// it day by day through AddDay with the record arrays it read in place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Activity change info (2 bytes, big-endian): bit 15 slot (0 driver,
// 1 co-driver), bit 14 driving status (1 crew), bit 13 card status
// (0 inserted), bits 12-11 activity, bits 10-0 minutes after 00:00 UTC.
enum ActivityCode : uint8_t {
  kActivityBreak = 0,
  kActivityAvailability = 1,
  kActivityWork = 2,
  kActivityDriving = 3,
  // Load/unload items: 4 + the operation type.
  kActivityLoad = 5,
  kActivityUnload = 6,
  kActivityLoadUnload = 7,
};

struct ActivityItem {
  uint32_t m_nMinute = 0;      // minute of the day at which the item begins
  uint8_t m_nActivity = 0;     // ActivityCode
  uint8_t m_nCardStatus = 0;   // 0 card inserted, 1 not inserted
  uint8_t m_nCrew = 0;         // 0 single, 1 crew
  uint8_t m_nSlot = 0;         // 0 driver, 1 co-driver
  // The vehicle unit's card insertion/withdrawal record in force (129 bytes
  // first generation, 131 second), in the file's bytes; at most one is set.
  const uint8_t* m_pCardRecordG1 = nullptr;
  const uint8_t* m_pCardRecordG2 = nullptr;
  uint8_t m_nCondition = 0;    // specific condition type of a condition item, else 0
};

struct DailyActivityDay {
  uint32_t m_bSelected = 0;
  uint32_t m_nDay = 0;               // TimeReal of 00:00 UTC
  uint32_t m_nPresenceCounter = 0;   // the card's daily presence counter; 0 for vehicle units
  int32_t m_nDistance = 0;           // km; -1 when unknown
  uint32_t m_nItemsCounted = 0;      // change infos given plus condition and load items added
  uint32_t m_nItems = 0;             // == m_pItems.size()
  std::vector<ActivityItem> m_pItems;
};

// Record shapes the list reads in place (big-endian).
constexpr std::size_t kActivityChangeSize = 2;
constexpr std::size_t kSpecificConditionSize = 5;   // time (4), condition type (1)
constexpr std::size_t kExtraRecordSize = 20;        // time (4), operation type (1), 15 unread
constexpr std::size_t kCardRecordG1Size = 129;      // VuCardIWRecord, first generation
constexpr std::size_t kCardRecordG2Size = 131;      // VuCardIWRecord, second generation

// Specific condition and extra records read once for many days: a card's
// conditions and load/unload operations serve every day of the card, and
// reading them again for each of its hundreds of days would cost more than
// the rest of the list.
class DailyRecordIndex {
 public:
  struct Timed {
    uint32_t time;   // TimeReal
    uint8_t value;   // condition type or operation type
    uint32_t order;  // position in the array
  };

  DailyRecordIndex() = default;
  // Byte ranges of whole records as DailyActivityInput takes them.
  DailyRecordIndex(std::span<const uint8_t> conditions, std::span<const uint8_t> extras);

  // The conditions that can qualify on the day (time and type not 0, time on
  // the day), in stored order; `scratch` holds them when the array is not in
  // time order.
  std::span<const Timed> ConditionsOf(uint32_t day, std::vector<Timed>& scratch) const;
  // The extras a change of the day can reach (from the day's start up to the
  // latest minute a change can name), in stored order.
  std::span<const Timed> ExtrasOf(uint32_t day, std::vector<Timed>& scratch) const;
  // Whole records of each array, whatever their times.
  std::size_t ConditionRecords() const { return m_nConditionRecords; }
  std::size_t ExtraRecords() const { return m_nExtraRecords; }

 private:
  std::size_t m_nConditionRecords = 0;
  std::size_t m_nExtraRecords = 0;
  // By time, records of equal time in stored order.
  std::vector<Timed> m_Conditions;
  std::vector<Timed> m_Extras;
};

// One day's input. Every array is a byte range holding whole records of its
// size; a trailing partial record is ignored, so no read leaves the range.
struct DailyActivityInput {
  uint32_t day = 0;                 // 00:00 UTC of the day
  uint32_t presenceCounter = 0;
  int32_t distance = 0;
  std::span<const uint8_t> changeInfos;
  std::span<const uint8_t> conditions;
  std::span<const uint8_t> cardRecordsG1;
  std::span<const uint8_t> cardRecordsG2;
  std::span<const uint8_t> extras;
  // When set, the conditions and extras of the index, and the two ranges
  // above are not read.
  const DailyRecordIndex* records = nullptr;
};

class CDailyActivityList {
 public:
  CDailyActivityList() = default;

  // Appends one day merged from its inputs (see the .cpp for the merge rule).
  void AddDay(const DailyActivityInput& input);

  uint32_t GetDayCount() const { return static_cast<uint32_t>(m_pDays.size()); }
  // m_nDay of day i; 0 when i is out of range.
  uint32_t GetDay(int64_t i) const;
  // Day i, or null when i is out of range.
  const DailyActivityDay* GetDayEntry(int64_t i) const;
  const std::vector<DailyActivityDay>& Days() const { return m_pDays; }

  // Sets the selection flag of day i; false (nothing changed) when out of range.
  bool SelectDay(int64_t i);
  void ClearSelection();
  void Free();

 private:
  std::vector<DailyActivityDay> m_pDays;  // in the order added; never merged or sorted
};

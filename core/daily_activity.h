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
#include <stdexcept>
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
  uint32_t m_nMinute = 0;     // minute of the day at which the item begins
  uint8_t m_nActivity = 0;    // ActivityCode
  uint8_t m_nCardStatus = 0;  // 0 card inserted, 1 not inserted
  uint8_t m_nCrew = 0;        // 0 single, 1 crew
  uint8_t m_nSlot = 0;        // 0 driver, 1 co-driver
  // The vehicle unit's card insertion/withdrawal record in force (129 bytes
  // first generation, 131 second), in the file's bytes; at most one is set.
  const uint8_t* m_pCardRecordG1 = nullptr;
  const uint8_t* m_pCardRecordG2 = nullptr;
  uint8_t m_nCondition = 0;  // specific condition type of a condition item, else 0
};

// A day's items, read in place: the list keeps the items of all its days in
// one array, and each day sees its own run of it. Valid while the list lives
// (a moved list keeps its items where they are).
class ActivityItems {
 public:
  using value_type = ActivityItem;
  using const_iterator = const ActivityItem*;
  using iterator = const_iterator;

  ActivityItems() = default;
  ActivityItems(const ActivityItem* items, std::size_t count) : m_pItems(items), m_nCount(count) {}

  std::size_t size() const { return m_nCount; }
  bool empty() const { return m_nCount == 0; }
  const ActivityItem* data() const { return m_pItems; }
  const ActivityItem* begin() const { return m_pItems; }
  const ActivityItem* end() const { return m_pItems + m_nCount; }
  const ActivityItem& operator[](std::size_t i) const { return m_pItems[i]; }
  const ActivityItem& at(std::size_t i) const {
    if (i >= m_nCount) throw std::out_of_range("ActivityItems::at");
    return m_pItems[i];
  }
  const ActivityItem& front() const { return m_pItems[0]; }
  const ActivityItem& back() const { return m_pItems[m_nCount - 1]; }

 private:
  const ActivityItem* m_pItems = nullptr;
  std::size_t m_nCount = 0;
};

// The memory behind a list's items: room made ahead and items written into
// it one by one, each once and whole. A vector would zero its room first, or
// check and store its end at every item, and either costs as much as the
// items themselves.
class ActivityItemStore {
 public:
  ActivityItemStore() = default;
  ActivityItemStore(const ActivityItemStore& other);
  ActivityItemStore& operator=(const ActivityItemStore& other);
  ActivityItemStore(ActivityItemStore&& other) noexcept;
  ActivityItemStore& operator=(ActivityItemStore&& other) noexcept;
  ~ActivityItemStore();

  std::size_t Size() const { return m_nSize; }
  std::size_t Room() const { return m_nRoom; }
  const ActivityItem* Items() const { return m_pItems; }
  // Room for `room` items in all; moves the items when it grows.
  void Reserve(std::size_t room);
  // Where the next item goes: the caller writes up to Room() - Size() items
  // there, then counts them made with Made.
  ActivityItem* Next() { return m_pItems + m_nSize; }
  void Made(std::size_t n) { m_nSize += n; }
  void Release();

 private:
  ActivityItem* m_pItems = nullptr;
  std::size_t m_nSize = 0;
  std::size_t m_nRoom = 0;
};

struct DailyActivityDay {
  uint32_t m_bSelected = 0;
  uint32_t m_nDay = 0;              // TimeReal of 00:00 UTC
  uint32_t m_nPresenceCounter = 0;  // the card's daily presence counter; 0 for vehicle units
  int32_t m_nDistance = 0;          // km; -1 when unknown
  uint32_t m_nItemsCounted = 0;     // change infos given plus condition and load items added
  uint32_t m_nItems = 0;            // == m_pItems.size()
  ActivityItems m_pItems;
  // Change infos not taken because the record is damaged: the rest of the
  // day (of the slot) from its first change that goes back in time or names
  // no minute of the day. 0 for a sound day.
  uint32_t m_nChangesDropped = 0;
  bool IsDamaged() const { return m_nChangesDropped != 0; }
};

// How a day's activity changes are taken: in time order, each within the
// day. A change that goes back before the one taken last (of its slot, where
// the slots make runs of their own), or that names minute 1440 or later,
// shows the record to be damaged: it and every later change of its run are
// not taken, so that a day never holds more than its 24 hours.
class ActivityChangeRun {
 public:
  // slotsApart: a vehicle unit lists each slot's changes as a run of its own
  // (the driver's, then the co-driver's, each from 00:00); a card's changes
  // of both slots make one run.
  explicit ActivityChangeRun(bool slotsApart) : m_bSlotsApart(slotsApart) {}
  // Whether the change (its 16-bit word) is taken.
  bool Take(uint32_t change) {
    const std::size_t run = m_bSlotsApart ? (change >> 15) & 1 : 0;
    if (m_bBroken[run]) return false;
    const uint32_t minute = change & 0x7FF;
    if (minute < m_nLast[run] || minute >= 1440) {
      m_bBroken[run] = true;
      return false;
    }
    m_nLast[run] = minute;
    return true;
  }

 private:
  bool m_bSlotsApart;
  uint32_t m_nLast[2] = {0, 0};
  bool m_bBroken[2] = {false, false};
};
// How many of the whole changes in the range a day takes.
std::size_t TakenActivityChanges(std::span<const uint8_t> changeInfos, bool slotsApart);

// Record shapes the list reads in place (big-endian).
constexpr std::size_t kActivityChangeSize = 2;
constexpr std::size_t kSpecificConditionSize = 5;  // time (4), condition type (1)
constexpr std::size_t kExtraRecordSize = 20;       // time (4), operation type (1), 15 unread
constexpr std::size_t kCardRecordG1Size = 129;     // VuCardIWRecord, first generation
constexpr std::size_t kCardRecordG2Size = 131;     // VuCardIWRecord, second generation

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
  uint32_t day = 0;  // 00:00 UTC of the day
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
  // Each slot's changes run on their own (see ActivityChangeRun).
  bool slotsApart = false;
};

class CDailyActivityList {
 public:
  CDailyActivityList() = default;
  // A copy holds items of its own; a move keeps them in place.
  CDailyActivityList(const CDailyActivityList& other);
  CDailyActivityList& operator=(const CDailyActivityList& other);
  CDailyActivityList(CDailyActivityList&&) noexcept = default;
  CDailyActivityList& operator=(CDailyActivityList&&) noexcept = default;

  // Room for this many days and items in all, so that a model that counted
  // them first fills the list without moving it. Only room: the list still
  // grows past it.
  void Reserve(std::size_t days, std::size_t items);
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
  // Makes room for `more` items past those held; when that moves the items,
  // every day is pointed at its run again.
  void MakeRoom(std::size_t more);
  void PointDays();

  std::vector<DailyActivityDay> m_pDays;  // in the order added; never merged or sorted
  ActivityItemStore m_Items;              // every day's items, day after day
};

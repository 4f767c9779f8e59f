#include "core/daily_activity.h"

#include <algorithm>

#include "core/bytes.h"

namespace {

struct ChangeBits {
  uint8_t activity, cardStatus, crew, slot;
};

ChangeBits BitsOf(const uint8_t* change) {
  const uint8_t h = change[0];
  return {static_cast<uint8_t>((h >> 3) & 3), static_cast<uint8_t>((h >> 5) & 1),
          static_cast<uint8_t>((h >> 6) & 1), static_cast<uint8_t>((h >> 7) & 1)};
}

struct CardRecordLayout {
  std::size_t size, insertion, slot, withdrawal;
};
constexpr CardRecordLayout kLayoutG1{kCardRecordG1Size, 94, 101, 102};
constexpr CardRecordLayout kLayoutG2{kCardRecordG2Size, 95, 102, 103};

// True when the card record's insertion..withdrawal range holds time o. A
// missing insertion (negative) counts as the day's start, a missing withdrawal
// as its last second; both are floored to the minute.
bool CardRecordHolds(const uint8_t* record, const CardRecordLayout& layout, int64_t day, int64_t o) {
  int64_t insertion = ReadBigEndian(record + layout.insertion, 4);
  int64_t withdrawal = ReadBigEndian(record + layout.withdrawal, 4);
  if (insertion < 0) insertion = day;
  if (withdrawal < 0) withdrawal = day + 86399;
  insertion = insertion / 60 * 60;
  withdrawal = withdrawal / 60 * 60;
  return insertion <= o && o <= withdrawal;
}

// The first card record, in array order, of the slot whose range holds o.
void FindCardRecord(const DailyActivityInput& in, uint8_t slot, int64_t o, ActivityItem& item) {
  const int64_t day = in.day;
  for (std::size_t off = 0; off + kLayoutG1.size <= in.cardRecordsG1.size(); off += kLayoutG1.size) {
    const uint8_t* r = in.cardRecordsG1.data() + off;
    if (r[kLayoutG1.slot] == slot && CardRecordHolds(r, kLayoutG1, day, o)) {
      item.m_pCardRecordG1 = r;
      return;
    }
  }
  for (std::size_t off = 0; off + kLayoutG2.size <= in.cardRecordsG2.size(); off += kLayoutG2.size) {
    const uint8_t* r = in.cardRecordsG2.data() + off;
    if (r[kLayoutG2.slot] == slot && CardRecordHolds(r, kLayoutG2, day, o)) {
      item.m_pCardRecordG2 = r;
      return;
    }
  }
}

}  // namespace

// The merge: walk the change infos in order; before each change, add the
// specific conditions that fall after the previous change and up to this one
// (their activity bits are those of the previous change), then the extra
// records (load/unload) from the previous change up to just before this one
// (with this change's bits), then the change itself. Once a change's scan
// finds no condition of the day, or the change is in the co-driver slot, no
// later change of the day scans conditions again. Items past the day's last
// change are not added. Times are compared as 64-bit values, so no minute
// value can wrap a time past the end of the 32-bit range.
void CDailyActivityList::AddDay(const DailyActivityInput& in) {
  const std::size_t changes = in.changeInfos.size() / kActivityChangeSize;
  const std::size_t conditions = in.conditions.size() / kSpecificConditionSize;
  const std::size_t extras = in.extras.size() / kExtraRecordSize;

  DailyActivityDay day;
  day.m_nDay = in.day;
  day.m_nPresenceCounter = in.presenceCounter;
  day.m_nDistance = in.distance;
  day.m_nItemsCounted = static_cast<uint32_t>(changes);
  const std::size_t bound = changes + conditions + extras + 50;
  // One allocation per day, sized for the items that can fall into it: every
  // change, the conditions of the day and the extras up to the latest time a
  // change can name (minute 2047). Records of other days would only waste
  // memory that a long card's hundreds of days multiply.
  const uint64_t latest = uint64_t{in.day} + 2047 * 60;
  // The conditions of this day, in stored order: the only ones that can
  // qualify (time not 0, type not 0, on the day).
  struct Condition {
    uint32_t time;
    uint8_t type;
  };
  std::vector<Condition> dayConditions;
  for (std::size_t k = 0; k < conditions; ++k) {
    const uint8_t* rec = in.conditions.data() + k * kSpecificConditionSize;
    const uint32_t t = ReadBigEndian32(rec);
    if (t != 0 && rec[4] != 0 && DayOf(t) == in.day) dayConditions.push_back({t, rec[4]});
  }
  // Likewise the extras that a change of this day can reach.
  struct Extra {
    uint32_t time;
    uint8_t operation;
  };
  std::vector<Extra> dayExtras;
  for (std::size_t k = 0; k < extras; ++k) {
    const uint8_t* rec = in.extras.data() + k * kExtraRecordSize;
    const uint32_t t = ReadBigEndian32(rec);
    if (t >= in.day && t < latest) dayExtras.push_back({t, rec[4]});
  }
  day.m_pItems.reserve(std::min(changes + dayConditions.size() + dayExtras.size(), bound));
  auto& items = day.m_pItems;

  const int64_t dayStart = in.day;
  int64_t d = dayStart;  // time of the previous change
  bool scanConditions = true;
  for (std::size_t i = 0; i < changes; ++i) {
    const uint8_t* change = in.changeInfos.data() + i * kActivityChangeSize;
    const uint32_t minutes = ReadBigEndian16(change) & 0x7FF;
    const int64_t o = dayStart + int64_t{minutes} * 60;
    const ChangeBits bits = BitsOf(change);

    if (scanConditions) {
      scanConditions = false;
      const ChangeBits prev = BitsOf(in.changeInfos.data() + (i > 0 ? i - 1 : 0) * kActivityChangeSize);
      for (const Condition& condition : dayConditions) {
        if (bits.slot != 0) break;  // no condition qualifies for a co-driver change
        const uint32_t t = condition.time;
        const uint8_t type = condition.type;
        scanConditions = true;
        if (d < t && t <= o && items.size() < bound) {
          ActivityItem item;
          item.m_nMinute = (t - in.day) / 60;
          item.m_nActivity = prev.activity;
          item.m_nCardStatus = prev.cardStatus;
          item.m_nCrew = prev.crew;
          item.m_nSlot = prev.slot;
          item.m_nCondition = type;
          FindCardRecord(in, 0, o, item);
          items.push_back(item);
          ++day.m_nItemsCounted;
        }
      }
    }

    for (const Extra& extra : dayExtras) {
      const uint32_t t = extra.time;
      if (d <= t && t < o && items.size() < bound) {
        ActivityItem item;
        item.m_nMinute = (t - in.day) / 60;
        item.m_nActivity = static_cast<uint8_t>(4 + extra.operation);
        item.m_nCardStatus = bits.cardStatus;
        item.m_nCrew = bits.crew;
        item.m_nSlot = bits.slot;
        items.push_back(item);
        ++day.m_nItemsCounted;
      }
    }

    if (items.size() < bound) {
      ActivityItem item;
      item.m_nMinute = minutes;
      item.m_nActivity = bits.activity;
      item.m_nCardStatus = bits.cardStatus;
      item.m_nCrew = bits.crew;
      item.m_nSlot = bits.slot;
      FindCardRecord(in, bits.slot, o, item);
      items.push_back(item);
      d = o;
    }
  }
  day.m_nItems = static_cast<uint32_t>(items.size());
  m_pDays.push_back(std::move(day));
}

uint32_t CDailyActivityList::GetDay(int64_t i) const {
  const DailyActivityDay* day = GetDayEntry(i);
  return day ? day->m_nDay : 0;
}

const DailyActivityDay* CDailyActivityList::GetDayEntry(int64_t i) const {
  if (i < 0 || i >= static_cast<int64_t>(m_pDays.size())) return nullptr;
  return &m_pDays[static_cast<std::size_t>(i)];
}

bool CDailyActivityList::SelectDay(int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(m_pDays.size())) return false;
  m_pDays[static_cast<std::size_t>(i)].m_bSelected = 1;
  return true;
}

void CDailyActivityList::ClearSelection() {
  for (auto& day : m_pDays) day.m_bSelected = 0;
}

void CDailyActivityList::Free() {
  m_pDays.clear();
  m_pDays.shrink_to_fit();
}

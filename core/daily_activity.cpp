#include "core/daily_activity.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

// Big-endian reads the compiler can keep in registers: the merge reads a
// few fields of every change and record.
inline uint32_t Load32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t Load16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

struct ChangeBits {
  uint8_t activity, cardStatus, crew, slot;
};

// The bits of every high byte of a change, looked up rather than shifted out
// field by field.
constexpr std::array<ChangeBits, 256> MakeBitsTable() {
  std::array<ChangeBits, 256> table{};
  for (int h = 0; h < 256; ++h)
    table[static_cast<std::size_t>(h)] = {
        static_cast<uint8_t>((h >> 3) & 3), static_cast<uint8_t>((h >> 5) & 1),
        static_cast<uint8_t>((h >> 6) & 1), static_cast<uint8_t>((h >> 7) & 1)};
  return table;
}
constexpr std::array<ChangeBits, 256> kChangeBits = MakeBitsTable();

ChangeBits BitsOf(const uint8_t* change) { return kChangeBits[change[0]]; }

struct CardRecordLayout {
  std::size_t size, insertion, slot, withdrawal;
};
constexpr CardRecordLayout kLayoutG1{kCardRecordG1Size, 94, 101, 102};
constexpr CardRecordLayout kLayoutG2{kCardRecordG2Size, 95, 102, 103};

// A card record's range on the day, worked out once per day: a missing
// insertion (negative) counts as the day's start, a missing withdrawal as its
// last second; both are floored to the minute.
struct CardRange {
  int64_t insertion, withdrawal;
  const uint8_t* record;
  uint8_t slot;
  bool g2;
};

void AddCardRanges(std::span<const uint8_t> records, const CardRecordLayout& layout, bool g2, int64_t day,
                   std::vector<CardRange>& out) {
  for (std::size_t off = 0; off + layout.size <= records.size(); off += layout.size) {
    const uint8_t* r = records.data() + off;
    int64_t insertion = static_cast<int32_t>(Load32(r + layout.insertion));
    int64_t withdrawal = static_cast<int32_t>(Load32(r + layout.withdrawal));
    if (insertion < 0) insertion = day;
    if (withdrawal < 0) withdrawal = day + 86399;
    out.push_back({insertion / 60 * 60, withdrawal / 60 * 60, r, r[layout.slot], g2});
  }
}

// The first card record, in array order (first generation before second), of
// the slot whose range holds o; null when none. The answer stays the same over
// a span of time around o, and a day's changes mostly come in time order:
// each slot remembers its last answer with that span, and a change inside it
// is answered without looking at the records again.
class CardRecordFinder {
 public:
  explicit CardRecordFinder(std::span<const CardRange> ranges) : m_ranges(ranges) {}

  const CardRange* Find(uint8_t slot, int64_t o) {
    if (m_ranges.empty()) return nullptr;
    Answer& last = m_last[slot & 1];
    if (last.from <= o && o <= last.to) return last.range;
    // The span of o that no earlier record of the slot reaches into.
    int64_t from = INT64_MIN, to = INT64_MAX;
    const CardRange* found = nullptr;
    for (const CardRange& c : m_ranges) {
      if (c.slot != slot) continue;
      if (c.insertion <= o && o <= c.withdrawal) {
        found = &c;
        from = std::max(from, c.insertion);
        to = std::min(to, c.withdrawal);
        break;
      }
      if (o < c.insertion) to = std::min(to, c.insertion - 1);
      if (o > c.withdrawal) from = std::max(from, c.withdrawal + 1);
    }
    last = {from, to, found};
    return found;
  }

 private:
  struct Answer {
    int64_t from = 1, to = 0;  // empty until the first search
    const CardRange* range = nullptr;
  };
  std::span<const CardRange> m_ranges;
  Answer m_last[2];
};

using Timed = DailyRecordIndex::Timed;

// The records of [from, to) of a time-ordered array, in stored order.
std::span<const Timed> Window(const std::vector<Timed>& byTime, uint64_t from, uint64_t to,
                              std::vector<Timed>& scratch) {
  if (byTime.empty()) return {};  // most cards: no conditions or extras at all
  const auto first = std::lower_bound(byTime.begin(), byTime.end(), from,
                                      [](const Timed& r, uint64_t t) { return r.time < t; });
  if (first == byTime.end() || first->time >= to) return {};  // most days: none
  const auto last =
      std::lower_bound(first, byTime.end(), to, [](const Timed& r, uint64_t t) { return r.time < t; });
  const std::span<const Timed> window(first, last);
  auto byOrder = [](const Timed& a, const Timed& b) { return a.order < b.order; };
  // Files keep their records in time order: the window is then already in
  // stored order.
  if (std::is_sorted(window.begin(), window.end(), byOrder)) return window;
  scratch.assign(window.begin(), window.end());
  std::sort(scratch.begin(), scratch.end(), byOrder);
  return scratch;
}

// Latest time a change of the day can name: minute 2047.
constexpr uint64_t kLatestChange = 2047 * 60;

}  // namespace

std::size_t TakenActivityChanges(std::span<const uint8_t> changeInfos, bool slotsApart) {
  ActivityChangeRun run(slotsApart);
  std::size_t taken = 0;
  for (std::size_t off = 0; off + kActivityChangeSize <= changeInfos.size(); off += kActivityChangeSize)
    taken += run.Take(Load16(changeInfos.data() + off)) ? 1 : 0;
  return taken;
}

DailyRecordIndex::DailyRecordIndex(std::span<const uint8_t> conditions, std::span<const uint8_t> extras) {
  const std::size_t nConditions = m_nConditionRecords = conditions.size() / kSpecificConditionSize;
  const std::size_t nExtras = m_nExtraRecords = extras.size() / kExtraRecordSize;
  m_Conditions.reserve(nConditions);
  for (std::size_t k = 0; k < nConditions; ++k) {
    const uint8_t* rec = conditions.data() + k * kSpecificConditionSize;
    const uint32_t t = Load32(rec);
    // Time 0 or type 0 never qualifies on any day.
    if (t != 0 && rec[4] != 0) m_Conditions.push_back({t, rec[4], static_cast<uint32_t>(k)});
  }
  m_Extras.reserve(nExtras);
  for (std::size_t k = 0; k < nExtras; ++k) {
    const uint8_t* rec = extras.data() + k * kExtraRecordSize;
    m_Extras.push_back({Load32(rec), rec[4], static_cast<uint32_t>(k)});
  }
  auto byTime = [](const Timed& a, const Timed& b) { return a.time < b.time; };
  std::stable_sort(m_Conditions.begin(), m_Conditions.end(), byTime);
  std::stable_sort(m_Extras.begin(), m_Extras.end(), byTime);
}

std::span<const Timed> DailyRecordIndex::ConditionsOf(uint32_t day, std::vector<Timed>& scratch) const {
  // A condition qualifies when its time floored to midnight is the day.
  if (day % 86400 != 0) return {};
  return Window(m_Conditions, day, uint64_t{day} + 86400, scratch);
}

std::span<const Timed> DailyRecordIndex::ExtrasOf(uint32_t day, std::vector<Timed>& scratch) const {
  return Window(m_Extras, day, uint64_t{day} + kLatestChange, scratch);
}

// The changes taken are those ActivityChangeRun takes; a day that leaves
// some out is marked as damaged with their number.
//
// The merge: walk the change infos in order; before each change, add the
// specific conditions that fall after the previous change and up to this one
// (their activity bits are those of the previous change), then the extra
// records (load/unload) from the previous change up to just before this one
// (with this change's bits), then the change itself. Once a change's scan
// finds no condition of the day, or the change is in the co-driver slot, no
// later change of the day scans conditions again. Items past the day's last
// change are not added. Times are compared as 64-bit values, so no minute
// value can wrap a time past the end of the 32-bit range.
void CDailyActivityList::AddDay(const DailyActivityInput& given) {
  DailyActivityDay day;
  day.m_nDay = given.day;
  day.m_nPresenceCounter = given.presenceCounter;
  day.m_nDistance = given.distance;
  day.m_nItemsCounted = static_cast<uint32_t>(given.changeInfos.size() / kActivityChangeSize);

  // A damaged record's changes that cannot be taken are left out here, so
  // that the merge below sees a day that runs forward within its 24 hours.
  const std::size_t takenChanges = TakenActivityChanges(given.changeInfos, given.slotsApart);
  std::vector<uint8_t> taken;
  DailyActivityInput in = given;
  if (takenChanges < day.m_nItemsCounted) {
    day.m_nChangesDropped = day.m_nItemsCounted - static_cast<uint32_t>(takenChanges);
    taken.reserve(takenChanges * kActivityChangeSize);
    ActivityChangeRun run(given.slotsApart);
    for (std::size_t i = 0; i < day.m_nItemsCounted; ++i) {
      const uint8_t* change = given.changeInfos.data() + i * kActivityChangeSize;
      if (run.Take(Load16(change))) taken.insert(taken.end(), change, change + kActivityChangeSize);
    }
    in.changeInfos = taken;
  }
  const std::size_t changes = in.changeInfos.size() / kActivityChangeSize;

  // Only the conditions of this day can qualify, and only the extras up to
  // the latest time a change can name can be reached.
  std::optional<DailyRecordIndex> own;
  if (!in.records) own.emplace(in.conditions, in.extras);
  const DailyRecordIndex& index = in.records ? *in.records : *own;
  std::vector<Timed> conditionScratch, extraScratch;
  const std::span<const Timed> dayConditions = index.ConditionsOf(in.day, conditionScratch);
  const std::span<const Timed> dayExtras = index.ExtrasOf(in.day, extraScratch);

  const int64_t dayStart = in.day;
  std::vector<CardRange> cards;
  if (!in.cardRecordsG1.empty() || !in.cardRecordsG2.empty()) {
    AddCardRanges(in.cardRecordsG1, kLayoutG1, false, dayStart, cards);
    AddCardRanges(in.cardRecordsG2, kLayoutG2, true, dayStart, cards);
  }

  // The bound of the items a day may hold: changes whose times go back (the
  // co-driver's run after the driver's) let a record be added more than
  // once, and the bound keeps that finite. The
  // items go into the list's one store, each written once, whole, when
  // everything it holds is known.
  const std::size_t bound = changes + index.ConditionRecords() + index.ExtraRecords() + 50;
  const std::size_t start = m_Items.Size();
  auto finish = [&](std::size_t count) {
    day.m_nItems = static_cast<uint32_t>(count);
    day.m_pItems = ActivityItems(m_Items.Items() + start, count);
    m_pDays.push_back(day);
  };

  // Items of changes alone, written whole from `out` on, in a loop the
  // compiler keeps in registers: the days with nothing to merge, and the
  // rest of a day once nothing can merge into it.
  auto changesOnly = [](const uint8_t* change, std::size_t n, ActivityItem* out) {
    for (std::size_t i = 0; i < n; ++i, change += kActivityChangeSize) {
      const ChangeBits bits = BitsOf(change);
      std::construct_at(out + i, ActivityItem{Load16(change) & 0x7FFu, bits.activity, bits.cardStatus,
                                              bits.crew, bits.slot, nullptr, nullptr, 0});
    }
  };

  // Nothing to merge into the day (most days of a card).
  const bool coDriverFirst = changes > 0 && (in.changeInfos[0] & 0x80) != 0;
  if ((dayConditions.empty() || coDriverFirst) && dayExtras.empty() && cards.empty()) {
    MakeRoom(changes);
    changesOnly(in.changeInfos.data(), changes, m_Items.Next());
    m_Items.Made(changes);
    finish(changes);
    return;
  }

  // Room for the items that fall into the day; only changes whose times go
  // back can need more.
  std::size_t room = std::min(changes + dayConditions.size() + dayExtras.size(), bound);
  MakeRoom(room);
  // The day's items are written from `out` on and counted in the store at
  // the end, or before the store grows, so that it moves them too.
  ActivityItem* out = m_Items.Next();
  std::size_t count = 0, counted = 0;
  auto grow = [&](std::size_t need) {
    m_Items.Made(count - counted);
    counted = count;
    room = need;
    MakeRoom(room - count);
    out = m_Items.Next() - count;
  };
  auto add = [&](uint32_t minute, uint8_t activity, ChangeBits bits, const CardRange* card,
                 uint8_t condition) {
    if (count == room) grow(std::min(bound, 2 * count + 16));
    const uint8_t* g1 = card && !card->g2 ? card->record : nullptr;
    const uint8_t* g2 = card && card->g2 ? card->record : nullptr;
    std::construct_at(out + count++, ActivityItem{minute, activity, bits.cardStatus, bits.crew, bits.slot, g1,
                                                  g2, condition});
  };

  CardRecordFinder finder(cards);
  // The merge is compiled twice: card files have no card records, and their
  // days then need no search for one.
  auto merge = [&](auto withCards) {
    auto cardAt = [&](uint8_t slot, int64_t o) -> const CardRange* {
      if constexpr (decltype(withCards)::value)
        return finder.Find(slot, o);
      else
        return nullptr;
    };
    int64_t d = dayStart;  // time of the previous change
    bool scanConditions = true;
    const uint8_t* const changeInfos = in.changeInfos.data();
    auto timeOf = [&](std::size_t i) {
      return dayStart + int64_t{Load16(changeInfos + i * kActivityChangeSize) & 0x7FFu} * 60;
    };
    // Once the previous change is at or past every condition of the day and
    // past every extra, and no later change goes back before `rest`, nothing
    // can merge into the rest of the day: its changes are added as they are,
    // as many as the bound lets in, each with its card record where the day
    // has them.
    int64_t rest = INT64_MIN;
    for (const Timed& condition : dayConditions) rest = std::max(rest, int64_t{condition.time});
    for (const Timed& extra : dayExtras) rest = std::max(rest, int64_t{extra.time} + 1);
    std::size_t restFrom = changes;
    while (restFrom > 0 && timeOf(restFrom - 1) >= rest) --restFrom;
    for (std::size_t i = 0; i < changes; ++i) {
      const uint8_t* change = changeInfos + i * kActivityChangeSize;
      if (i >= restFrom && d >= rest) {
        const std::size_t n = std::min(changes - i, bound - count);
        if (count + n > room) grow(count + n);
        if constexpr (decltype(withCards)::value) {
          for (std::size_t k = i; k < i + n; ++k, change += kActivityChangeSize) {
            const ChangeBits bits = BitsOf(change);
            add(Load16(change) & 0x7FFu, bits.activity, bits, finder.Find(bits.slot, timeOf(k)), 0);
          }
        } else {
          changesOnly(change, n, out + count);
          count += n;
        }
        break;
      }
      const uint32_t minutes = Load16(change) & 0x7FF;
      const int64_t o = timeOf(i);
      const ChangeBits bits = BitsOf(change);

      // No condition qualifies for a co-driver change.
      if (scanConditions && ((change[0] & 0x80) != 0 || dayConditions.empty())) scanConditions = false;
      if (scanConditions) {
        const ChangeBits prev = BitsOf(changeInfos + (i > 0 ? i - 1 : 0) * kActivityChangeSize);
        for (const Timed& condition : dayConditions) {
          const uint32_t t = condition.time;
          if (d < t && t <= o && count < bound) {
            add((t - in.day) / 60, prev.activity, prev, cardAt(0, o), condition.value);
            ++day.m_nItemsCounted;
          }
        }
      }

      for (const Timed& extra : dayExtras) {
        const uint32_t t = extra.time;
        if (d <= t && t < o && count < bound) {
          add((t - in.day) / 60, static_cast<uint8_t>(4 + extra.value), bits, nullptr, 0);
          ++day.m_nItemsCounted;
        }
      }

      if (count < bound) {
        add(minutes, bits.activity, bits, cardAt(static_cast<uint8_t>(change[0] >> 7), o), 0);
        d = o;
      }
    }
  };
  if (cards.empty())
    merge(std::false_type{});
  else
    merge(std::true_type{});
  m_Items.Made(count - counted);
  finish(count);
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

// The store copies items as bytes and frees their memory without destroying them.
static_assert(std::is_trivially_copyable_v<ActivityItem> && std::is_trivially_destructible_v<ActivityItem>);

ActivityItemStore::ActivityItemStore(const ActivityItemStore& other) { *this = other; }

ActivityItemStore& ActivityItemStore::operator=(const ActivityItemStore& other) {
  if (this == &other) return *this;
  m_nSize = 0;
  Reserve(other.m_nSize);
  if (other.m_nSize > 0) std::uninitialized_copy_n(other.m_pItems, other.m_nSize, m_pItems);
  m_nSize = other.m_nSize;
  return *this;
}

ActivityItemStore::ActivityItemStore(ActivityItemStore&& other) noexcept
    : m_pItems(std::exchange(other.m_pItems, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nRoom(std::exchange(other.m_nRoom, 0)) {}

ActivityItemStore& ActivityItemStore::operator=(ActivityItemStore&& other) noexcept {
  if (this != &other) {
    Release();
    m_pItems = std::exchange(other.m_pItems, nullptr);
    m_nSize = std::exchange(other.m_nSize, 0);
    m_nRoom = std::exchange(other.m_nRoom, 0);
  }
  return *this;
}

ActivityItemStore::~ActivityItemStore() { Release(); }

void ActivityItemStore::Reserve(std::size_t room) {
  if (room <= m_nRoom) return;
  auto* items = static_cast<ActivityItem*>(::operator new(room * sizeof(ActivityItem)));
  if (m_nSize > 0) std::uninitialized_copy_n(m_pItems, m_nSize, items);
  ::operator delete(m_pItems);
  m_pItems = items;
  m_nRoom = room;
}

void ActivityItemStore::Release() {
  ::operator delete(m_pItems);
  m_pItems = nullptr;
  m_nSize = m_nRoom = 0;
}

CDailyActivityList::CDailyActivityList(const CDailyActivityList& other)
    : m_pDays(other.m_pDays), m_Items(other.m_Items) {
  PointDays();
}

CDailyActivityList& CDailyActivityList::operator=(const CDailyActivityList& other) {
  if (this != &other) {
    m_pDays = other.m_pDays;
    m_Items = other.m_Items;
    PointDays();
  }
  return *this;
}

void CDailyActivityList::Reserve(std::size_t days, std::size_t items) {
  m_pDays.reserve(m_pDays.size() + days);
  MakeRoom(items);
}

void CDailyActivityList::MakeRoom(std::size_t more) {
  const std::size_t need = m_Items.Size() + more;
  if (need <= m_Items.Room()) return;
  m_Items.Reserve(std::max(need, 2 * m_Items.Room()));
  PointDays();
}

void CDailyActivityList::PointDays() {
  const ActivityItem* items = m_Items.Items();
  for (DailyActivityDay& day : m_pDays) {
    day.m_pItems = ActivityItems(items, day.m_nItems);
    items += day.m_nItems;
  }
}

void CDailyActivityList::Free() {
  m_pDays.clear();
  m_pDays.shrink_to_fit();
  m_Items.Release();
}

/*
 * Keeps two lists of records, each with its own capacity and its own table of days and counts.
 * Allocate empties everything and sets the capacities, the add methods then append an item and
 * count its day, and SortByDay puts a list and its table in ascending day order once filling is
 * done. A table position is what SelectDay and DayAt take, so positions obtained before a sort may
 * name another day after it.
 */
#include "core/event_fault.h"

#include <algorithm>

#include "core/bytes.h"

bool CEventFaultList::Allocate(uint32_t events, uint32_t faults, uint32_t overspeeding, bool fromVU) {
  Free();
  // Added in 64 bits so the check below can see an overflow: 4294967295 + 1 would wrap to 0 in 32
  // bits. On that failure Free has already run, so the list is empty with zero capacities and
  // refuses items.
  const uint64_t first = uint64_t{events} + faults;
  if (first > UINT32_MAX) return false;
  m_nEventCapacity = static_cast<uint32_t>(first);
  m_nOverspeedCapacity = overspeeding;
  m_bFromVU = fromVU;
  // The counts come from the files: reserve a sensible amount and let the
  // arrays grow, so a corrupt count cannot ask for gigabytes up front.
  constexpr uint32_t kReserveLimit = 4096;
  m_ppEventItems.reserve(std::min(m_nEventCapacity, kReserveLimit));
  m_ppOverspeedItems.reserve(std::min(m_nOverspeedCapacity, kReserveLimit));
  return true;
}

void CEventFaultList::CountDay(std::vector<DayCount>& table, uint32_t day) {
  // Records mostly come in time order: the newest entry is the likely one.
  // Days are unique in the table, so finding it there first changes nothing.
  if (!table.empty() && table.back().m_nDay == day) {
    ++table.back().m_nCount;
    return;
  }
  // A day out of sequence is looked for in the whole table, which keeps days unique. Days 5, 6, 5
  // give the entries 5 (count 2) and 6 (count 1), in first-seen order.
  for (auto& entry : table) {
    if (entry.m_nDay == day) {
      ++entry.m_nCount;
      return;
    }
  }
  table.push_back({day, 1});
}

// The caller checks the capacity first. The reference holds only until the next append to the same
// vector, which may move the items.
EventFaultItem& CEventFaultList::MakeItem(std::vector<EventFaultItem>& items, uint8_t kind, uint32_t begin,
                                          uint32_t end, uint32_t type, uint32_t purpose,
                                          uint32_t similarEvents) {
  // Made in its place: an item holds five texts, each move of it costs.
  EventFaultItem& item = items.emplace_back();
  item.m_nType = type;
  item.m_nKind = kind;
  item.m_nDay = DayOf(begin);
  item.m_nBegin = begin;
  item.m_nEnd = end;
  item.m_nPurpose = purpose;
  item.m_nSimilarEvents = similarEvents;
  return item;
}

// Events and faults share one limit: room for 2 events and 1 fault takes three items of either
// kind. The day is counted only after the capacity check, so a refused item leaves the table as it
// was. Use the pointer before the next add or sort, as both can move items.
EventFaultItem* CEventFaultList::AddEventFaultItem(uint8_t kind, uint32_t begin, uint32_t end, uint32_t type,
                                                   uint32_t purpose, uint32_t similarEvents) {
  if (m_ppEventItems.size() >= m_nEventCapacity) return nullptr;
  EventFaultItem& item = MakeItem(m_ppEventItems, kind, begin, end, type, purpose, similarEvents);
  CountDay(m_pEventDays, item.m_nDay);
  return &item;
}

bool CEventFaultList::AddEventFault(uint8_t kind, uint32_t begin, uint32_t end, uint32_t type, Texts texts,
                                    uint32_t purpose, uint32_t similarEvents) {
  EventFaultItem* item = AddEventFaultItem(kind, begin, end, type, purpose, similarEvents);
  if (!item) return false;
  item->m_strText1 = std::move(texts[0]);
  item->m_strText2 = std::move(texts[1]);
  item->m_strText3 = std::move(texts[2]);
  item->m_strText4 = std::move(texts[3]);
  item->m_strText5 = std::move(texts[4]);
  return true;
}

// Checks the overspeed capacity and counts in the overspeed day table, apart from events and
// faults. Texts 3 to 5 stay empty.
bool CEventFaultList::AddOverspeed(uint8_t kind, uint32_t begin, uint32_t end, uint32_t type,
                                   std::string text1, std::string text2, uint32_t purpose, uint32_t maxSpeed,
                                   uint32_t averageSpeed, uint32_t similarEvents) {
  if (m_ppOverspeedItems.size() >= m_nOverspeedCapacity) return false;
  EventFaultItem& item = MakeItem(m_ppOverspeedItems, kind, begin, end, type, purpose, similarEvents);
  item.m_strText1 = std::move(text1);
  item.m_strText2 = std::move(text2);
  item.m_nMaxSpeed = maxSpeed;
  item.m_nAverageSpeed = averageSpeed;
  CountDay(m_pOverspeedDays, DayOf(begin));
  return true;
}

void CEventFaultList::SortByDay(EventList list) {
  auto& items = list == EventList::EventsFaults ? m_ppEventItems : m_ppOverspeedItems;
  auto& days = list == EventList::EventsFaults ? m_pEventDays : m_pOverspeedDays;
  auto byDay = [](const auto& a, const auto& b) { return a.m_nDay < b.m_nDay; };
  // An item holds five texts: the sort moves positions, and each item moves
  // once, into its place. Lists read in time order need no move at all.
  if (!std::is_sorted(items.begin(), items.end(), byDay)) {
    // Holds item positions in their future order: days 3, 1, 3 give 1, 0, 2. The comparison reads
    // the items, so none may be moved out until this sort has finished.
    std::vector<uint32_t> order(items.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&items](uint32_t a, uint32_t b) { return items[a].m_nDay < items[b].m_nDay; });
    std::vector<EventFaultItem> sorted;
    sorted.reserve(items.capacity());
    for (uint32_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
  }
  // Sorted even when the items were already in order; each count travels with its day.
  std::stable_sort(days.begin(), days.end(), byDay);
}

uint32_t CEventFaultList::DayAt(const std::vector<DayCount>& table, int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(table.size())) return 0;
  return table[static_cast<std::size_t>(i)].m_nDay;
}

// Adds to the marks already set; call ClearSelection first to have one day alone selected.
bool CEventFaultList::SelectDay(int64_t i, EventList list) {
  const auto& days = DayTable(list);
  if (i < 0 || i >= static_cast<int64_t>(days.size())) return false;
  const uint32_t day = days[static_cast<std::size_t>(i)].m_nDay;
  auto& items = list == EventList::EventsFaults ? m_ppEventItems : m_ppOverspeedItems;
  for (auto& item : items)
    if (item.m_nDay == day) item.m_bSelected = 1;
  return true;
}

void CEventFaultList::ClearSelection(EventList list) {
  auto& items = list == EventList::EventsFaults ? m_ppEventItems : m_ppOverspeedItems;
  for (auto& item : items) item.m_bSelected = 0;
}

// With both capacities at zero, adds are refused until the next Allocate.
void CEventFaultList::Free() {
  m_ppEventItems = {};
  m_ppOverspeedItems = {};
  m_pEventDays = {};
  m_pOverspeedDays = {};
  m_nEventCapacity = 0;
  m_nOverspeedCapacity = 0;
}

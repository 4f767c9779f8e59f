#pragma once
// Events and faults of one opened file, grouped by day, and, for vehicle
// units, the overspeeding events. The list knows nothing of file layouts: the
// card and vehicle-unit models allocate it for the number of records they
// validated and add item by item.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct EventFaultItem {
  uint32_t m_bSelected = 0;
  uint32_t m_nType = 0;  // EventFaultType code
  uint8_t m_nKind = 0;   // 0 event (also overspeeding), 1 fault
  uint32_t m_nDay = 0;   // begin floored to midnight
  uint32_t m_nBegin = 0;
  uint32_t m_nEnd = 0;
  // Card items: text 1 = vehicle registration. Vehicle-unit items: texts 2-5 =
  // card numbers in the driver and co-driver slots at begin and at end.
  std::string m_strText1, m_strText2, m_strText3, m_strText4, m_strText5;
  uint32_t m_nSimilarEvents = 0;
  uint32_t m_nPurpose = 0;       // record purpose; 0 for card items
  uint32_t m_nMaxSpeed = 0;      // overspeeding: km/h
  uint32_t m_nAverageSpeed = 0;  // overspeeding: km/h
};

struct DayCount {
  uint32_t m_nDay = 0;
  uint32_t m_nCount = 0;
};

enum class EventList { EventsFaults = 0, Overspeed = 1 };

enum EventFaultKind : uint8_t { kEventKind = 0, kFaultKind = 1 };

class CEventFaultList {
 public:
  using Texts = std::array<std::string, 5>;

  CEventFaultList() = default;

  // Room for events + faults items in the first list and overspeeding items
  // in the second; the lists take no more than that.
  bool Allocate(uint32_t events, uint32_t faults, uint32_t overspeeding, bool fromVU);
  // Append an item and count its day; false (nothing added) once the list
  // holds as many items as were allocated.
  bool AddEventFault(uint8_t kind, uint32_t begin, uint32_t end, uint32_t type, Texts texts, uint32_t purpose,
                     uint32_t similarEvents);
  // The same with the texts left empty for the caller to fill in place (no
  // array of texts made and moved); null, nothing added, once full.
  EventFaultItem* AddEventFaultItem(uint8_t kind, uint32_t begin, uint32_t end, uint32_t type,
                                    uint32_t purpose, uint32_t similarEvents);
  bool AddOverspeed(uint8_t kind, uint32_t begin, uint32_t end, uint32_t type, std::string text1,
                    std::string text2, uint32_t purpose, uint32_t maxSpeed, uint32_t averageSpeed,
                    uint32_t similarEvents);

  // Items and day table by day, ascending; items of one day keep their order.
  void SortByDay(EventList list);

  // The day of day-table entry i; 0 when out of range.
  uint32_t GetEventDay(int64_t i) const { return DayAt(m_pEventDays, i); }
  uint32_t GetOverspeedDay(int64_t i) const { return DayAt(m_pOverspeedDays, i); }

  // Marks every item whose day is that of day-table entry i; false (nothing
  // changed) when i is out of range.
  bool SelectDay(int64_t i, EventList list);
  void ClearSelection(EventList list);
  void Free();

  const std::vector<EventFaultItem>& Items(EventList list) const {
    return list == EventList::EventsFaults ? m_ppEventItems : m_ppOverspeedItems;
  }
  const std::vector<DayCount>& DayTable(EventList list) const {
    return list == EventList::EventsFaults ? m_pEventDays : m_pOverspeedDays;
  }
  uint32_t EventDayCount() const { return static_cast<uint32_t>(m_pEventDays.size()); }
  bool FromVU() const { return m_bFromVU; }

  // Day tables (shared with the speed-session list): the day of entry i (0
  // out of range), and counting a day in first-seen order.
  static uint32_t DayAt(const std::vector<DayCount>& table, int64_t i);
  static void CountDay(std::vector<DayCount>& table, uint32_t day);

 private:
  // Appends an item with the fields every list fills.
  static EventFaultItem& MakeItem(std::vector<EventFaultItem>& items, uint8_t kind, uint32_t begin,
                                  uint32_t end, uint32_t type, uint32_t purpose, uint32_t similarEvents);

  uint32_t m_nEventCapacity = 0;
  uint32_t m_nOverspeedCapacity = 0;
  std::vector<EventFaultItem> m_ppEventItems;
  std::vector<EventFaultItem> m_ppOverspeedItems;
  std::vector<DayCount> m_pEventDays;
  std::vector<DayCount> m_pOverspeedDays;
  bool m_bFromVU = false;
};

#include <algorithm>
#include <vector>

#include "core/bytes.h"
#include "core/codepage.h"
#include "core/event_fault.h"
#include "core/vu_file.h"

namespace {

// Where the fields sit in the event, fault and overspeeding records of each
// generation (card numbers are full card numbers: type, nation, then the
// number; the second generation adds a generation byte to each).
struct EventLayout {
  uint32_t cards[4];  // driver begin, co-driver begin, driver end, co-driver end; 0 = none
  uint32_t similar;   // 0 = none
  uint32_t needed;    // bytes a record must hold for these fields
};
constexpr EventLayout kEventG1{{12, 30, 48, 66}, 82, 83};
constexpr EventLayout kEventG2{{12, 31, 50, 69}, 86, 87};
constexpr EventLayout kFaultG1{{12, 30, 48, 66}, 0, 80};
constexpr EventLayout kFaultG2{{12, 31, 50, 69}, 0, 83};
constexpr EventLayout kOverspeedG1{{14, 0, 0, 0}, 30, 31};
constexpr EventLayout kOverspeedG2{{14, 0, 0, 0}, 31, 32};

constexpr uint32_t kCardNumberChars = 14;  // the driver identification

// IA5 text, read as Latin-1 so that a stray high byte still gives UTF-8.
// Trimmed where it stands, with the field's width known here: a card number
// fits the string's own room, so plain text costs no copy and no allocation.
std::string CardNumber(const uint8_t* record, uint32_t at) {
  if (!at) return std::string();
  const std::string_view text = TrimmedField(record + at, kCardNumberChars);
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
    return std::string(text);
  return DecodeCodePageText(1, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

std::unique_ptr<CEventFaultList> CVU_File::BuildEventFaultList() const {
  const bool g2 = m_bEventsG2;
  const EventLayout& eventLayout = g2 ? kEventG2 : kEventG1;
  const EventLayout& faultLayout = g2 ? kFaultG2 : kFaultG1;
  const EventLayout& overspeedLayout = g2 ? kOverspeedG2 : kOverspeedG1;
  // Records too short for the fields read are skipped, never read past.
  const uint32_t events = m_Events.Usable(eventLayout.needed);
  const uint32_t faults = m_Faults.Usable(faultLayout.needed);
  const uint32_t overspeeds = m_Overspeeds.Usable(overspeedLayout.needed);
  if (events + faults + overspeeds == 0) return nullptr;

  auto list = std::make_unique<CEventFaultList>();
  if (!list->Allocate(events, faults, overspeeds, true)) return nullptr;

  // The records go in already in the list's order, by day and in their
  // order within a day, so that its sort finds nothing to move: an item
  // holds five texts, and moving each costs more than making it.
  struct Pending {
    uint32_t day;
    uint8_t kind;
    const uint8_t* record;
    const EventLayout* layout;
  };
  std::vector<Pending> pending;
  auto collect = [&pending](const VuRecords& records, uint32_t count, const EventLayout& layout,
                            uint8_t kind) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = records.Record(i);
      const uint32_t begin = ReadBigEndian32(r + 2);
      if (begin != 0) pending.push_back({DayOf(begin), kind, r, &layout});
    }
  };
  auto inDayOrder = [&pending] {
    auto byDay = [](const Pending& a, const Pending& b) { return a.day < b.day; };
    if (!std::is_sorted(pending.begin(), pending.end(), byDay))
      std::stable_sort(pending.begin(), pending.end(), byDay);
  };

  pending.reserve(std::size_t{events} + faults);
  collect(m_Events, events, eventLayout, kEventKind);
  collect(m_Faults, faults, faultLayout, kFaultKind);
  inDayOrder();
  for (const Pending& p : pending) {
    const uint8_t* r = p.record;
    const uint32_t* cards = p.layout->cards;
    EventFaultItem* item = list->AddEventFaultItem(p.kind, ReadBigEndian32(r + 2), ReadBigEndian32(r + 6),
                                                   r[0], r[1], p.layout->similar ? r[p.layout->similar] : 0);
    if (!item) continue;
    item->m_strText2 = CardNumber(r, cards[0]);
    item->m_strText3 = CardNumber(r, cards[1]);
    item->m_strText4 = CardNumber(r, cards[2]);
    item->m_strText5 = CardNumber(r, cards[3]);
  }

  pending.clear();
  collect(m_Overspeeds, overspeeds, overspeedLayout, kEventKind);
  inDayOrder();
  for (const Pending& p : pending) {
    const uint8_t* r = p.record;
    list->AddOverspeed(kEventKind, ReadBigEndian32(r + 2), ReadBigEndian32(r + 6), r[0], std::string(),
                       CardNumber(r, 14), r[1], r[10], r[11], r[overspeedLayout.similar]);
  }
  list->SortByDay(EventList::EventsFaults);
  list->SortByDay(EventList::Overspeed);
  return list;
}

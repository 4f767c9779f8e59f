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
std::string CardNumber(const uint8_t* record, uint32_t at) {
  return at ? DecodeTachographField(1, record + at, kCardNumberChars) : std::string();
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

  auto add = [&](const VuRecords& records, uint32_t count, const EventLayout& layout, uint8_t kind) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = records.Record(i);
      const uint32_t begin = ReadBigEndian32(r + 2);
      if (begin == 0) continue;
      CEventFaultList::Texts texts;
      for (int k = 0; k < 4; ++k) texts[1 + k] = CardNumber(r, layout.cards[k]);
      list->AddEventFault(kind, begin, ReadBigEndian32(r + 6), r[0], std::move(texts), r[1],
                          layout.similar ? r[layout.similar] : 0);
    }
  };
  add(m_Events, events, eventLayout, kEventKind);
  add(m_Faults, faults, faultLayout, kFaultKind);
  for (uint32_t i = 0; i < overspeeds; ++i) {
    const uint8_t* r = m_Overspeeds.Record(i);
    const uint32_t begin = ReadBigEndian32(r + 2);
    if (begin == 0) continue;
    list->AddOverspeed(kEventKind, begin, ReadBigEndian32(r + 6), r[0], std::string(), CardNumber(r, 14), r[1], r[10],
                       r[11], r[overspeedLayout.similar]);
  }
  list->SortByDay(EventList::EventsFaults);
  list->SortByDay(EventList::Overspeed);
  return list;
}

#pragma once
// Reads every field of what a fuzz target built, so that a value made from
// bytes outside the input, or left uninitialised, is read and caught, and the
// compiler cannot drop the work.

#include <cstdint>
#include <string>

#include "core/daily_activity.h"
#include "core/event_fault.h"

namespace fuzztouch {

inline volatile uint64_t g_sink = 0;

inline void Text(const std::string& text) {
  uint64_t h = text.size();
  for (char c : text) h = h * 31 + static_cast<uint8_t>(c);
  g_sink = g_sink + h;
}

inline void Days(const CDailyActivityList& list) {
  uint64_t h = 0;
  for (const DailyActivityDay& day : list.Days()) {
    h += day.m_nDay + day.m_nPresenceCounter + static_cast<uint32_t>(day.m_nDistance) + day.m_nItemsCounted;
    for (const ActivityItem& item : day.m_pItems) {
      h += item.m_nMinute + item.m_nActivity + item.m_nCardStatus + item.m_nCrew + item.m_nSlot +
           item.m_nCondition;
      // The card record in force is read as the viewer reads it.
      if (item.m_pCardRecordG1) h += item.m_pCardRecordG1[0] + item.m_pCardRecordG1[128];
      if (item.m_pCardRecordG2) h += item.m_pCardRecordG2[0] + item.m_pCardRecordG2[130];
    }
  }
  list.GetDay(0);
  g_sink = g_sink + h;
}

inline void Events(const CEventFaultList& list) {
  uint64_t h = 0;
  for (EventList which : {EventList::EventsFaults, EventList::Overspeed}) {
    for (const EventFaultItem& item : list.Items(which)) {
      h += item.m_nType + item.m_nKind + item.m_nDay + item.m_nBegin + item.m_nEnd + item.m_nSimilarEvents +
           item.m_nPurpose + item.m_nMaxSpeed + item.m_nAverageSpeed;
      for (const std::string* text :
           {&item.m_strText1, &item.m_strText2, &item.m_strText3, &item.m_strText4, &item.m_strText5})
        Text(*text);
    }
    for (const DayCount& day : list.DayTable(which)) h += day.m_nDay + day.m_nCount;
  }
  g_sink = g_sink + h;
}

}  // namespace fuzztouch

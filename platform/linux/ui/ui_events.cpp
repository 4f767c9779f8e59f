/*
 * Defines one wx event type for each registered message and turns a message's name into its type,
 * so that code holding only the name can reach the handlers bound to that type.
 */
#include "platform/ui_events.h"

#include <string_view>

wxDEFINE_EVENT(EVT_KESTRUM_SHOW, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_KESTRUM_REALLY_CLOSE, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_KESTRUM_OPEN_FILE, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_ID_MAINFRAME_SHOW_PROGRESS, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_ID_MAINFRAME_SHOW_PROGRESS_VU, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_ID_UPDATE_HTML, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_ID_KESTRUM_CALENDAR, CRegisteredMessageEvent);
wxDEFINE_EVENT(EVT_TASKBAR_CREATED, CRegisteredMessageEvent);

wxEventType RegisteredMessageType(const std::string& name) {
  struct Entry {
    std::string_view name;
    const wxEventTypeTag<CRegisteredMessageEvent>* type;
  };
  // A new message needs a line here as well as its definition above; without one its name falls
  // through to wxEVT_NULL.
  const Entry entries[] = {
      {kMsgKestrumShow, &EVT_KESTRUM_SHOW},
      {kMsgKestrumReallyClose, &EVT_KESTRUM_REALLY_CLOSE},
      {kMsgKestrumOpenFile, &EVT_KESTRUM_OPEN_FILE},
      {kMsgShowProgress, &EVT_ID_MAINFRAME_SHOW_PROGRESS},
      {kMsgShowProgressVu, &EVT_ID_MAINFRAME_SHOW_PROGRESS_VU},
      {kMsgUpdateHtml, &EVT_ID_UPDATE_HTML},
      {kMsgKestrumCalendar, &EVT_ID_KESTRUM_CALENDAR},
      {kMsgTaskbarCreated, &EVT_TASKBAR_CREATED},
  };
  // The match is exact, case included.
  for (const auto& e : entries) {
    if (e.name == name) return *e.type;
  }
  return wxEVT_NULL;
}

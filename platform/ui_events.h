#pragma once
// The program's own window messages as wx event types, one per message name:
// between instances (KESTRUM_SHOW, KESTRUM_REALLY_CLOSE, KESTRUM_OPEN_FILE),
// the two progress messages of the main frame, the download status page's
// update, the calendar control's notification and the notification area's
// restart (TaskbarCreated). Windows code only: this header includes wx.
//
//   frame->Bind(EVT_ID_MAINFRAME_SHOW_PROGRESS, &CMainFrameBase::OnShowProgress, frame);
//   CRegisteredMessageEvent e(EVT_ID_MAINFRAME_SHOW_PROGRESS);
//   e.wParam = position; e.lParam = range;
//   frame->ProcessWindowEvent(e);            // sent; wxQueueEvent for posted

#include <wx/event.h>

#include <cstdint>
#include <string>

// The two word-sized parameters of a window message and, for the messages
// that carry one (KESTRUM_OPEN_FILE), a text. result is the handler's answer.
class CRegisteredMessageEvent : public wxEvent {
 public:
  explicit CRegisteredMessageEvent(wxEventType type = wxEVT_NULL, int winid = 0) : wxEvent(winid, type) {}
  wxEvent* Clone() const override { return new CRegisteredMessageEvent(*this); }

  std::intptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::string text;
  std::intptr_t result = 0;
};

// Their names, as the messages are registered by name.
inline constexpr const char* kMsgKestrumShow = "KESTRUM_SHOW";
inline constexpr const char* kMsgKestrumReallyClose = "KESTRUM_REALLY_CLOSE";
inline constexpr const char* kMsgKestrumOpenFile = "KESTRUM_OPEN_FILE";
inline constexpr const char* kMsgShowProgress = "ID_MAINFRAME_SHOW_PROGRESS";
inline constexpr const char* kMsgShowProgressVu = "ID_MAINFRAME_SHOW_PROGRESS_VU";
inline constexpr const char* kMsgUpdateHtml = "ID_UPDATE_HTML";
inline constexpr const char* kMsgKestrumCalendar = "ID_KESTRUM_CALENDAR";
inline constexpr const char* kMsgTaskbarCreated = "TaskbarCreated";

wxDECLARE_EVENT(EVT_KESTRUM_SHOW, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_KESTRUM_REALLY_CLOSE, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_KESTRUM_OPEN_FILE, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_ID_MAINFRAME_SHOW_PROGRESS, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_ID_MAINFRAME_SHOW_PROGRESS_VU, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_ID_UPDATE_HTML, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_ID_KESTRUM_CALENDAR, CRegisteredMessageEvent);
wxDECLARE_EVENT(EVT_TASKBAR_CREATED, CRegisteredMessageEvent);

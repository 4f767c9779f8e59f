#include "shell/ui/system_tray.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <string>

// The generic balloon is declared after its base.
// clang-format off
#include <wx/notifmsg.h>
#include <wx/generic/notifmsg.h>
// clang-format on

#include "core/layout_rules.h"
#include "core/text_table.h"
#include "platform/linux/ui/toolkit.h"
#include "platform/ui_events.h"
#include "resources/resource_ids.h"
#include "shell/menu_texts.h"

namespace {

// Often enough to see a tray that is restarted at once.
constexpr int kWatchMilliseconds = 500;

// A tray that goes away while our icon is embedded in it leaves the toolkit
// talking to windows that no longer exist; an X error nobody expected ends
// a GTK program at once (BadWindow on the icon's window). One error trap
// pushed for the life of the program takes every error no inner trap takes:
// the icon's window is gone, the program goes on, and the icon comes back
// with the tray. On X11 only.
void KeepTrayErrorsFromEndingTheProgram() {
  static bool done = false;
  if (done || wxGetDisplayInfo().type != wxDisplayX11) return;
  done = true;
  platform::toolkit::PushLastingErrorTrap();
}

// Whether the notification area now is one this tray icon has not seen
// before (a tray restarted since the last look, even one quick enough to be
// there at every look). The X server may give the new tray's window the
// number of the old one, so the tray's window is marked with a property of
// this process when first seen; a new tray's window has no mark. False
// without a tray or on a display that is no X11 display.
bool IsNewTray() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return false;
  return platform::toolkit::IsNewTray(info.dpy,
                                      "_KESTRUM_TRAY_SEEN_" + std::to_string(static_cast<long>(getpid())));
}

int BalloonFlags(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::Error:
      return wxICON_ERROR;
    case BalloonIcon::Warning:
      return wxICON_WARNING;
    default:
      return wxICON_INFORMATION;
  }
}

}  // namespace

wxDEFINE_EVENT(EVT_TRAY_GONE, wxCommandEvent);

CSystemTray::CSystemTray() : m_watch(this) {
  m_balloonSink = [this](const std::string& title, const std::string& text, BalloonIcon icon, int seconds) {
    return ShowDesktopBalloon(title, text, icon, seconds);
  };
  Bind(wxEVT_MENU, &CSystemTray::OnMenuCommand, this);
  // The desktop's tray reports a left click as the icon's activation, one
  // button-down a click and never a double click: a click runs the default
  // command (Show or Hide Kestrum), as tray icons do on Linux, and a double
  // click (two activations) runs it once, not twice.
  Bind(wxEVT_TASKBAR_LEFT_DOWN, &CSystemTray::OnLeftClick, this);
  Bind(wxEVT_TIMER, &CSystemTray::OnWatchTimer, this);
}

CSystemTray::~CSystemTray() {
  m_watch.Stop();
  if (m_ownBalloon) m_ownBalloon->Close();
  RemoveTrayIcon();
}

bool CSystemTray::Create(wxWindow* parent, int callbackMessage, const std::string& tip, const wxIcon& icon,
                         int iconId, const char* balloonText, const std::string& balloonTitle,
                         BalloonIcon balloonIcon, int balloonSeconds) {
  (void)callbackMessage;  // the toolkit delivers the icon's mouse events itself
  m_parent = parent;
  m_icon = icon;
  m_iconId = iconId;
  m_tip = Utf8Head(tip, 127);
  if (!wxTaskBarIcon::IsAvailable()) {
    // A desktop's panel may come after the program (both started with the
    // session): the watch puts the icon in once a tray is there.
    m_enabled = false;
    m_trayWasThere = false;
    m_watch.Start(kWatchMilliseconds);
    return false;
  }
  m_enabled = true;
  KeepTrayErrorsFromEndingTheProgram();
  if (!AddIcon()) {
    m_hidden = true;
    m_removed = true;
    return false;
  }
  m_trayWasThere = true;
  IsNewTray();  // marks the tray the icon is in now
  m_watch.Start(kWatchMilliseconds);
  if (balloonText != nullptr && *balloonText != '\0') {
    ShowBalloon(balloonText, balloonTitle.c_str(), balloonIcon, balloonSeconds);
  }
  return true;
}

bool CSystemTray::IsTrayThere() const { return wxTaskBarIcon::IsAvailable(); }

bool CSystemTray::AddIcon() { return SetIcon(wxBitmapBundle(m_icon), wxString::FromUTF8(m_tip)); }

bool CSystemTray::ShowBalloon(const std::string& text, const char* title, BalloonIcon icon, int seconds) {
  if (!m_balloonSink) return false;
  return m_balloonSink(Utf8Head(title ? title : "", 63), Utf8Head(text, 255), icon, seconds);
}

bool CSystemTray::ShowDesktopBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                                     int seconds) {
  {
    // A desktop without a notification service refuses at once; the
    // toolkit's complaint about it is no news to the user, who sees the
    // balloon below instead.
    const wxLogNull quiet;
    wxNotificationMessage message(wxString::FromUTF8(title), wxString::FromUTF8(text));
    message.SetFlags(BalloonFlags(icon));
    if (message.Show(seconds)) return true;
  }
  // Then the program shows it in a small window of its own in a corner of
  // the screen, for as long as a balloon stays; it lives as long as it is
  // shown, and the next balloon takes its place.
  if (m_ownBalloon) m_ownBalloon->Close();
  m_ownBalloon = std::make_unique<wxGenericNotificationMessage>(
      wxString::FromUTF8(title), wxString::FromUTF8(text), nullptr, BalloonFlags(icon));
  return m_ownBalloon->Show(seconds);
}

bool CSystemTray::RemoveTrayIcon() {
  if (!m_enabled) {
    m_watch.Stop();  // and no icon later either
    m_removed = true;
    return true;
  }
  if (m_removed) return true;
  m_watch.Stop();
  RemoveIcon();
  m_hidden = true;
  m_removed = true;
  return true;
}

bool CSystemTray::SetMenuDefaultItem(int item, bool byPosition) {
  if (item == m_defaultItem && byPosition == m_defaultByPosition) return true;
  m_defaultItem = item;
  m_defaultByPosition = byPosition;
  return true;
}

int CSystemTray::DefaultCommand() const {
  if (!m_defaultByPosition) return WxId(m_defaultItem);
  std::unique_ptr<wxMenu> menu(const_cast<CSystemTray*>(this)->BuildMenu());
  const auto& items = menu->GetMenuItems();
  if (m_defaultItem < 0 || static_cast<std::size_t>(m_defaultItem) >= items.size()) return wxID_NONE;
  return items[static_cast<std::size_t>(m_defaultItem)]->GetId();
}

void CSystemTray::CustomizeMenu(wxMenu* menu) { (void)menu; }

wxWindow* CSystemTray::Target() const {
  if (m_parent != nullptr) return m_parent;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

wxMenu* CSystemTray::BuildMenu() {
  auto* menu = new wxMenu;
  wxWindow* target = Target();
  auto* frame = dynamic_cast<wxTopLevelWindow*>(target);
  const bool shown = frame != nullptr && frame->IsShown() && !frame->IsIconized();
  auto label = [](int text) { return wxString::FromUTF8(g_TextTable.GetText(text)); };
  menu->Append(WxId(ID_TRAY_SHOW_HIDE), label(shown ? kTrayHideText : kTrayShowText));
  menu->Append(WxId(ID_OPTIONS), label(kTrayOptionsText));
  menu->Append(WxId(ID_APP_ABOUT), label(kTrayAboutText));
  menu->AppendSeparator();
  menu->Append(WxId(ID_TRAY_EXIT), label(kTrayQuitText));
  CustomizeMenu(menu);
  // The frame's update handlers set the items' states, as for its own menus.
  if (target != nullptr) menu->UpdateUI(target->GetEventHandler());
  return menu;
}

wxMenu* CSystemTray::CreatePopupMenu() {
  if (wxWindow* target = Target()) {
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(target); frame && frame->IsShown()) frame->Raise();
  }
  return BuildMenu();
}

void CSystemTray::OnMenuCommand(wxCommandEvent& event) {
  wxWindow* target = Target();
  if (target == nullptr) return;
  wxCommandEvent forwarded(wxEVT_MENU, event.GetId());
  forwarded.SetEventObject(target);
  target->GetEventHandler()->ProcessEvent(forwarded);
}

void CSystemTray::OnLeftClick(wxTaskBarIconEvent& event) {
  (void)event;
  // The second click of a double click comes as a click of its own: it
  // would undo the first one's show or hide.
  const auto now = std::chrono::steady_clock::now();
  const int doubleClick = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
  const auto within = std::chrono::milliseconds(doubleClick > 0 ? doubleClick : 500);
  if (m_lastClick && now - *m_lastClick < within) return;
  m_lastClick = now;
  wxWindow* target = Target();
  if (target == nullptr) return;
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(target); frame && frame->IsShown()) frame->Raise();
  const int command = DefaultCommand();
  if (command == wxID_NONE) return;
  wxQueueEvent(target->GetEventHandler(), new wxCommandEvent(wxEVT_MENU, command));
}

void CSystemTray::OnTaskbarCreated() {
  if (!m_enabled || m_hidden) return;
  // The toolkit's icon may still wait on the old tray's windows: a fresh
  // one docks in the new tray.
  RemoveIcon();
  if (!AddIcon()) m_hidden = true;
}

void CSystemTray::OnWatchTimer(wxTimerEvent& event) {
  (void)event;
  const bool there = wxTaskBarIcon::IsAvailable();
  // A tray that came since the last look is a new one even where it was
  // there at every look.
  if (IsNewTray() && m_enabled) m_trayWasThere = false;
  if (there && !m_trayWasThere && !m_enabled) {
    // The first tray since the program started.
    m_enabled = true;
    KeepTrayErrorsFromEndingTheProgram();
    if (!AddIcon()) m_hidden = true;
  } else if (there && !m_trayWasThere) {
    OnTaskbarCreated();
    CRegisteredMessageEvent created(EVT_TASKBAR_CREATED);
    if (wxWindow* target = Target()) target->GetEventHandler()->ProcessEvent(created);
  } else if (!there && m_trayWasThere && m_enabled && !m_hidden) {
    // The icon went with the tray: a window hidden there has no way back
    // but this.
    wxCommandEvent gone(EVT_TRAY_GONE);
    if (wxWindow* target = Target()) target->GetEventHandler()->ProcessEvent(gone);
  }
  m_trayWasThere = there;
}

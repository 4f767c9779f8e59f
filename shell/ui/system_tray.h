#pragma once
// The program's icon in the desktop's notification area (system tray), with
// its menu on a right click, the menu's default command on a left click and
// balloon messages. The icon exists only where the desktop has a tray
// (wxTaskBarIcon::IsAvailable); without one every operation reports false and
// the program never hides itself there. Balloons are desktop notifications
// and work with or without a tray.
//
// The menu's commands and the left click go to the application's main
// window, so the main frame's own handlers and update handlers serve them.

#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxGenericNotificationMessage;

// Sent to the icon's window when the tray that held the icon goes away (its
// panel ended or crashed): nothing can be brought back from the tray now.
wxDECLARE_EVENT(EVT_TRAY_GONE, wxCommandEvent);

// Balloon icon kinds, as the callers give them.
enum class BalloonIcon : int { None = 0, Info = 1, Warning = 2, Error = 3 };

class CSystemTray : public wxTaskBarIcon {
 public:
  CSystemTray();
  ~CSystemTray() override;

  // Puts the icon into the tray: tip cut to 127 characters, then, with a
  // balloon text, the balloon (text cut to 255, title to 63, for balloonSeconds).
  // parent may be null (menu commands then go to the main window). iconId is
  // also the menu's id. False without a tray or when the icon was refused;
  // without a tray the icon goes in once one appears (a panel that starts
  // after the program).
  bool Create(wxWindow* parent, int callbackMessage, const std::string& tip, const wxIcon& icon, int iconId,
              const char* balloonText, const std::string& balloonTitle, BalloonIcon balloonIcon,
              int balloonSeconds);

  // A balloon with the text (cut to 255 characters) and title (63) for the
  // given seconds; false when it could not be shown.
  bool ShowBalloon(const std::string& text, const char* title, BalloonIcon icon, int seconds);

  // Takes the icon out of the tray once; true when it is out.
  bool RemoveTrayIcon();

  // The menu item run by a left click, by position or by command id.
  bool SetMenuDefaultItem(int item, bool byPosition);
  // The command a left click runs, as a wx id.
  int DefaultCommand() const;

  // Called with the menu before it opens; nothing here.
  virtual void CustomizeMenu(wxMenu* menu);

  // The tray menu as a right click shows it (caller owns it).
  wxMenu* BuildMenu();

  bool IsEnabled() const { return m_enabled; }
  // Whether the desktop has a tray now (it may have gone since the icon
  // went in).
  bool IsTrayThere() const;
  bool IsHidden() const { return m_hidden; }
  bool IsRemoved() const { return m_removed; }
  const std::string& Tip() const { return m_tip; }

  // Where balloons go; by default a desktop notification, or, where the
  // desktop has no notification service, a small window of the program's
  // own in a corner of the screen. Tests record them.
  using BalloonSink =
      std::function<bool(const std::string& title, const std::string& text, BalloonIcon icon, int seconds)>;
  void SetBalloonSink(BalloonSink sink) { m_balloonSink = std::move(sink); }

  // The tray came back (the desktop's panel restarted): the icon is added
  // again unless it is hidden.
  void OnTaskbarCreated();

 protected:
  wxMenu* CreatePopupMenu() override;

 private:
  wxWindow* Target() const;
  void OnMenuCommand(wxCommandEvent& event);
  void OnLeftClick(wxTaskBarIconEvent& event);
  void OnWatchTimer(wxTimerEvent& event);
  bool AddIcon();
  bool ShowDesktopBalloon(const std::string& title, const std::string& text, BalloonIcon icon, int seconds);

  wxWindow* m_parent = nullptr;
  wxIcon m_icon;
  std::string m_tip;
  int m_iconId = 0;
  bool m_enabled = false;
  bool m_hidden = false;
  bool m_removed = false;
  int m_defaultItem = 0;
  bool m_defaultByPosition = true;
  bool m_trayWasThere = false;
  std::optional<std::chrono::steady_clock::time_point> m_lastClick;  // the last click that ran the command
  wxTimer m_watch;  // notices a tray that goes away and comes back
  BalloonSink m_balloonSink;
  std::unique_ptr<wxGenericNotificationMessage> m_ownBalloon;  // the balloon shown without a service
};

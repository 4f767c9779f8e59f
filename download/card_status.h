#pragma once
// What the card status window shows and what the user did with it, without
// a display: the card reader monitor's polling thread writes here, the window
// (download/ui/card_status_dlg.h) draws it on the user-interface thread and
// reports its buttons back. The window is only a view of this state, so the
// polling thread never touches a window and never waits for one.
//
// Every call is thread-safe. After each change the observer runs on the
// thread that made it; the window's observer only schedules a redraw on the
// user-interface thread (several changes may be drawn at once).

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class CCardStatus {
 public:
  // What the window is to show.
  struct View {
    bool created = false;        // the window exists (CCardMonitor::StartPolling made it)
    bool shown = false;          // on screen
    std::string statusText;      // control 133
    std::string buttonText;      // the dismiss button 1037 (text 465 "Cancel" or 464 "OK")
    bool progressShown = false;  // progress bar and Cancel shown, the dismiss button hidden
    long position = 0;           // progress bar 1000
    long range = 100;
  };

  CCardStatus();

  // ---- the monitor's side ----
  // The window exists from now on / no longer (the window's destructor).
  void Create();
  void Destroyed();
  bool Exists() const;
  bool IsShown() const;
  // Both return the continue flag.
  bool SetStatusText(const std::string& text);
  bool SetButtonText(const std::string& text);
  // total -1: finished (the progress bar and Cancel hidden, the dismiss
  // button shown); otherwise the bar at position of 0..total. The continue
  // flag.
  bool SetProgress(long position, long total);
  void Show(bool show);

  // 0 after the user pressed Cancel or the dismiss button: the card engine's
  // progress answer.
  void SetContinue(bool go) { m_bContinue = go; }
  bool GetContinue() const { return m_bContinue.load(); }
  // The user hid or dismissed the window at least once.
  bool IsUserHidden() const { return m_bUserHidden.load(); }

  // ---- the window's side (user-interface thread) ----
  // Hide (1002) and the close box: hidden by the user.
  void OnUserHide();
  // Cancel (2) and the dismiss button (1037): the running read stops, the
  // window shows text 273 and hides.
  void OnUserCancel();

  View GetView() const;
  // The observer of every change; an empty one removes it. Once this returns
  // the old observer runs no more.
  void SetObserver(std::function<void()> observer);

 private:
  void Changed();

  mutable std::mutex m_mutex;  // guards m_view
  View m_view;
  std::mutex m_observerMutex;  // held while the observer runs
  std::function<void()> m_observer;
  std::atomic<bool> m_bContinue{true};
  std::atomic<bool> m_bUserHidden{false};
};

#pragma once
// A progress bar inside one pane of a status bar, after an optional message in
// the same pane. While the bar is up its pane shows the message at the left
// and the bar to its right; cleared, the pane gets its earlier text back. The
// bar is placed again whenever the status bar changes size.
//
// The gauge itself is a child of the status bar and belongs to it; this
// object only refers to it, so either may go first.

#include <wx/gauge.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <string>

#include "shell/status_panes.h"

class CProgressBar {
 public:
  CProgressBar() = default;
  ~CProgressBar();  // clears the bar first
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  // Creates the bar in pane of statusBar (null: the main window's status
  // bar), sizePercent of the width the message leaves, range 0 to maximum
  // with step 1, shown. False when there is no status bar, no such pane or
  // the bar exists already.
  bool Create(const std::string& message, int sizePercent, int maximum, bool smooth, int pane,
              wxStatusBar* statusBar = nullptr);

  // Every operation below does nothing (or gives false) while there is no bar.
  bool SetRange(int lower, int upper, int step);
  void SetPos(int position);  // shows the bar
  void SetText(const std::string& message);
  // Hides the bar and gives the pane its earlier text back (pane 0: the idle
  // message); the status bar repaints at once.
  void Clear();
  void Show(bool show);

  bool HasWindow() const { return m_gauge != nullptr; }
  bool IsShown() const;
  wxGauge* Gauge() const { return m_gauge.get(); }
  int Pane() const { return m_pane; }
  const std::string& Message() const { return m_message; }
  PaneRect LastRect() const { return m_lastRect; }

  // The framework's idle message, shown in pane 0 when its bar is cleared.
  static std::string IdleMessage();

 private:
  void Place();
  void OnStatusBarSize(wxSizeEvent& event);

  wxWeakRef<wxGauge> m_gauge;
  wxWeakRef<wxStatusBar> m_statusBar;
  int m_size = 100;
  int m_pane = 0;
  int m_lower = 0;
  std::string m_message;
  std::string m_previous;
  PaneRect m_lastRect;
};

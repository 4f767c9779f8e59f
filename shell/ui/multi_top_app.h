#pragma once
// The application base of a program with several top-level frames: the main
// frame and the display windows, which are frames of their own. It keeps the
// list of frames and which of them is the main window (wx's top window: the
// default parent of dialogs, the window the tray's menu commands go to).
// Only the main frame adds itself, so it stays the main window; a display
// frame that closes first makes the main frame the main window again.

#include <wx/app.h>
#include <wx/frame.h>

#include "shell/top_windows.h"

class CMultiTopApp : public wxApp {
 public:
  void AddTopWindow(wxFrame* frame);
  void RemoveTopWindow(wxFrame* frame);
  void OnTopWindowDeactivate(wxFrame* frame);
  void SetMainWindow(wxWindow* window);

  wxWindow* MainWindow() const { return m_main; }
  const std::vector<wxFrame*>& TopWindows() const { return m_TopWindows.TopWindows(); }

 private:
  void Apply();

  TopWindowList<wxFrame> m_TopWindows;
  wxWindow* m_main = nullptr;
};

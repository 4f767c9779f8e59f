/*
 * Keeps m_main and wx's top window in step with the list's main window after a frame is added or
 * deactivated.
 */
#include "shell/ui/multi_top_app.h"

void CMultiTopApp::Apply() {
  m_main = m_TopWindows.MainWindow();
  SetTopWindow(m_main);
}

void CMultiTopApp::AddTopWindow(wxFrame* frame) {
  m_TopWindows.AddTopWindow(frame);
  Apply();
}

void CMultiTopApp::RemoveTopWindow(wxFrame* frame) { m_TopWindows.RemoveTopWindow(frame); }

void CMultiTopApp::OnTopWindowDeactivate(wxFrame* frame) {
  m_TopWindows.OnTopWindowDeactivate(frame);
  Apply();
}

void CMultiTopApp::SetMainWindow(wxWindow* window) {
  m_main = window;
  // A window that is not a wxFrame reaches the list as null.
  m_TopWindows.SetMainWindow(dynamic_cast<wxFrame*>(window));
  SetTopWindow(window);
}

#pragma once
// The program's top-level frames and which of them is the application's main
// window: the main frame and the display windows are frames of their own, and
// closing the main window is what ends the program. The wx application
// (shell/ui/multi_top_app.h) keeps one of these; the frames are not owned.

#include <algorithm>
#include <vector>

template <class Frame>
class TopWindowList {
 public:
  // The first frame added becomes the main window when there is none yet.
  void AddTopWindow(Frame* frame) {
    if (m_main == nullptr) m_main = frame;
    m_windows.push_back(frame);
  }
  // Removes every entry of the frame; the main window stays as it is.
  void RemoveTopWindow(Frame* frame) { std::erase(m_windows, frame); }
  // When the main window is deactivated, the first other listed frame takes
  // its place; with none, nothing changes. Any other frame's deactivation
  // changes nothing.
  void OnTopWindowDeactivate(Frame* frame) {
    if (frame != m_main) return;
    const auto other = std::find_if(m_windows.begin(), m_windows.end(), [&](Frame* f) { return f != frame; });
    if (other != m_windows.end()) m_main = *other;
  }
  void SetMainWindow(Frame* frame) { m_main = frame; }
  Frame* MainWindow() const { return m_main; }
  const std::vector<Frame*>& TopWindows() const { return m_windows; }

 private:
  std::vector<Frame*> m_windows;
  Frame* m_main = nullptr;
};

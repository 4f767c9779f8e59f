#pragma once
// The display windows of the application: one window (CDispFrame) per open
// stored file, or, with the classic layout ([LAYOUT] CLASSIC), one window
// reused for every file. The application object owns one CDisplayWindows
// and opens every stored file through it:
//
//   CDisplayWindows windows(*docManager, services);     // after the main frame exists
//   windows.OpenInDisplayFrame(record.m_szPath, record.m_nType);   // navigator, start page, drop
//   windows.ShowDisplayFrames(true);                    // the main window went to the tray
//   windows.CloseAll();                                 // shut-down
//
// What the windows need of the application comes in DisplayServices; each
// member may be left empty (a test, a start without a main frame), and then
// that part does nothing or the windows use an object of their own.

#include <wx/docview.h>
#include <wx/frame.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDispFrame;
class CFileStore;
class CPrinterDefaults;
class CSpeedGraph;

struct DisplayServices {
  // The store index: the filter bar's related files and the activity
  // calendar's months. Without it the filter bar stays empty.
  CFileStore* store = nullptr;
  // The application's printer defaults (every print, preview and setup).
  CPrinterDefaults* printer = nullptr;
  // The application's speed graph window (the Detailed Speed tab).
  CSpeedGraph* speedGraph = nullptr;
  // The main frame's list of display windows: a window opened with a file,
  // or is going (CMainFrameBase::AddDisplayFrame / RemoveDisplayFrame).
  std::function<void(wxFrame*)> frameOpened;
  std::function<void(wxFrame*)> frameClosed;
  // The application's main and active window: a display window becomes it
  // when it opens or comes to the front, the main frame again when a
  // display window closes.
  std::function<void(wxFrame*)> makeMainWindow;
  std::function<void()> restoreMainWindow;
  // The display menu's commands that belong to the main frame: Options
  // (32785), Check for Update (32835), About (57664). Without it they are
  // disabled.
  std::function<void(int command)> mainFrameCommand;
};

class CDisplayWindows {
 public:
  // Registers the display document template with manager (which owns it).
  CDisplayWindows(wxDocManager& manager, DisplayServices services = {});
  ~CDisplayWindows();
  CDisplayWindows(const CDisplayWindows&) = delete;
  CDisplayWindows& operator=(const CDisplayWindows&) = delete;

  // Shows a stored file: the window that shows it already comes to the
  // front; otherwise a window opens for it (classic layout: the one window,
  // the others closed). kind is the record's type (6 a vehicle unit). The
  // window, or null when the file is no tachograph file.
  CDispFrame* OpenInDisplayFrame(const std::string& path, int kind);
  // Classic layout only: hides the display windows (the main window went to
  // the notification area) or shows them again.
  void ShowDisplayFrames(bool hide);
  // Closes every display window.
  void CloseAll();

  // The open display windows, oldest first.
  const std::vector<CDispFrame*>& Frames() const { return m_frames; }
  // The window showing the file (byte comparison of the path), or null.
  CDispFrame* FindFrame(const std::string& path) const;

  wxDocTemplate& Template() { return *m_pTemplate; }
  const DisplayServices& Services() const { return m_services; }
  CPrinterDefaults& Printer();
  CSpeedGraph& SpeedGraph();

  // ---- called by the display windows ----
  void Added(CDispFrame* frame);
  void Removed(CDispFrame* frame);
  void BringToFront(CDispFrame* frame);

 private:
  wxDocTemplate* m_pTemplate = nullptr;
  DisplayServices m_services;
  std::unique_ptr<CPrinterDefaults> m_ownPrinter;
  std::unique_ptr<CSpeedGraph> m_ownSpeedGraph;
  std::vector<CDispFrame*> m_frames;
  std::vector<CDispFrame*> m_announced;  // the ones the main frame was told of
  CDispFrame* m_pClassicFrame = nullptr;
};

#pragma once
// The main frame's services on a real window: the status bar with its three
// panes and the two download progress bars of pane 1, the notification-area
// icon and its balloons, the flags, the volume-arrival handler, the list of
// open display frames, the menu texts and the user guide. The program's main
// frame (CMainFrame) derives from it and adds its commands, toolbar and
// workers.
//
// Worker threads may call every service of MainFrameServices: the frame hands
// the work to its own thread (platform/ui_thread.h). Everything else here is
// for the user-interface thread.

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/main_frame_services.h"
#include "platform/ui_events.h"
#include "shell/status_panes.h"
#include "shell/ui/progress_bar.h"
#include "shell/ui/system_tray.h"

class wxDialog;
class wxMessageDialogBase;

class CMainFrameBase : public wxFrame, public MainFrameServices, private StatusPanesView {
 public:
  // timer: the status timer; null gives the frame's own wx timer (tests pass
  // a fake clock's timer). Creates the status bar and the notification-area
  // icon, then becomes g_MainFrame.
  CMainFrameBase(wxWindow* parent, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, std::unique_ptr<StatusTimer> timer = nullptr);
  ~CMainFrameBase() override;

  // ---- MainFrameServices (any thread) ----
  void SetStatusMessage(const std::string& text, bool keepEnd) override;
  void SetTransientStatusMessage(const std::string& text) override;
  void EndTransientStatusMessage() override;
  void SetReaderStatusText(const std::string& text) override;
  void SetVuStatusText(const std::string& text) override;
  void SetAutoReadPane() override;
  void ReportCardProgress(int position, int range) override;
  void ReportVuProgress(int position, int range) override;
  void StartStatusTimer() override;
  void StopStatusTimer() override;
  void ShowTrayBalloon(const std::string& text, BalloonKind kind) override;
  MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                            const std::string& caption) override;
  MessageAnswer ShowMessageOver(wxWindow* owner, const std::string& text, MessageButtons buttons,
                                MessageIcon icon, const std::string& caption) override;
  void SetVolumeArrivalHandler(VolumeArrivalHandler handler) override;
  void OpenUserGuide(const std::string& destination) override;

  // ---- user-interface thread ----
  // Draws the window (and all within it) afresh now and once more a moment
  // later: when a dialog or message box goes, GTK leaves parts of what it
  // covered unpainted, and a redraw at once is not always enough.
  static void RedrawSoon(wxWindow* window);
  // RedrawSoon for each of the program's windows on screen.
  static void RedrawShownWindowsSoon();
  // Held by code that runs a modal window of its own through to its end
  // (a loop the toolkit does not count as modal once it has been ended):
  // a closing frame goes only when no such run is left on the stack.
  class ModalRun {
   public:
    ModalRun() { ++s_modalRuns; }
    ~ModalRun() { --s_modalRuns; }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
  };

  void UpdateReaderPane();
  // Timer 1 elapsed (the frame's timer or a test's fake clock).
  void OnStatusTimer();
  // Asks the volume-arrival handler about an arrived volume; true when it
  // claims it.
  bool OfferArrivedVolume(const std::string& mountPoint);
  bool HasVolumeArrivalHandler() const;

  void AddDisplayFrame(wxFrame* frame);
  void RemoveDisplayFrame(wxFrame* frame);
  const std::vector<wxFrame*>& DisplayFrames() const { return m_DisplayFrames; }

  // Puts the texts of the main menu into menuBar (the frame's own by default).
  void TranslateMenu(wxMenuBar* menuBar = nullptr);
  // The main menu (menu 128) with its texts.
  static wxMenuBar* CreateMainMenuBar();

  // True when the window may hide itself in the notification area: only
  // where the desktop has a tray and the icon is in it.
  bool CanHideToTray() const;

  wxStatusBar* StatusBar() const { return m_wndStatusBar; }
  CSystemTray& Tray() { return m_Tray; }
  CProgressBar& CardProgress() { return m_CardProgress; }
  CProgressBar& VuProgress() { return m_VuProgress; }
  const StatusPanes& Panes() const { return m_panes; }
  // The last text given to SetStatusMessage and its tool tip (the full text).
  const std::string& LastStatusMessage() const { return m_lastStatusMessage; }
  // Shows the last status message again, shortened to the pane as it is now.
  void ReapplyStatusMessage();
  // The status bar's font (the program's main font, once it exists).
  void ApplyStatusFont(const wxFont& font);
  // Pane 0 takes what panes 1 and 2 leave, at least 80 pixels.
  void LayoutStatusPanes();

 protected:
  // Whether a download runs now; the program's frame asks the card reader
  // monitor and the vehicle-unit download dialog.
  bool IsCardDownloadRunning() const override { return false; }
  bool IsVuDownloadRunning() const override { return false; }
  // The message box itself (tests replace it); owner may be null.
  virtual MessageAnswer RunMessageBox(wxWindow* owner, const std::string& text, const std::string& caption,
                                      MessageButtons buttons, MessageIcon icon);
  // Starts another program with an argument vector (tests record it);
  // ended gets its exit code when it ends, on another thread.
  virtual bool StartExternalProgram(const std::vector<std::string>& argv,
                                    std::function<void(int exitCode)> ended = {});
  // The program closes: every modal window still open (a message box, a
  // sheet) ends as its Cancel ends it, so nothing holds the program up.
  void EndModalWindows();
  // A modal window's loop still runs (one that was ended returns once its
  // loop has unwound).
  bool IsModalWindowOpen() const;

  void OnShowProgress(CRegisteredMessageEvent& event);
  void OnShowProgressVu(CRegisteredMessageEvent& event);

  CProgressBar m_CardProgress;
  CProgressBar m_VuProgress;
  CSystemTray m_Tray;
  wxStatusBar* m_wndStatusBar = nullptr;
  std::vector<wxFrame*> m_DisplayFrames;

 private:
  // StatusPanesView
  void CreateBar(DownloadBar bar, const std::string& message) override;
  bool HasBar(DownloadBar bar) const override;
  void SetBarRange(DownloadBar bar, int range) override;
  void SetBarText(DownloadBar bar, const std::string& message) override;
  void SetBarPos(DownloadBar bar, int position) override;
  void ShowBar(DownloadBar bar, bool show) override;
  void ClearBar(DownloadBar bar) override;
  void SetPaneText(int pane, const std::string& text) override;

  CProgressBar& Bar(DownloadBar bar) { return bar == DownloadBar::Card ? m_CardProgress : m_VuProgress; }
  const CProgressBar& Bar(DownloadBar bar) const {
    return bar == DownloadBar::Card ? m_CardProgress : m_VuProgress;
  }
  // Runs fn on the user-interface thread: at once there, else posted.
  // Nothing once the frame is gone.
  void OnUi(std::function<void()> fn);
  void ReportProgress(wxEventType type, int position, int range);
  void ShowStatusText(const std::string& text, bool keepEnd);

  std::unique_ptr<StatusTimer> m_timer;
  StatusPanes m_panes;
  std::string m_lastStatusMessage;
  bool m_lastKeepEnd = false;
  // The last message that was not transient, and whether a transient one shows.
  std::string m_lastingStatusMessage;
  bool m_lastingKeepEnd = false;
  bool m_transientShown = false;
  // A rebuild gives a transient text for every file it reads, thousands a
  // second, from any thread: the pane shows the latest of them at most every
  // kTransientEvery, and a lasting message or the end of the transient ones
  // drops a text not shown yet. The texts wait here (under m_transientMutex)
  // with the number of lasting changes asked for before them; a text is
  // shown only once those changes have been shown.
  struct PendingTransient {
    std::string text;
    uint64_t after = 0;
  };
  static constexpr std::chrono::milliseconds kTransientEvery{100};
  // Drops the transient text waiting; the number of this lasting change.
  uint64_t CoverTransient();
  // User-interface thread: shows the transient text waiting, now or, within
  // kTransientEvery of the last one, when the timer comes.
  void ShowPendingTransient();
  std::mutex m_transientMutex;
  std::optional<PendingTransient> m_pendingTransient;
  uint64_t m_lastingChanges = 0;         // under m_transientMutex
  bool m_transientQueued = false;        // a ShowPendingTransient is posted or timed (under m_transientMutex)
  uint64_t m_lastingChangesApplied = 0;  // the lasting changes shown (user-interface thread)
  std::chrono::steady_clock::time_point m_transientShownAt;
  wxTimer m_transientTimer;
  mutable std::mutex m_handlerMutex;
  VolumeArrivalHandler m_volumeHandler;
  // Expires with the frame: work posted from a worker checks it first.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::vector<wxDialog*> m_openBoxes;  // message boxes on screen, innermost last
  static inline int s_modalRuns = 0;   // ModalRun objects alive (user-interface thread)

  // Every modal dialog from the moment its ShowModal starts until it has
  // returned: a prompt or sheet on some caller's stack is this frame's child,
  // so the frame must outlive the call that runs it, whoever made it.
  class ModalDialogs : public wxModalDialogHook {
   public:
    ModalDialogs() { Register(); }
    ~ModalDialogs() override { Unregister(); }
    ModalDialogs(const ModalDialogs&) = delete;
    ModalDialogs& operator=(const ModalDialogs&) = delete;
    const std::vector<wxDialog*>& Open() const { return m_open; }

   protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

   private:
    std::vector<wxDialog*> m_open;  // a dialog once for each ShowModal under way
  };
  ModalDialogs m_modalDialogs;
};

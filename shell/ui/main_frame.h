#pragma once
// The program's main window: the navigator as its one child, the main menu,
// the text toolbar, the status bar with the download progress bars (from
// CMainFrameBase) and the notification-area icon; its commands (the table in
// shell/ui/main_frame_commands.cpp), hiding to and showing from the tray,
// closing, the messages of a second start, the four worker slots with the
// shut-down that waits for them, arrived volumes and dropped files.
//
// What belongs to the application (the store, opening files in display
// windows, the card reader monitor) the frame asks of its host, so the frame
// can be tested without the whole program.

#include <wx/timer.h>
#include <wx/toolbar.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/volumes.h"
#include "shell/nav_actions.h"
#include "shell/ui/main_frame_base.h"
#include "shell/worker_slot.h"
#include "store/mailer.h"

class CFileStore;
class CHarloxDlg;
class wxPrintData;
class CNavFrame;
class CPomrickDialog;
class CRetryDlg;
class CTransferPropertySheet;

// What the main frame asks of the application object.
class CMainFrameHost {
 public:
  virtual ~CMainFrameHost() = default;
  virtual CFileStore& Store() = 0;
  // Asks to import the file, imports it and shows the stored copy.
  virtual void OpenDocumentFile(const std::string& path) = 0;
  // Shows a stored file in its display window, one already open brought to
  // the front.
  virtual void OpenInDisplayFrame(const std::string& path, int kind) = 0;
  // Hides (true) or shows the display windows with the main window.
  virtual void ShowDisplayFrames(bool hide) = 0;
  // Stops the card reader monitor's polling (shut-down).
  virtual void StopCardMonitor() = 0;
  virtual bool IsCardReading() const = 0;
  // "Read Card": the user's read request and the card status window; the
  // command is enabled while CanReadCard says so.
  virtual void RequestCardRead() = 0;
  virtual bool CanReadCard() const = 0;
  // Some worker did not end in time at shut-down: what it may still touch
  // (the store) must not be freed.
  virtual void OnWorkersAbandoned() = 0;
  // The application's printer settings, which the navigator prints with
  // too; null: the navigator keeps its own.
  virtual wxPrintData* PrintData() { return nullptr; }
};

// A mail the mail worker sends: built by the send wizard from its fields.
struct MailJob {
  // Sends the mail; the mail sender's result code (0 sent, store/mail_result.h)
  // and the cause of a failure.
  std::function<MailOutcome()> send;
  // Makes a running send stop at its next progress report (shut-down).
  std::function<void()> cancel;
  // The program's own SMTP client (it reports success in a box); false for
  // the desktop's mail client, which only opens its window: nothing is
  // marked sent then.
  bool smtp = true;
  // The stored files the mail carries, the chosen one first: each is marked
  // sent once the mail has gone.
  std::vector<int32_t> sendList;
};

// The USB stick's part in backups and copies to the stick, installed by the
// stick's code: the prepared stick's backup or transfer folder ("" while
// none is in), and the retry window that asks for one.
struct StickAccess {
  std::function<std::string(bool backup)> findFolder;
  std::function<void(bool backup)> showRetry;
  std::function<void()> hideRetry;
  std::function<bool()> retryCancelled;
};

class CMainFrame : public CMainFrameBase {
 public:
  // timer: as for CMainFrameBase (tests pass a fake clock's timer).
  explicit CMainFrame(CMainFrameHost& host, std::unique_ptr<StatusTimer> timer = nullptr);
  ~CMainFrame() override;

  CMainFrameHost& Host() const { return m_host; }

  // ---- start-up ----
  // Commands 57600 / 57648: creates the navigator when there is none.
  void OpenNavigator();
  // Files dropped on the window's inside (the list) or its toolbar come
  // to OnDropFiles.
  void AcceptDropsEverywhere();
  CNavFrame* Navigator() const { return m_pNavFrame; }
  // The USB stick's prompt as the volume-arrival handler, and the mount
  // watch that reports arrived volumes.
  void InitStickWatch();
  // The hidden window that asks for the stick while a backup or a copy to it
  // waits for one.
  void CreateRetryDialog();
  CRetryDlg* RetryDialog() const { return m_RetryDlg; }
  CPomrickDialog* StickDialog() const { return m_StickDlg.get(); }
  // After the options sheet: the navigator's legends, lists and start page.
  void OptionsChanged();
  // The status bar in the program's main font (once the fonts exist).
  void ApplyMainFont();
  // Shows the window unless it starts in the tray; with no tray to hide in
  // it always shows.
  void ShowAtStartUp(bool inTray);

  // ---- window handling ----
  // Command 32852: hides the window (and the display windows) to the tray,
  // or shows it again.
  void OnTrayShowHide();
  // "KESTRUM_SHOW": shows the window, restored and in front.
  void OnShowMessage();
  // "KESTRUM_OPEN_FILE": opens the file (asking to import it).
  void OnOpenFileMessage(const std::string& path);
  // Closing the window: to the tray with [GENERAL] StartWithWin = 1 where a
  // tray exists, else the program ends.
  void OnCloseWindow(wxCloseEvent& event);
  // Commands 32851, 32855, 127 and "KESTRUM_REALLY_CLOSE": the program ends.
  void OnExit();
  bool IsExiting() const { return m_exiting; }
  // Closes every display window.
  void CloseAllDisplayFrames();

  // ---- worker slots (Part of the frame's shut-down) ----
  // Starts the backup worker into folder unless one runs; false when it runs.
  bool StartBackupThread(const std::string& folder, bool onStick = false);
  // Starts the copy to a folder (result 11) or the USB stick (12) unless one
  // runs.
  bool StartTransferThread(int result, bool skipSent, bool withRelated, int32_t id);
  // Starts the mail worker unless one runs: it sends, tells the user how it
  // went and marks the files sent.
  bool StartMailThread(MailJob job);
  // Starts the web pages worker (update check, messages) unless one runs.
  bool StartWebThread(std::function<void()> pages);
  // The Backup command with the backup sheet: runSheet runs it modally,
  // fills the folder and returns 11 (a folder), 12 (the USB stick) or
  // anything else for nothing; the sheet clears m_bBusy when it closes.
  using BackupSheet = std::function<int(std::string& folder)>;
  void OnBackup(const BackupSheet& runSheet);
  void SetStickAccess(StickAccess access);
  // The prepared stick's folder, waiting for one as the retry window asks;
  // "" when cancelled, closing, or without the stick feature. From the
  // user-interface thread (which goes on serving the user meanwhile) or a
  // worker.
  std::string WaitForStick(bool backup);
  // Shut-down: sets the closing flag, stops the card reader monitor,
  // cancels a vehicle-unit download (the unit is told) and waits at most
  // limit for the workers, letting the user-interface thread
  // serve them meanwhile; a worker still running then is left to end on its
  // own (and the host told). Returns the number left running.
  int StopWorkers(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Other workers shut-down waits for (the USB stick dialog's import and
  // backup): a name for the log and whether it still runs.
  void AddWorkerToWaitFor(std::string name, std::function<bool()> running);
  bool IsBackupRunning() const { return m_backup.IsRunning(); }
  bool IsTransferRunning() const { return m_transfer.IsRunning(); }
  bool IsMailRunning() const { return m_mail.IsRunning(); }

  // ---- the commands of the other windows ----
  // "Connect to VU": the download dialog, made the first time; enabled while
  // it is absent or hidden.
  void OnConnectVu();
  bool CanConnectVu() const;
  CHarloxDlg* VuDialog() const { return m_VuDlg; }
  // Shut-down: a vehicle-unit download is cancelled; its worker runs until
  // it has told the unit and kept what came.
  void CancelVuDownload();
  bool IsVuWorkerRunning() const;
  // "Read VU Files".
  void OnReadVuFiles();
  // "Backup Data": the backup sheet, then the backup worker.
  void OnBackupCommand();
  // "Send Files": the navigator collects the wizard's inputs and comes back
  // through SendFiles.
  void OnSendFilesCommand();
  // The three imports (ids 32843, 32779, 32834), each with the busy flag set
  // while it runs and the navigator refreshed after.
  void OnStoreCommand(int command);
  // The send wizard with the navigator's figures, then the copy or mail
  // worker the user chose. m_bBusy is set when this is called; the wizard
  // clears it unless a worker takes over.
  void SendFiles(const NavSendRequest& request);

  // ---- arrived volumes and dropped files ----
  // A volume mounted at mountPoint arrived: the volume-arrival handler is
  // asked first; otherwise its vehicle-unit folders are imported as the
  // [VU] settings say. Returns the number of files imported.
  unsigned OnDeviceChange(const std::string& mountPoint);
  // Files dropped on the window: one question, then each imported in turn.
  void OnDropFiles(const std::vector<std::string>& paths);
  // Redraws the window (and all within it) once the event loop runs,
  // unless it is in the tray: after store work, a dialog or a drop.
  static void PostRedraw();

  // Commands the frame runs (the table's actions), and the toolbar.
  void ToggleToolbar();
  void ToggleStatusBar();
  wxToolBar* TextToolBar() const { return m_wndToolBar; }

  // Asks the user on the user-interface thread (a box nobody waits for
  // while the program closes: the default answer then).
  MessageAnswer Ask(const std::string& text, MessageButtons buttons, MessageIcon icon);
  // While the program closes nobody is asked: a worker that wants an answer
  // gets the one that does nothing, at once.
  MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                            const std::string& caption) override;

 protected:
  bool IsCardDownloadRunning() const override { return m_host.IsCardReading(); }
  bool IsVuDownloadRunning() const override;
  MessageAnswer RunMessageBox(wxWindow* owner, const std::string& text, const std::string& caption,
                              MessageButtons buttons, MessageIcon icon) override;

 private:
  void CreateTextToolBar();
  void BindCommands();
  void BindNavigatorCommands();
  // The end of OnExit: the window goes once no modal window runs any more.
  void DestroyOnceUnwound();
  // Pumps (without the user's input) until the start page has loaded.
  void WaitForStartPage();
  // What a finished send wizard asks for: the copy worker or the mail
  // worker started. False when nothing started.
  bool StartChosenSend(const CTransferPropertySheet& sheet);
  void OnActivate(wxActivateEvent& event);
  void HideToTray();
  void ShowFromTray();
  void LayoutStatusPanes();

  CMainFrameHost& m_host;
  CNavFrame* m_pNavFrame = nullptr;
  wxTimer m_exitTimer;              // the end of OnExit, once modal windows are gone
  CHarloxDlg* m_VuDlg = nullptr;    // a child: it goes with the frame
  CRetryDlg* m_RetryDlg = nullptr;  // a child as well
  std::unique_ptr<CPomrickDialog> m_StickDlg;
  platform::volumes::MountWatcher m_mountWatch;
  // Cleared when the frame goes: an arrival the watch posted late finds it.
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
  wxToolBar* m_wndToolBar = nullptr;
  bool m_exiting = false;
  // Files handed over by second starts, waiting for their question, and
  // whether one is being asked about now.
  std::deque<std::string> m_pendingFiles;
  bool m_openingFiles = false;

  // Worker inputs, written by the command before the worker starts; the
  // worker gets its own copy.
  std::string m_strBackupFolder;
  int m_nSendResult = 0;
  std::mutex m_mailMutex;
  std::function<void()> m_cancelMail;  // the running mail's cancel
  std::mutex m_stickMutex;
  StickAccess m_stick;

  WorkerSlot m_transfer{"transfer"};
  WorkerSlot m_backup{"backup"};
  WorkerSlot m_mail{"mail"};
  WorkerSlot m_web{"web pages"};
  struct OtherWorker {
    std::string name;
    std::function<bool()> running;
  };
  std::vector<OtherWorker> m_otherWorkers;
};

// The main frame while there is one (on the user-interface thread), else null.
CMainFrame* GetMainFrame();

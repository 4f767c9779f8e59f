#pragma once
// The store's progress window: a message line, a bar, Cancel while an
// operation runs and OK once it has finished. Created hidden and modeless,
// owned by the main frame; the store's operations drive it through the
// StoreProgress it offers (Progress()).
//
// Any thread may make those calls. On the user-interface thread they apply at
// once and first let pending events through, so an import running on that
// thread keeps the window painted and its buttons live. From a worker they
// are handed to the user-interface thread (the latest text and position,
// never one call per file) and pump nothing. A window that was shown less
// than two seconds ago stays up until the two seconds are over before it
// hides, so a short operation does not flash it; nobody waits for that.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "store/file_store.h"

// The controls, named and placed; the behaviour is in CFileProgressStatus.
class CFileProgressStatusBase : public wxDialog {
 public:
  explicit CFileProgressStatusBase(wxWindow* parent);

 protected:
  wxStaticText* m_message = nullptr;  // 1095
  wxGauge* m_bar = nullptr;           // 1000
  wxButton* m_cancel = nullptr;       // 2
  wxButton* m_dismiss = nullptr;      // 1037
};

class CFileProgressStatus : public CFileProgressStatusBase {
 public:
  // The shortest time a shown window stays up.
  static constexpr std::chrono::milliseconds kMinimumShown{2000};

  explicit CFileProgressStatus(wxWindow* parent);
  ~CFileProgressStatus() override;

  // What the store's operations call.
  StoreProgress& Progress() { return m_progress; }

  // Makes the window the store's progress window until it is destroyed.
  void AttachTo(CFileStore& store);

  // The state the operations and the user left, for tests and the frame.
  bool ShouldContinue() const { return m_continue.load(); }
  bool ClosedByUser() const { return m_closedByUser.load(); }
  wxString MessageText() const { return m_messageText; }
  int BarPosition() const { return m_bar->GetValue(); }
  int BarRange() const { return m_bar->GetRange(); }
  bool IsFinishedState() const { return m_dismiss->IsShown(); }
  wxStaticText* MessageLine() const { return m_message; }
  wxButton* CancelButton() const { return m_cancel; }
  wxButton* DismissButton() const { return m_dismiss; }

  // True while an operation on the user-interface thread lets events
  // through: that operation is further up the stack, and the main frame
  // (this window's parent) must not be destroyed until it has unwound.
  static bool IsOperationPumping();

 private:
  class Adapter final : public StoreProgress {
   public:
    explicit Adapter(CFileProgressStatus& window) : m_window(window) {}
    void SetText(const std::string& text) override { m_window.RequestText(text); }
    bool SetProgress(int position, int range) override { return m_window.RequestProgress(position, range); }
    bool ShouldContinue() const override { return m_window.m_continue.load(); }
    void SetContinue(bool go) override { m_window.m_continue = go; }
    void Show(bool show) override { m_window.RequestShow(show); }
    void ClearClosedByUser() override { m_window.m_closedByUser = false; }
    bool IsShown() const override { return m_window.m_wanted.load(); }

   private:
    CFileProgressStatus& m_window;
  };

  void RequestText(const std::string& text);
  // The message line: a text wider than the line is wrapped at its blanks
  // and the window grows to its lines, so a summary is read whole.
  void SetMessage(const std::string& text);
  bool RequestProgress(int position, int range);
  void RequestShow(bool show);
  void QueuePending();

  // On the user-interface thread.
  void ApplyPending();
  void ApplyProgress(int position, int range);
  void ApplyShow(bool show);
  void HideNow();
  void LetEventsThrough();

  void OnCancel(wxCommandEvent& event);
  void OnDismiss(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnHideTimer(wxTimerEvent& event);

  Adapter m_progress{*this};
  // The message as given, before it was wrapped (Ctrl+C copies it).
  wxString m_messageText;
  CFileStore* m_store = nullptr;

  std::atomic<bool> m_continue{true};
  std::atomic<bool> m_closedByUser{false};
  std::atomic<bool> m_wanted{false};

  // What workers asked for, applied by one queued call.
  std::mutex m_pendingMutex;
  bool m_pendingQueued = false;
  bool m_pendingHasText = false;
  std::string m_pendingText;
  bool m_pendingHasProgress = false;
  int m_pendingPosition = 0;
  int m_pendingRange = 0;

  // Queued calls check it: they may run after the window is gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::chrono::steady_clock::time_point m_shownAt{};
  wxTimer m_hideTimer;

  // How deep LetEventsThrough calls are nested (user-interface thread only).
  static int s_pumpDepth;
};

// Creates the store's progress window (hidden) with the main frame as its
// parent and makes it the store's; the frame calls this once at start-up,
// before any import or backup may run.
CFileProgressStatus* CreateStoreProgressWindow(wxWindow* mainFrame, CFileStore& store);

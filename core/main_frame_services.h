#pragma once
// The services the main frame offers to the store, the download code, the
// viewer and the shell's other windows, without any display type in sight.
// The main window implements this interface; tests use the recording fake in
// tests/support/fake_main_frame.h.
//
// Reach the frame through the free functions of namespace mainframe below:
// each reads g_MainFrame once and does nothing (or gives the default answer)
// while there is no frame, so callers never test the pointer themselves.

#include <atomic>
#include <functional>
#include <string>

// A window of the caller's, only handed on by these services (they never
// look inside it): the window a message box belongs to.
class wxWindow;

// Buttons of a message box or question.
// RetrySkipCancel: a copy that failed, where Skip goes on with the next file.
// YesNoDefaultNo, YesNoCancelDefaultNo: a question whose Yes replaces or
// loses something (a stored file of the same name): No is the button Enter
// answers. Otherwise the first button is.
enum class MessageButtons {
  Ok,
  OkCancel,
  YesNo,
  YesNoCancel,
  RetryCancel,
  RetrySkipCancel,
  YesNoDefaultNo,
  YesNoCancelDefaultNo
};

// The icon of a message box.
enum class MessageIcon { None, Information, Warning, Error, Question };

// The button the user pressed.
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Skip };

// The answer a box gets when nobody can be asked: the button that does
// nothing (No, Cancel) or Ok where Ok is the only button.
MessageAnswer DefaultAnswer(MessageButtons buttons);

// Kind of a notification-area balloon: 1 shows the error icon, every other
// value the information icon.
enum class BalloonKind : int { Information = 0, Error = 1 };

// Asked first for each volume that arrives; returns true when it claims the
// volume, so the frame does not search it for vehicle-unit folders.
using VolumeArrivalHandler = std::function<bool(const std::string& mountPoint)>;

class MainFrameServices {
 public:
  virtual ~MainFrameServices() = default;

  // Status pane 0: the text, shortened to fit with "..." at its end (or at
  // its front with keepEnd, so a long path keeps its file name); the tool tip
  // carries the whole text. Any thread.
  virtual void SetStatusMessage(const std::string& text, bool keepEnd) = 0;
  // Pane 0 shows text only while a background task (an index rebuild) runs:
  // once it ends, the last lasting message comes back, so a rebuild never
  // wipes the result of an import or a download. Any thread.
  virtual void SetTransientStatusMessage(const std::string& text) = 0;
  virtual void EndTransientStatusMessage() = 0;
  // Texts of status pane 1 for the card reader and the vehicle-unit download;
  // shown unless a download's progress bar is in the pane. Any thread.
  virtual void SetReaderStatusText(const std::string& text) = 0;
  virtual void SetVuStatusText(const std::string& text) = 0;
  // Status pane 2: the automatic card reading state from [CARD] AUTOREAD.
  virtual void SetAutoReadPane() = 0;

  // Progress of a card read or a vehicle-unit download; range -1 means
  // finished and hides the bar. Any thread.
  virtual void ReportCardProgress(int position, int range) = 0;
  virtual void ReportVuProgress(int position, int range) = 0;
  // The timer that alternates the two bars while both downloads run; the
  // vehicle-unit download starts it when it begins and stops it at its end.
  virtual void StartStatusTimer() = 0;
  virtual void StopStatusTimer() = 0;

  // A balloon on the notification-area icon, only while the window is there.
  virtual void ShowTrayBalloon(const std::string& text, BalloonKind kind) = 0;

  // A message box or question with caption g_MessageCaption (or caption when
  // it is not empty). owned: the main window owns the box; otherwise it has
  // no owner. Any thread: a worker waits until the user answers, so it must
  // hold no lock the user-interface thread may need meanwhile.
  virtual MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                    bool owned, const std::string& caption) = 0;
  // The same over owner, the window whose work the box speaks of (a
  // display window, a dialog): it stays in front of that window, and that
  // window, not the main one, is active again after the answer. Null: no
  // owner. User-interface thread only.
  virtual MessageAnswer ShowMessageOver(wxWindow* owner, const std::string& text, MessageButtons buttons,
                                        MessageIcon icon, const std::string& caption) = 0;

  // Installs the volume-arrival handler; an empty handler removes it.
  virtual void SetVolumeArrivalHandler(VolumeArrivalHandler handler) = 0;

  // Opens the user guide of the current language at a named destination
  // ("Navigate", "Reports", "Options").
  virtual void OpenUserGuide(const std::string& destination) = 0;

  // Common busy flag: an import, backup, copy or send runs; the Backup, Send
  // Files and Import commands are disabled and the store asks no refresh.
  std::atomic<bool> m_bBusy{false};
  // Set while the navigator updates several stored files in a row: the store
  // posts no refresh signal and the folder watch runs no rebuild.
  std::atomic<bool> m_bIndexBusy{false};
  // The main window is hidden in the notification area (so at start-up).
  std::atomic<bool> m_bInTray{true};
  // Set once at shut-down and never cleared; long loops stop when they see it.
  std::atomic<bool> m_bClosing{false};
  // Which activity status pane 1 shows: 1 card reader, 0 vehicle-unit download.
  std::atomic<int> m_nStatusPhase{1};
  // For the card reader's polling thread only, clear when the frame is made:
  // some watched reader was reported empty since then (a card already in the
  // reader at start-up is not read on its own until then), and a card has
  // been read since then.
  std::atomic<bool> m_bCardReaderEmptySeen{false};
  std::atomic<bool> m_bCardReadDone{false};
};

// The one main frame from its creation until its destructor, else null.
extern std::atomic<MainFrameServices*> g_MainFrame;

namespace mainframe {

void SetStatusMessage(const std::string& text, bool keepEnd = false);
void SetTransientStatusMessage(const std::string& text);
void EndTransientStatusMessage();
void SetReaderStatusText(const std::string& text);
void SetVuStatusText(const std::string& text);
void SetAutoReadPane();
void ReportCardProgress(int position, int range);
void ReportVuProgress(int position, int range);
void StartStatusTimer();
void StopStatusTimer();
void ShowTrayBalloon(const std::string& text, BalloonKind kind = BalloonKind::Information);
// Without a frame: DefaultAnswer(buttons).
MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                          bool owned = true, const std::string& caption = {});
// Shorthands for a message with only an OK button.
void ShowError(const std::string& text, bool owned = true);
void ShowWarning(const std::string& text, bool owned = true);
void ShowInformation(const std::string& text, bool owned = true);
void SetVolumeArrivalHandler(VolumeArrivalHandler handler);
void OpenUserGuide(const std::string& destination);

// The flags; false without a frame (m_bClosing too: nothing is closing).
bool IsBusy();
bool IsIndexBusy();
bool IsInTray();
bool IsClosing();
bool IsCardReaderEmptySeen();
bool IsCardReadDone();
// Sets the flag when there is a frame; false when there is none.
bool SetBusy(bool busy);
bool SetIndexBusy(bool busy);
bool SetCardReaderEmptySeen(bool seen);
bool SetCardReadDone(bool done);

}  // namespace mainframe

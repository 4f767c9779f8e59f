#pragma once
// The card reader monitor: for the program's whole life a polling thread
// watches the PC/SC readers ([READER] CURRENT, or every reader), reads a
// driver card when one is inserted ([CARD] AUTOREAD) or when the user asks
// ("Read Card"), writes the download time back when [CARD]
// UpdateLastDownload says so, and stores the file (download/store_download.h).
// It shows what it does in the card status window (the state in
// download/card_status.h, the window in download/ui/card_status_dlg.h) and
// in the main frame's reader pane, card progress bar and balloons
// (core/main_frame_services.h).
//
// The application object owns the one monitor; the shell uses it so:
//
//   CCardMonitor m_CardMonitor;                       // a member of the application
//   new CCardStatusDlg(mainFrame, m_CardMonitor);     // the window, once the main frame exists
//   m_CardMonitor.StartPolling(true);                 // start-up: the first reader failure in a box
//   ...
//   "Read Card" (ID_READ_CARD):   m_CardMonitor.RequestRead();
//   its update handler:           event.Enable(m_CardMonitor.CanReadCard());
//   Options disabled while:       m_CardMonitor.IsReading();
//   card options page:            FillReaderCombo / ApplyReaderChoice (download/ui/reader_combo.h),
//                                 or GetReaderChoices / ApplyReaderChoice below
//   shut-down (main frame, exit): if (!m_CardMonitor.StopPolling()) ... it is left to end by itself
//
// Threads. Start, stop, the read request and the reader choice belong to the
// user-interface thread. The polling thread touches no window: the status
// window is a state it writes, the main frame is reached through its
// services, and a message box is posted to the user-interface thread, never
// waited for. It holds no lock while it waits for the user. Stopping sets a
// stop flag and cancels the thread's waiting PC/SC call (SCardCancel); a
// running download ends at its next block; waiting for the user to dismiss
// the window ends at once. StopPolling joins the thread within its limit
// (10 s). A thread still running then, held up inside a PC/SC call, is never
// killed: StopPolling stops waiting, says so on stderr and returns false; the
// thread ends by itself later, and everything it touches stays alive until
// then (shared ownership), also when the monitor itself has gone.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/card_status.h"

// One entry of the card options page's reader list.
struct ReaderChoice {
  std::string text;  // shown in the list
  int itemData = 0;  // 1 "Use all attached readers", 2.. the readers, then an absent CURRENT
};

struct ReaderChoiceList {
  std::vector<ReaderChoice> entries;
  int selected = 0;  // the entry to select
};

// A download of fewer bytes holds no card data: "Card has no data".
inline constexpr std::size_t kCardMinimumDownload = 1000;

class CCardMonitor {
 public:
  // How long StopPolling waits for the polling thread.
  static constexpr std::chrono::milliseconds kStopLimit{10000};

  // Sets g_CardMonitor. No polling thread, every flag clear.
  CCardMonitor();
  // Stops polling (StopPolling) and clears g_CardMonitor.
  ~CCardMonitor();
  CCardMonitor(const CCardMonitor&) = delete;
  CCardMonitor& operator=(const CCardMonitor&) = delete;

  // The status window exists (hidden) from the first call on; the read
  // request is cleared; the polling thread starts unless one runs. With
  // reportReaderErrors the first failure to find the smart-card service or
  // a reader is also shown in a message box (the application's start-up).
  // False when the thread could not be started or one still runs.
  bool StartPolling(bool reportReaderErrors = false);
  // Ends the polling thread (see above) and waits for it at most limit.
  // True when no polling thread runs any more.
  bool StopPolling(std::chrono::milliseconds limit = kStopLimit);
  bool IsPolling() const;

  // "Read Card": the next card in the watched readers (or the one there
  // now, read before or not) is read, and the status window is shown.
  void RequestRead();
  // Shows or hides the status window.
  void ShowStatusWindow(bool show);
  // "Read Card" is enabled only while the status window exists and is hidden.
  bool CanReadCard() const;
  // A card download runs now.
  bool IsReading() const;

  // The card engine's status line and progress (CardDownloadProgress): the
  // status window's text; its bar and then the main frame's card bar. A
  // total of -1 means finished. The answer is false when the user cancelled,
  // the monitor is stopping or there is no status window.
  void SetStatusText(const std::string& text);
  bool OnProgress(long position, long total);

  // The card options page's reader list: "Use all attached readers", then
  // the attached readers (at most 8), then [READER] CURRENT with
  // " (not present)" when it names a reader that is not attached. Lists the
  // readers through a PC/SC context of its own.
  ReaderChoiceList GetReaderChoices();
  // Stores the chosen entry as [READER] CURRENT (empty for all readers, a
  // name without its "(not present)") and restarts polling so it takes
  // effect. True.
  bool ApplyReaderChoice(const ReaderChoice& choice);

  // The status window's state, for the window; the shared form keeps it
  // alive as long as the holder needs it.
  CCardStatus& Status();
  std::shared_ptr<CCardStatus> StatusPtr();

  // The Part's flags, for the shell and the tests.
  bool IsUserReadRequested() const;
  int ReaderComboCount() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};

// What a read does with a download the card engine finished (result 0):
// fewer than kCardMinimumDownload bytes are "Card has no data" (reader pane,
// window, information balloon) and nothing is kept; otherwise the bytes go
// to StoreDownloadedFile: "Card data saved to file" (pane, window, balloon),
// the progress bars finished and the dismiss button "OK", or "Failed to
// create card file". True when the store holds the download.
bool KeepCardDownload(CCardStatus& window, const std::vector<uint8_t>& bytes,
                      std::string* storedPath = nullptr);

// The one monitor while it exists, else null.
extern std::atomic<CCardMonitor*> g_CardMonitor;

// The number of polling threads that have not ended yet, also ones a
// StopPolling stopped waiting for.
int CardPollThreadsRunning();

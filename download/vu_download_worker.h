#pragma once
// The direct vehicle-unit download without a display: the worker thread that
// drives the link (download/vu_download_link.h) through its states, appends
// every answer to the temporary download file, stores a complete download
// through StoreDownloadedFile and copies an incomplete one to the error file,
// and keeps "lastVUDownload.log" in the data folder. The "Connect to VU"
// dialog (download/ui/harlox_dlg.h) is only a view of its state: the worker
// writes the status rows, the progress and the button texts here, the dialog
// draws them on the user-interface thread and hands the user's buttons back.
// The worker never waits for the dialog.
//
//   auto worker = CVuDownloadWorker::Create();
//   worker->SetObserver([] { ... schedule a redraw on the UI thread ... });
//   worker->StartVuDownload(VuDownload::Choice::All);   // "Download VU"
//   worker->StartCardDownload();                        // "Download Card"
//   worker->Cancel();                                   // "Cancel"
//   worker->Stop(std::chrono::seconds(5));              // the window goes
//
// A download as the states run it:
//   7 connect (8 for a card through the unit), 2 overview, 14 technical
//   data, 3 one day of activities at a time, 4 events and faults then
//   detailed speed, 6 the card data, 12 the error dump, 13 one retry at the
//   next lower speed, 10 the end.
// The file holds 76 01 overview, 76 05 technical data, 76 02 for each day
// with data (oldest first), 76 03 events and faults, 76 04 detailed speed.
//
// Settings: [VUDOWNLOAD] Port, Type, BaudRate, LatestDownloadDays,
// DownloadSpeedData; [DATA] TempVUFile, TempVUFolder. Progress and status go
// to the main frame through its services (core/main_frame_services.h).
//
// Every public call is thread-safe. The observer runs on the thread that made
// the change (mostly the worker's); it must only schedule work elsewhere.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/vu_download_link.h"

namespace VuDownload {

// The worker's state word.
enum State : int {
  kConnecting = 1,  // an idle cycle only reads the port
  kOverview = 2,    // waiting for the overview (TRTP 1)
  kActivities = 3,  // waiting for one day's activities (TRTP 2)
  kTransfer = 4,    // waiting for events and faults (TRTP 3) or detailed speed (TRTP 4)
  kCardData = 6,    // waiting for the card data (TRTP 6)
  kStartVu = 7,     // start a vehicle-unit download
  kStartCard = 8,   // start a card download through the vehicle unit
  kEnd = 10,        // finished, cancelled or failed: the worker ends
  kErrorDump = 12,  // write the error dump to the log
  kAfterDump = 13,  // retry once or give up
  kTechnical = 14,  // waiting for the technical data (TRTP 5)
};

// What "Download VU" downloads: radio 116, 117 or the hidden 112.
enum class Choice { Latest, All, OverviewOnly };

// How a download ended.
enum class Outcome {
  None,         // no download has ended yet
  Complete,     // stored
  StoreFailed,  // complete, but the store refused it: kept in the error file
  Failed,       // failed or timed out
  Cancelled,    // the user cancelled
  NoCard,       // a card download found no card in the unit
};

// The days a download asks for: each day's 00:00 UTC from first to last.
struct DayRange {
  uint32_t first = 0;
  uint32_t last = 0;
  int Days() const { return static_cast<int>((last - first) / 86400) + 1; }
};
// From the downloadable period: the days that hold its first and last time
// (last before first counts as first); with latest, no day before the one
// latestDays before the last time.
DayRange ComputeDayRange(int64_t first, int64_t last, bool latest, int latestDays);

// The time (seconds since 1970) in UTC with a strftime format, at most 128
// characters; empty when it cannot be converted.
std::string FormatTime(int64_t time, const char* format);

// Names of the files: "lastVUDownload.log" in the data folder, and the
// temporary file and the two error files in [DATA] TempVUFolder.
std::string DownloadLogPath();
std::string TempFilePath();
std::string ErrorFilePath(bool card);

}  // namespace VuDownload

class CVuDownloadWorker : public std::enable_shared_from_this<CVuDownloadWorker> {
 public:
  static constexpr int kRows = 6;

  // One status row of the page: NAME(r+1) over VALUE(r+1).
  struct Row {
    std::string name;
    std::string value;
  };

  // What the dialog shows.
  struct View {
    std::array<Row, kRows> rows;
    // Counts each change of a row, so a view rewrites only rows that changed.
    std::array<uint32_t, kRows> rowVersions{};
    // A download runs: the choice and the download buttons are disabled, the
    // progress bar and its label shown.
    bool downloading = false;
    int position = 0;         // progress bar 1000
    int barRange = 100;       // its range
    std::string cancelText;   // button 114: text 1283 "Cancel" or 1282 "OK"
    std::string diagnostics;  // the diagnostic lines (edit 1060)
    uint32_t diagnosticsVersion = 0;
  };

  // Timing of the worker; tests shorten the card-wait tick.
  struct Timing {
    int cycleMs = 50;       // the pause between two cycles (ended early by data)
    int cardTickMs = 1000;  // one step of the bar while the unit reads a card
  };

  static std::shared_ptr<CVuDownloadWorker> Create();
  static std::shared_ptr<CVuDownloadWorker> Create(Timing timing);
  ~CVuDownloadWorker();
  CVuDownloadWorker(const CVuDownloadWorker&) = delete;
  CVuDownloadWorker& operator=(const CVuDownloadWorker&) = delete;

  // ---- the dialog's side ----
  // "Download VU": state 7, the port from the settings, [VUDOWNLOAD] Type
  // written for the choice, then the worker started. Nothing happens while a
  // download runs (its buttons are disabled then).
  void StartVuDownload(VuDownload::Choice choice);
  // "Download Card": state 8, then as above.
  void StartCardDownload();
  // "Cancel": state 10; a running worker ends after its current cycle, and
  // no state the worker would set afterwards replaces it.
  void Cancel();
  // Loads the FTDI D2XX library through the link: true while it is loaded.
  // While a download runs it only says whether it is.
  bool LoadInterfaceLibrary();
  // Check box 115: the link's own lines also go to the diagnostic lines.
  void SetDiagnostics(bool on) { m_bDiagnostics = on; }
  // A row set by the view itself (the page's first text).
  void SetRow(int row, const std::string& name, const std::string& value);

  View GetView() const;
  // The observer of every change; an empty one removes it. Once this returns
  // the old observer runs no more.
  void SetObserver(std::function<void()> observer);

  // The worker is inside its download loop (the main frame reads it).
  bool IsDownloadRunning() const { return m_bDownloadRunning.load(); }
  // A worker thread exists.
  bool IsWorkerStarted() const { return m_bWorkerStarted.load(); }
  VuDownload::Outcome GetOutcome() const;
  // Where the last complete download was stored; empty when none was.
  std::string GetStoredPath() const;

  // Cancels a running download and waits up to wait for the worker's end:
  // false when it still runs (it then ends on its own; nothing it uses goes
  // away before).
  bool Stop(std::chrono::milliseconds wait);

 private:
  explicit CVuDownloadWorker(Timing timing);

  void StartDownload();
  void Run();
  void Cycle();
  void HandleState(int state);
  void ProgressStep();
  void StartSequence();
  void EndSequence();

  void StartConnection(bool card);
  void OnOverview(int r);
  void OnTechnical(int r);
  void OnActivities(int r);
  void OnTransfer(int r);
  void OnCardData(int r);
  void WriteErrorDump();
  // The status line of COM port n that did not open: its number, its
  // device and the system's reason.
  std::string PortNotOpenedText(int port) const;
  void AfterDump();

  // Sets the state unless the download was ended (Cancel): false then.
  bool Advance(int next);
  // The common answers of a waiting state: true when r was handled (time-out
  // or failure), else the caller goes on.
  bool HandleFailure(int r);
  // Asks the link for a transfer; a failure is logged with its code.
  bool RequestTransfer(uint8_t trtp, uint32_t day);
  void ReportFailureCode(int r);
  // A status line that tells why the download failed; the first one of a
  // download is kept for the status row of its end.
  void NoteFailure(const std::string& text);
  void FailAndClose();
  void CloseLink();
  // Lets an answer the unit is sending end before the session is closed.
  void WaitForQuietLine();
  void ReportDownloadFailed();
  bool SetupDayRange(int64_t first, int64_t last);
  int RequestNextDay();
  bool RequestNextTransfer();
  void CompleteVuDownload();
  void StartCardTimer(int total);
  void TickCardTimer();
  void StopCardTimer() { m_bTimerRunning = false; }

  // ---- files ----
  // Creates the temporary file anew with the bytes / appends one block
  // (76, TRTP, the link's data); false (reported) when it cannot be written.
  bool WriteTempFile(const uint8_t* bytes, std::size_t size, bool withHeader, uint8_t trtp);
  bool AppendBlock(uint8_t trtp);

  // ---- status ----
  void AddStatusLine(const std::string& text);
  void SetRowText(int row, const std::string& name, const std::string& value);
  void ClearRow(int row) { SetRowText(row, {}, {}); }
  void SetProgress(int position, int range);
  void SetBar(int range);
  void SetDownloading(bool downloading);
  void SetCancelText(int text);
  void AppendDiagnostic(const std::string& text);
  void Changed();

  static void LinkLine(void* user, const std::string& text);

  const Timing m_timing;
  CVUDownloadLink m_Link;

  std::atomic<int> m_nState{VuDownload::kEnd};
  std::atomic<bool> m_bDownloadRunning{false};
  std::atomic<bool> m_bWorkerStarted{false};
  std::atomic<bool> m_bDiagnostics{false};
  std::atomic<int> m_nPort{-1};
  std::atomic<VuDownload::Choice> m_Choice{VuDownload::Choice::All};
  std::atomic<bool> m_bCardDownload{false};
  std::atomic<bool> m_bCancelRequested{false};

  // ---- the worker's own (only its thread touches them while it runs) ----
  bool m_bRetried = false;
  bool m_bComplete = false;
  bool m_bSessionOpen = false;   // Connect succeeded and no Close since
  bool m_bFailureShown = false;  // the failure balloon went up in this download
  bool m_bNoCard = false;
  bool m_bRegistrationShown = false;  // row 0 holds the overview's registration
  std::string m_strFirstCause;        // the first failure of this download
  bool m_bSpeedWanted = true;
  bool m_bFirstAttempt = true;
  int m_nIdleCycles = 0;
  int64_t m_CurrentDay = 0;
  int64_t m_LastDay = 0;
  int64_t m_PeriodFirst = 0;
  int64_t m_PeriodLast = 0;
  uint8_t m_nTransfer = 0;
  std::string m_strTempFile;
  std::string m_strErrorFile;
  std::string m_strTimeLine;  // "Current VU time ..., Previous download time ..."
  int m_nProgressBase = 0;
  int m_nProgressNext = 0;
  int m_nProgressRange = -1;
  int64_t m_StartTime = 0;
  int m_nLastPosition = 0;
  int m_nTimerTotal = 0;
  int m_nTimerTicks = 0;
  bool m_bTimerRunning = false;
  std::chrono::steady_clock::time_point m_NextTick{};
  std::vector<uint8_t> m_Overview;

  // ---- shared with the view ----
  mutable std::mutex m_mutex;  // guards the members below
  View m_view;
  VuDownload::Outcome m_outcome = VuDownload::Outcome::None;
  std::string m_strStoredPath;

  // Held while the observer runs; the observer may call back into the worker.
  std::recursive_mutex m_observerMutex;
  std::function<void()> m_observer;

  std::mutex m_threadMutex;  // guards m_thread and the start of a worker
  std::thread m_thread;
  std::mutex m_endMutex;
  std::condition_variable m_ended;
};

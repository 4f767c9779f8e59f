#pragma once
// What the main frame's status bar shows, without a display: the place of a
// progress bar in its pane, the texts of panes 1 and 2, and the two download
// progress bars that share pane 1 with the timer that alternates them while
// both downloads run. The frame (shell/ui/main_frame_base.h) implements the
// view and the timer; tests drive this with fakes and a fake clock.

#include <atomic>
#include <string>

// ---- progress bar placement -------------------------------------------------

struct PaneRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PaneRect&) const = default;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Where a progress bar goes in its pane: after the message (its width plus
// four blanks, when there is a message), taking sizePercent of the width that
// is left, one tenth of the pane's height in from its top and its bottom.
PaneRect PlaceProgressBar(const PaneRect& pane, int messageWidth, int blankWidth, bool hasMessage,
                          int sizePercent);

// ---- pane texts ------------------------------------------------------------------

// Pane 2: text 340 "Auto Card Read: " and text 341 "ON" or 342 "OFF" by
// [CARD] AUTOREAD (default 1).
std::string AutoReadPaneText();

// ---- the two progress bars -----------------------------------------------------

enum class DownloadBar { Card, Vu };

// The parts of the frame the logic drives.
class StatusPanesView {
 public:
  virtual ~StatusPanesView() = default;
  // Creates the bar in pane 1 with the message, 95 % of the pane wide, range
  // 0 to 100, and shows it.
  virtual void CreateBar(DownloadBar bar, const std::string& message) = 0;
  virtual bool HasBar(DownloadBar bar) const = 0;
  virtual void SetBarRange(DownloadBar bar, int range) = 0;
  virtual void SetBarText(DownloadBar bar, const std::string& message) = 0;
  // Sets the position, which shows the bar.
  virtual void SetBarPos(DownloadBar bar, int position) = 0;
  virtual void ShowBar(DownloadBar bar, bool show) = 0;
  // Hides the bar and gives its pane its earlier text back.
  virtual void ClearBar(DownloadBar bar) = 0;
  virtual void SetPaneText(int pane, const std::string& text) = 0;
  // Whether a card download / a vehicle-unit download runs now.
  virtual bool IsCardDownloadRunning() const = 0;
  virtual bool IsVuDownloadRunning() const = 0;
};

// A one-shot or repeating timer of the frame; Fire reaches OnStatusTimer.
class StatusTimer {
 public:
  virtual ~StatusTimer() = default;
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
};

class StatusPanes {
 public:
  static constexpr int kPhaseMilliseconds = 3000;

  // phase: the frame's m_nStatusPhase (1 card reader, 0 vehicle-unit
  // download), shared with the code that reads it.
  StatusPanes(StatusPanesView& view, StatusTimer& timer, std::atomic<int>& phase);

  // A progress report: position and range, range -1 for finished.
  void OnShowProgress(DownloadBar bar, int position, int range);
  // Timer 1 elapsed.
  void OnStatusTimer();

  void StartStatusTimer();
  void StopStatusTimer();

  void SetReaderStatusText(const std::string& text);
  void SetVuStatusText(const std::string& text);
  // Pane 1 gets the reader or the vehicle-unit text by the phase, unless a
  // download's bar is in it.
  void UpdateReaderPane();

  int Range(DownloadBar bar) const { return Slot(bar).range; }
  int Position(DownloadBar bar) const { return Slot(bar).position; }

 private:
  struct BarState {
    int range = 0;  // 0 until the bar exists
    int position = 0;
  };
  BarState& Slot(DownloadBar bar) { return bar == DownloadBar::Card ? m_card : m_vu; }
  const BarState& Slot(DownloadBar bar) const { return bar == DownloadBar::Card ? m_card : m_vu; }
  static std::string Message(DownloadBar bar);

  StatusPanesView& m_view;
  StatusTimer& m_timer;
  std::atomic<int>& m_phase;
  BarState m_card;
  BarState m_vu;
  std::string m_readerText;
  std::string m_vuText;
};

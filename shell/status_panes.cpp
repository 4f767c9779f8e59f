/*
 * Turns download reports, status texts and timer ticks into calls on the view, so that one pane
 * serves two progress bars and two texts. A report stores its position even when it may not draw;
 * while both downloads run, the timer handler draws the stored positions in turn and flips the
 * shared phase. With no download running, the same phase picks which text the pane shows.
 */
#include "shell/status_panes.h"

#include <algorithm>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/ini.h"

// For a pane 200 wide and 20 high at 0,0, a message of 60, blanks of 3 and 95 percent, left
// becomes 72, right loses 5 * 128 / 100 = 6 and ends at 194, and top and bottom become 2 and 18.
PaneRect PlaceProgressBar(const PaneRect& pane, int messageWidth, int blankWidth, bool hasMessage,
                          int sizePercent) {
  PaneRect r = pane;
  if (hasMessage) r.left += messageWidth + 4 * blankWidth;
  const int remaining = r.right - r.left;
  r.right -= (100 - sizePercent) * remaining / 100;
  // A message wider than the pane puts left past right; the bar then gets width 0, not a negative
  // one.
  r.right = std::max(r.right, r.left);
  const int tenth = pane.Height() / 10;
  r.top += tenth;
  r.bottom -= tenth;
  return r;
}

std::string AutoReadPaneText() {
  const bool on = platform::ini::ReadInt("CARD", "AUTOREAD", 1, g_SettingsFile) != 0;
  return g_TextTable.GetText(340) + g_TextTable.GetText(on ? 341 : 342);
}

StatusPanes::StatusPanes(StatusPanesView& view, StatusTimer& timer, std::atomic<int>& phase)
    : m_view(view), m_timer(timer), m_phase(phase) {}

std::string StatusPanes::Message(DownloadBar bar) {
  return g_TextTable.GetText(bar == DownloadBar::Card ? 67 : 1196);  // "Reading card: " / "Downloading VU: "
}

void StatusPanes::OnShowProgress(DownloadBar bar, int position, int range) {
  BarState& state = Slot(bar);
  const DownloadBar other = bar == DownloadBar::Card ? DownloadBar::Vu : DownloadBar::Card;
  if (state.range == 0) {
    state.range = 100;
    if (m_view.HasBar(other)) m_view.ShowBar(other, false);
    m_view.CreateBar(bar, Message(bar));
  }
  if (range == -1) {
    // Finished: the bar goes, its range stays so the next download reuses it.
    // The bar gives back the text the pane had when the bar was made; what
    // the card reader said since (a read's last report comes after its
    // "Cancelled..." or "Card data saved to file") is what the pane shows.
    m_view.ClearBar(bar);
    if (bar == DownloadBar::Card) UpdateReaderPane();
    return;
  }
  if (range != state.range) {
    m_view.SetBarRange(bar, range);
    state.range = range;
  }
  state.position = position;
  // SetBarPos would show this bar, so while the other download runs the choice is left to the
  // timer. A vehicle-unit report also waits for phase 0, which a tick sets once that download runs
  // alone.
  const bool otherRuns = bar == DownloadBar::Card ? m_view.IsVuDownloadRunning()
                                                  : m_view.IsCardDownloadRunning() || m_phase.load() != 0;
  if (!otherRuns) {
    m_view.SetBarText(bar, Message(bar));
    m_view.SetBarPos(bar, position);
  }
}

void StatusPanes::OnStatusTimer() {
  m_timer.Stop();
  const bool card = m_view.IsCardDownloadRunning();
  const bool vu = m_view.IsVuDownloadRunning();
  if (card && vu) {
    // Phase 0 draws the card bar and leaves 1, so the next tick draws the vehicle-unit bar and
    // leaves 0.
    if (m_phase.load() == 0) {
      m_view.SetBarPos(DownloadBar::Card, m_card.position);
      m_view.ShowBar(DownloadBar::Vu, false);
    } else {
      m_view.SetBarPos(DownloadBar::Vu, m_vu.position);
      m_view.ShowBar(DownloadBar::Card, false);
    }
    m_phase.store(m_phase.load() == 0 ? 1 : 0);
  } else if (card) {
    // A lone download sets the phase too, so its own text stays selected after it ends.
    m_phase.store(1);
    m_view.ShowBar(DownloadBar::Card, true);
  } else if (vu) {
    m_phase.store(0);
    m_view.ShowBar(DownloadBar::Vu, true);
  } else {
    UpdateReaderPane();
  }
  m_timer.Start(kPhaseMilliseconds);
}

void StatusPanes::StartStatusTimer() {
  m_phase.store(0);
  m_timer.Start(kPhaseMilliseconds);
}

void StatusPanes::StopStatusTimer() { m_timer.Stop(); }

void StatusPanes::SetReaderStatusText(const std::string& text) {
  m_readerText = text;
  UpdateReaderPane();
}

void StatusPanes::SetVuStatusText(const std::string& text) {
  m_vuText = text;
  UpdateReaderPane();
}

void StatusPanes::UpdateReaderPane() {
  if (m_view.IsCardDownloadRunning() || m_view.IsVuDownloadRunning()) return;
  m_view.SetPaneText(1, m_phase.load() == 1 ? m_readerText : m_vuText);
}

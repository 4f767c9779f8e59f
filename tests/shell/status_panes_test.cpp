/*
 * Checks how two downloads and two status texts share one pane of the status bar. A fake view
 * records each bar's state and the pane texts, and a fake timer runs on a clock moved by hand, so
 * no window or waiting is needed. Tests report progress to StatusPanes, set the view's running
 * flags, advance the clock and then look at what the view shows. The atomic phase is shared
 * between test and logic: 0 gives the pane to the VU, 1 to the card reader. The bar's placement
 * and the automatic reading text are checked separately.
 */
#include "shell/status_panes.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "support/temp_folder.h"

namespace {

TEST(ProgressBarPlacement, Cases) {
  // A tenth of the height of 20 is 2, so the bar runs from 4 to 20 in each case.
  const PaneRect pane{300, 2, 550, 22};  // 250 x 20
  // With a message, the left edge moves by its width and four blanks: 80 + 4 * 4 = 96 gives 396
  // and leaves 154. At 95 percent the right edge is 550 less 7, the whole part of 7.7, so 543. A
  // message of 400 puts the left edge at 716, past the pane, and the right edge is then held at
  // 716, giving an empty bar.
  struct Case {
    const char* what;
    int messageWidth, blankWidth;
    bool hasMessage;
    int size;
    PaneRect expected;
  } cases[] = {
      {"size 100, no message: all but a tenth at top and bottom", 0, 4, false, 100, {300, 4, 550, 20}},
      {"message and four blanks go first", 80, 4, true, 100, {396, 4, 550, 20}},
      {"95 percent of what is left", 80, 4, true, 95, {396, 4, 543, 20}},
      {"size 0 collapses to the left edge", 0, 4, false, 0, {300, 4, 300, 20}},
      {"a message wider than the pane never crosses the edges", 400, 4, true, 95, {716, 4, 716, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceProgressBar(pane, c.messageWidth, c.blankWidth, c.hasMessage, c.size), c.expected)
        << c.what;
  }
}

// The frame as the logic sees it: records what it is told.
class FakeView : public StatusPanesView {
 public:
  // The counters tell a bar that was created again from one that was reused, which the other
  // fields cannot show.
  struct Bar {
    bool exists = false;
    bool shown = false;
    int range = 0;
    int pos = 0;
    std::string text;
    int created = 0;
    int cleared = 0;
  };
  // A new bar is visible at once and has a range of 100 until SetBarRange is called.
  void CreateBar(DownloadBar bar, const std::string& message) override {
    auto& b = Of(bar);
    b.exists = b.shown = true;
    b.range = 100;
    b.text = message;
    ++b.created;
  }
  bool HasBar(DownloadBar bar) const override { return Of(bar).exists; }
  void SetBarRange(DownloadBar bar, int range) override { Of(bar).range = range; }
  void SetBarText(DownloadBar bar, const std::string& message) override { Of(bar).text = message; }
  // Setting a position also shows the bar, so a report that must stay in the background may not
  // reach this call.
  void SetBarPos(DownloadBar bar, int position) override {
    if (!Of(bar).exists) return;
    Of(bar).pos = position;
    Of(bar).shown = true;
  }
  void ShowBar(DownloadBar bar, bool show) override {
    if (Of(bar).exists) Of(bar).shown = show;
  }
  // Hides the bar but leaves exists set, so a later report finds it through HasBar and need not
  // create it again.
  void ClearBar(DownloadBar bar) override {
    Of(bar).shown = false;
    ++Of(bar).cleared;
  }
  void SetPaneText(int pane, const std::string& text) override { panes[pane] = text; }
  bool IsCardDownloadRunning() const override { return cardRunning; }
  bool IsVuDownloadRunning() const override { return vuRunning; }

  Bar& Of(DownloadBar bar) { return bar == DownloadBar::Card ? card : vu; }
  const Bar& Of(DownloadBar bar) const { return bar == DownloadBar::Card ? card : vu; }
  // Which bar pane 1 shows now.
  std::string Showing() const {
    // "both" is a result no test expects: it would mean two bars lying over each other in one
    // pane.
    if (card.shown && vu.shown) return "both";
    if (card.shown) return "card";
    if (vu.shown) return "vu";
    return "none";
  }

  Bar card, vu;
  std::map<int, std::string> panes;
  bool cardRunning = false;
  bool vuRunning = false;
};

// A timer on a clock the test moves by hand.
class FakeClockTimer : public StatusTimer {
 public:
  // Fires once per Start; a further Start replaces the due time that was pending.
  void Start(int milliseconds) override { m_due = m_now + milliseconds; }
  void Stop() override { m_due.reset(); }
  bool Running() const { return m_due.has_value(); }
  // Moves the clock on; fires the timer each time it is due.
  void Advance(int milliseconds, StatusPanes& panes) {
    // The end is fixed first because m_now moves to each due time inside the loop.
    const long end = m_now + milliseconds;
    while (m_due && *m_due <= end) {
      m_now = *m_due;
      // Cleared before the call, since OnStatusTimer may start the timer again; clearing it
      // afterwards would lose the new due time.
      m_due.reset();
      panes.OnStatusTimer();
    }
    m_now = end;
  }

 private:
  long m_now = 0;
  std::optional<long> m_due;
};

class StatusPanesTest : public ::testing::Test {
 protected:
  FakeView view;
  FakeClockTimer timer;
  std::atomic<int> phase{1};
  // Declared last because it works on the view, timer and phase above: members are constructed in
  // order of declaration and destroyed in reverse.
  StatusPanes panes{view, timer, phase};
};

TEST_F(StatusPanesTest, FirstReportCreatesTheBarOnceAndFinishedHidesIt) {
  panes.OnShowProgress(DownloadBar::Card, 10, 40);
  EXPECT_EQ(view.card.created, 1);
  EXPECT_EQ(view.card.text, g_TextTable.GetText(67));
  EXPECT_EQ(view.card.range, 40);
  EXPECT_EQ(view.card.pos, 10);
  EXPECT_TRUE(view.card.shown);

  // A range of -1 reports the end of the download, whatever the position is.
  panes.OnShowProgress(DownloadBar::Card, 0, -1);
  EXPECT_FALSE(view.card.shown);
  EXPECT_EQ(view.card.cleared, 1);
  EXPECT_EQ(panes.Range(DownloadBar::Card), 40);  // kept: the bar is reused

  panes.OnShowProgress(DownloadBar::Card, 3, 40);  // the next download
  EXPECT_EQ(view.card.created, 1);
  EXPECT_TRUE(view.card.shown);
  EXPECT_EQ(view.card.pos, 3);
}

TEST_F(StatusPanesTest, ANewBarHidesTheOtherOne) {
  phase = 0;
  panes.OnShowProgress(DownloadBar::Vu, 1, 10);
  EXPECT_EQ(view.Showing(), "vu");
  panes.OnShowProgress(DownloadBar::Card, 1, 10);
  // The phase is still 0, the VU's, yet the card gets the pane: a bar shown for the first time
  // takes it regardless of the phase.
  EXPECT_EQ(view.Showing(), "card");
}

TEST_F(StatusPanesTest, ReportsOfOneDownloadLeaveThePaneToTheOther) {
  // The card gives way whenever the VU download runs too, whatever the phase. The VU needs phase 0
  // and no card being read.
  struct Case {
    const char* what;
    DownloadBar bar;
    bool cardRunning, vuRunning;
    int phase;
    bool shows;
  } cases[] = {
      {"card alone shows", DownloadBar::Card, true, false, 1, true},
      {"card while the VU download runs stays behind", DownloadBar::Card, true, true, 1, false},
      {"VU alone in phase 0 shows", DownloadBar::Vu, false, true, 0, true},
      {"VU in phase 1 stays behind", DownloadBar::Vu, false, true, 1, false},
      {"VU while a card is read stays behind", DownloadBar::Vu, true, true, 0, false},
  };
  for (const auto& c : cases) {
    FakeView v;
    FakeClockTimer t;
    std::atomic<int> p{c.phase};
    StatusPanes s(v, t, p);
    // With the bar marked as existing, the reports do not take the path that creates one, which
    // would show it in any phase.
    v.Of(c.bar).exists = true;  // made by an earlier report
    s.OnShowProgress(c.bar, 0, 100);
    // Hidden by hand, so that only the second report can make it visible again.
    v.Of(c.bar).shown = false;
    v.cardRunning = c.cardRunning;
    v.vuRunning = c.vuRunning;
    s.OnShowProgress(c.bar, 55, 100);
    EXPECT_EQ(v.Of(c.bar).shown, c.shows) << c.what;
    EXPECT_EQ(s.Position(c.bar), 55) << c.what;  // kept for the timer either way
  }
}

TEST_F(StatusPanesTest, BothDownloadsAlternateEveryThreeSeconds) {
  // Starting the timer also sets the phase, from the fixture's 1 to 0.
  panes.StartStatusTimer();  // the VU download begins
  EXPECT_EQ(phase.load(), 0);
  view.vuRunning = true;
  panes.OnShowProgress(DownloadBar::Vu, 5, 100);
  view.cardRunning = true;  // then a card is put in
  panes.OnShowProgress(DownloadBar::Card, 20, 100);
  // The card is being read, so this report only updates the kept position, and the card's bar
  // stays in the pane.
  panes.OnShowProgress(DownloadBar::Vu, 6, 100);

  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    // Stopping one millisecond short and then moving on by one shows that the change comes at 3000
    // and not before. The first tick changes nothing visible because the new card bar already had
    // the pane.
    timer.Advance(2999, panes);
    const std::string before = view.Showing();
    timer.Advance(1, panes);
    seen.push_back(before + ">" + view.Showing());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"card>card", "card>vu", "vu>card", "card>vu"}));
  EXPECT_EQ(view.card.pos, 20);  // each comes back at its last position
  // Position 6 was reported while the card had the pane, so it reaches the bar only when the timer
  // brings the VU back.
  EXPECT_EQ(view.vu.pos, 6);
  EXPECT_TRUE(timer.Running());
}

TEST_F(StatusPanesTest, TimerWithOneOrNoDownload) {
  // The fake ignores positions and showing for a bar that does not exist, so both are marked as
  // made.
  view.card.exists = view.vu.exists = true;
  panes.SetReaderStatusText("Reader: no card");
  panes.SetVuStatusText("VU: idle");
  panes.StartStatusTimer();

  view.cardRunning = true;
  // With a single download running the tick does not alternate: the phase goes to that download, 1
  // for the card and 0 for the VU below.
  timer.Advance(3000, panes);
  EXPECT_EQ(phase.load(), 1);
  EXPECT_TRUE(view.card.shown);

  view.cardRunning = false;
  view.vuRunning = true;
  timer.Advance(3000, panes);
  EXPECT_EQ(phase.load(), 0);
  EXPECT_TRUE(view.vu.shown);

  view.vuRunning = false;
  // Emptied so that the text found afterwards must have been written by this tick.
  view.panes.clear();
  timer.Advance(3000, panes);
  EXPECT_EQ(view.panes[1], "VU: idle");  // phase 0 shows the VU text

  panes.StopStatusTimer();
  EXPECT_FALSE(timer.Running());
}

TEST_F(StatusPanesTest, ReaderPaneTextFollowsThePhaseUnlessADownloadRuns) {
  panes.SetReaderStatusText("card text");
  EXPECT_EQ(view.panes[1], "card text");
  panes.SetVuStatusText("vu text");
  EXPECT_EQ(view.panes[1], "card text");  // phase 1: the reader's text
  phase = 0;
  // Changing the phase does not redraw anything by itself; the pane changes with this call.
  panes.UpdateReaderPane();
  EXPECT_EQ(view.panes[1], "vu text");
  view.cardRunning = true;
  panes.SetVuStatusText("later");
  EXPECT_EQ(view.panes[1], "vu text");  // the bar is in the pane
}

TEST(AutoReadPane, FollowsTheCardSetting) {
  TempFolder dir;
  // This test has no fixture, so it saves the global settings path itself and puts it back at the
  // end.
  const std::string saved = g_SettingsFile;
  g_SettingsFile = dir / "Kestrum.ini";
  const std::string on = g_TextTable.GetText(340) + g_TextTable.GetText(341);
  const std::string off = g_TextTable.GetText(340) + g_TextTable.GetText(342);
  EXPECT_EQ(AutoReadPaneText(), on);  // default 1
  platform::ini::WriteInt("CARD", "AUTOREAD", 0, g_SettingsFile);
  EXPECT_EQ(AutoReadPaneText(), off);
  // Section and key are found regardless of case, so this replaces the 0 written above, and 2
  // counts as on just as 1 does.
  platform::ini::WriteString("card", "autoread", "2", g_SettingsFile);
  EXPECT_EQ(AutoReadPaneText(), on);
  g_SettingsFile = saved;
}

}  // namespace

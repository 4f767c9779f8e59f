// The store's progress window: its states, the user's three ways out, the
// two-second minimum and calls from a worker thread.

#include "store/ui/file_progress_status.h"

#include <wx/dcclient.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/text_table.h"
#include "store/ui/store_ui_fixture.h"

namespace {

using namespace storeuitest;
using Clock = std::chrono::steady_clock;

class ProgressWindowTest : public StoreUiTest {};

TEST_F(ProgressWindowTest, RunningAndFinishedStates) {
  StoreProgress& p = m_window->Progress();
  EXPECT_EQ(m_store.GetProgressWindow(), &p);
  EXPECT_FALSE(m_window->IsShown());
  EXPECT_EQ(m_window->GetTitle().utf8_string(), g_TextTable.GetText(1050));

  p.ClearClosedByUser();
  p.SetContinue(true);
  p.Show(true);
  p.SetText("Importing files: 3 of 10");
  EXPECT_TRUE(p.SetProgress(2, 10));
  EXPECT_TRUE(m_window->IsShown());
  EXPECT_TRUE(p.IsShown());
  EXPECT_TRUE(m_window->CancelButton()->IsShown());
  EXPECT_FALSE(m_window->DismissButton()->IsShown());
  EXPECT_EQ(m_window->BarRange(), 10);
  EXPECT_EQ(m_window->BarPosition(), 2);
  EXPECT_EQ(m_window->MessageText(), "Importing files: 3 of 10");
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(m_window, "store_progress_running"));

  // A position past the range is held at its end.
  p.SetProgress(12, 10);
  EXPECT_EQ(m_window->BarPosition(), 10);

  p.SetText("Importing files: done (10 total)");
  p.SetProgress(0, -1);
  EXPECT_TRUE(m_window->IsFinishedState());
  EXPECT_FALSE(m_window->CancelButton()->IsShown());
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(m_window, "store_progress_finished"));

  // OK: hidden, its text emptied, the operation told to stop, and not shown
  // again until the next operation clears the flag.
  Click(m_window->DismissButton());
  ASSERT_TRUE(PumpUntil([&] { return !m_window->IsShown(); }));
  EXPECT_TRUE(m_window->MessageText().empty());
  EXPECT_FALSE(p.ShouldContinue());
  EXPECT_TRUE(m_window->ClosedByUser());
  p.Show(true);
  Pump(50);
  EXPECT_FALSE(m_window->IsShown());
  EXPECT_FALSE(p.IsShown());
  p.ClearClosedByUser();
  p.Show(true);
  EXPECT_TRUE(m_window->IsShown());
}

// A summary longer than the message line is read whole: broken at its
// blanks over as many lines as it takes, the window as tall as they are and
// no wider; a running text after it has its one line again.
TEST_F(ProgressWindowTest, ALongSummaryIsWrappedWholeAndTheWindowFollowsItsLines) {
  StoreProgress& p = m_window->Progress();
  p.ClearClosedByUser();
  p.Show(true);
  p.SetText("Importing files: 3 of 10");
  p.SetProgress(2, 10);
  const wxSize running = m_window->GetSize();
  const int lineHeight = m_window->MessageLine()->GetSize().y;

  const std::string summary =
      "Importing files: done: 1234 stored, 567 already in the store, 89 not imported (1890 total)";
  p.SetText(summary);
  p.SetProgress(0, -1);
  Pump(100);
  EXPECT_TRUE(kestrum::testing::SaveScreenshot(m_window, "store_progress_long_summary"));
  wxString shown = m_window->MessageLine()->GetLabel();
  EXPECT_GE(shown.Freq('\n'), 1) << "wrapped";
  shown.Replace("\n", " ");
  EXPECT_EQ(shown.utf8_string(), summary) << "every word of it there";
  EXPECT_EQ(m_window->MessageText().utf8_string(), summary);
  wxClientDC dc(m_window->MessageLine());
  for (const wxString& line : wxSplit(m_window->MessageLine()->GetLabel(), '\n', '\0'))
    EXPECT_LE(dc.GetTextExtent(line).x, m_window->MessageLine()->GetSize().x) << line;
  EXPECT_GE(m_window->MessageLine()->GetSize().y, 2 * lineHeight - 2);
  EXPECT_EQ(m_window->GetSize().x, running.x);
  EXPECT_GT(m_window->GetSize().y, running.y);

  p.SetText("Importing files: 1 of 10");
  p.SetProgress(0, 10);
  Pump(100);
  EXPECT_EQ(m_window->GetSize(), running);
}

TEST_F(ProgressWindowTest, CancelEscapeAndTheCloseBox) {
  StoreProgress& p = m_window->Progress();
  struct Case {
    const char* comment;
    std::function<void()> act;
    bool continues;  // the continue flag afterwards
  };
  const Case cases[] = {
      {"the Cancel button", [&] { Click(m_window->CancelButton()); }, false},
      {"Escape",
       [&] {
         m_window->Raise();
         m_window->SetFocus();
         Pump(50);
         wxUIActionSimulator().Char(WXK_ESCAPE);
       },
       false},
      // The close box hides the window; the operation goes on without it.
      {"the close box", [&] { m_window->Close(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    p.ClearClosedByUser();
    p.SetContinue(true);
    p.Show(true);
    p.SetProgress(1, 5);
    Pump(200);
    c.act();
    ASSERT_TRUE(PumpUntil([&] { return !m_window->IsShown(); }));
    EXPECT_TRUE(m_window->ClosedByUser());
    EXPECT_EQ(p.ShouldContinue(), c.continues);
    EXPECT_EQ(p.SetProgress(2, 5), c.continues);
    // The operation's next show does not bring it back.
    p.Show(true);
    Pump(50);
    EXPECT_FALSE(m_window->IsShown());
  }
}

TEST_F(ProgressWindowTest, StaysUpTwoSecondsWithoutHoldingTheCaller) {
  StoreProgress& p = m_window->Progress();
  p.ClearClosedByUser();
  const auto shown = Clock::now();
  p.Show(true);
  p.SetProgress(0, 1);
  p.Show(false);
  // The caller went on at once (had it waited, the window would be gone by
  // now); the window is still up, though no operation wants it any more.
  EXPECT_TRUE(m_window->IsShown());
  EXPECT_FALSE(p.IsShown());
  ASSERT_TRUE(PumpUntil([&] { return !m_window->IsShown(); }, 10000));
  // A lower bound only: a slow machine makes it longer, never shorter.
  EXPECT_GE(Clock::now() - shown, CFileProgressStatus::kMinimumShown);

  // Shown again before the two seconds are over: the pending hide is dropped.
  p.Show(true);
  p.Show(false);
  p.Show(true);
  Pump(2600);
  EXPECT_TRUE(m_window->IsShown());

  // Up for longer than two seconds: it hides at once.
  p.Show(false);
  EXPECT_FALSE(m_window->IsShown());
}

TEST_F(ProgressWindowTest, WorkerCallsReachTheWindowWhileItStaysLive) {
  StoreProgress& p = m_window->Progress();
  p.ClearClosedByUser();
  p.SetContinue(true);
  std::atomic<bool> done{false};
  std::atomic<int> stoppedAt{-1};
  constexpr int kFiles = 20000;
  std::thread worker([&] {
    p.Show(true);
    for (int i = 0; i < kFiles; ++i) {
      p.SetText("Backing up files: " + std::to_string(i + 1) + " of " + std::to_string(kFiles));
      if (!p.SetProgress(i, kFiles)) {
        stoppedAt = i;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
  });
  // The window follows the worker, and its Cancel button answers meanwhile.
  ASSERT_TRUE(PumpUntil([&] { return m_window->IsShown() && m_window->BarPosition() > 10; }));
  EXPECT_EQ(m_window->BarRange(), kFiles);
  EXPECT_TRUE(m_window->MessageText().StartsWith("Backing up files: "));
  Click(m_window->CancelButton());
  const bool ended = PumpUntil([&] { return done.load(); }, 20000);
  worker.join();
  ASSERT_TRUE(ended);
  EXPECT_GE(stoppedAt.load(), 0) << "the worker never saw Cancel";
  EXPECT_FALSE(m_window->IsShown());
}

}  // namespace

/*
 * Checks CProgressBar against a real two-pane wxStatusBar, comparing the rectangle it reports with
 * the pane's own and following what happens to the pane's text. The fixture shows a new frame for
 * each test, and a successful Create ties the bar to one pane before its position or message is
 * changed. The last tests cover a bar with no window, because Create never succeeded or the frame
 * went first.
 */
#include "shell/ui/progress_bar.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    frame = new wxFrame(nullptr, wxID_ANY, "bars", wxPoint(10, 10), wxSize(700, 200));
    bar = frame->CreateStatusBar(2);
    // Width -1 takes the space left over, so pane 1 keeps a fixed 250 pixels.
    const int widths[] = {-1, 250};
    bar->SetStatusWidths(2, widths);
    bar->SetStatusText("before", 1);
    frame->Show();
    Pump(150);
  }
  void TearDown() override {
    // Null when the test destroyed the frame itself or SetUp skipped before making it.
    if (frame) frame->Destroy();
    Pump(30);
  }
  PaneRect Pane(int i) {
    wxRect r;
    bar->GetFieldRect(i, r);
    // GetRight and GetBottom are inclusive, hence the + 1: left 10 and width 250 give GetRight
    // 259, edge 260.
    return {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
  }
  wxFrame* frame = nullptr;
  wxStatusBar* bar = nullptr;
};

TEST_F(ProgressBarTest, FullSizeWithoutMessageFillsThePaneButTopAndBottom) {
  CProgressBar progress;
  ASSERT_TRUE(progress.Create("", 100, 10, true, 1, bar));
  EXPECT_FALSE(progress.Create("", 100, 10, true, 1, bar));  // once
  const PaneRect pane = Pane(1);
  const PaneRect r = progress.LastRect();
  EXPECT_EQ(r.left, pane.left);
  EXPECT_EQ(r.right, pane.right);
  // Integer division: a pane 23 high loses 2 pixels at each end.
  EXPECT_EQ(r.top, pane.top + pane.Height() / 10);
  EXPECT_EQ(r.bottom, pane.bottom - pane.Height() / 10);
  EXPECT_EQ(progress.Gauge()->GetPosition(), wxPoint(r.left, r.top));
}

TEST_F(ProgressBarTest, ClearingGivesThePaneItsTextBack) {
  CProgressBar pane0, pane1;
  ASSERT_TRUE(pane0.Create("Saving: ", 50, 100, false, 0, bar));
  ASSERT_TRUE(pane1.Create("Reading card: ", 95, 100, false, 1, bar));
  EXPECT_EQ(bar->GetStatusText(1), "Reading card: ");
  pane1.SetPos(40);
  EXPECT_EQ(pane1.Gauge()->GetValue(), 40);
  pane1.Clear();
  pane0.Clear();
  EXPECT_FALSE(pane1.IsShown());
  EXPECT_EQ(bar->GetStatusText(1), "before");
  // Pane 0 had no text before its bar, and is expected to show the idle message.
  EXPECT_EQ(bar->GetStatusText(0).utf8_string(), CProgressBar::IdleMessage());
  pane1.SetPos(41);  // a new report shows it again
  EXPECT_TRUE(pane1.IsShown());
}

TEST_F(ProgressBarTest, ANewMessageMovesTheLeftEdge) {
  CProgressBar progress;
  ASSERT_TRUE(progress.Create("VU: ", 95, 100, false, 1, bar));
  const PaneRect first = progress.LastRect();
  progress.SetText("Downloading VU: ");
  const PaneRect second = progress.LastRect();
  EXPECT_GT(second.left, first.left);
  progress.SetText("Downloading VU: ");  // the same place: nothing moves
  EXPECT_EQ(progress.LastRect(), second);
  EXPECT_TRUE(SaveScreenshot(frame, "progress_bar_in_pane"));
}

TEST_F(ProgressBarTest, EveryOperationIsHarmlessWithoutABar) {
  CProgressBar progress;
  EXPECT_FALSE(progress.SetRange(0, 10, 1));
  progress.SetPos(3);
  progress.SetText("x");
  progress.Clear();
  EXPECT_FALSE(progress.HasWindow());
  EXPECT_FALSE(progress.Create("x", 95, 100, false, 5, bar));  // no such pane
}

TEST_F(ProgressBarTest, TheBarMayOutliveItsStatusBar) {
  auto progress = std::make_unique<CProgressBar>();
  ASSERT_TRUE(progress->Create("x", 95, 100, false, 1, bar));
  frame->Destroy();
  // Keeps TearDown from destroying the frame twice; the Pump then lets wxWidgets carry out the
  // deferred deletion.
  frame = nullptr;
  Pump(50);
  EXPECT_FALSE(progress->HasWindow());
  progress->SetPos(5);
  progress.reset();
}

}  // namespace

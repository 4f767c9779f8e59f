// The status pane under an index rebuild of many files: the rebuild's texts
// come from its thread one a file, thousands a second; the pane shows the
// latest of them at a rate a person can read, and its last state is what
// the rebuild and the messages after it leave.

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "shell/ui/main_frame_base.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

// Counts what is written into pane 0.
class CountingStatusBar : public wxStatusBar {
 public:
  explicit CountingStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP) {}
  std::atomic<int> writes{0};

 protected:
  void DoUpdateStatusText(int number) override {
    if (number == 0) ++writes;
    wxStatusBar::DoUpdateStatusText(number);
  }
};

class CountingFrame : public CMainFrameBase {
 public:
  CountingFrame() : CMainFrameBase(nullptr, "Kestrum", wxPoint(20, 20), wxSize(820, 300)) {
    const int widths[3] = {-1, 250, 130};
    bar = new CountingStatusBar(this);
    bar->SetFieldsCount(3, widths);
    wxStatusBar* old = GetStatusBar();
    SetStatusBar(bar);
    if (old != nullptr) old->Destroy();
    m_wndStatusBar = bar;
  }
  CountingStatusBar* bar = nullptr;
};

class StatusRateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    frame = new CountingFrame;
    frame->Show();
    Pump(200);
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    Pump(50);
  }
  std::string Shown() const { return frame->StatusBar()->GetStatusText(0).utf8_string(); }
  // Runs work on a thread of its own, as the folder watch gives its texts.
  static void OnWorker(const std::function<void()>& work) { std::thread(work).join(); }

  CountingFrame* frame = nullptr;
};

std::string ReadingFile(int i) { return "Reading File  F" + std::to_string(i) + ".esm"; }

TEST_F(StatusRateTest, AFileTextAFileShowsTheLatestAtAHumanRate) {
  frame->SetStatusMessage("Files successfully imported", false);
  Pump(50);
  constexpr int kFiles = 20000;
  const int before = frame->bar->writes;
  const auto start = std::chrono::steady_clock::now();
  OnWorker([&] {
    frame->SetTransientStatusMessage("Indexing files...");
    for (int i = 0; i < kFiles; ++i) frame->SetTransientStatusMessage(ReadingFile(i));
  });
  // The rebuild still runs: the pane comes to its latest file.
  ASSERT_TRUE(PumpUntil([&] { return Shown() == ReadingFile(kFiles - 1); }, 20000)) << Shown();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const int writes = frame->bar->writes - before;
  EXPECT_LE(writes, ms / 100 + 3) << "pane 0 written " << writes << " times in " << ms << " ms";
  EXPECT_EQ(frame->StatusBar()->GetToolTipText().utf8_string(), ReadingFile(kFiles - 1));

  // The rebuild ends: the result it covered comes back, and no text of the
  // rebuild shows after that.
  OnWorker([&] {
    for (int i = 0; i < 100; ++i) frame->SetTransientStatusMessage(ReadingFile(i));
    frame->EndTransientStatusMessage();
  });
  ASSERT_TRUE(PumpUntil([&] { return Shown() == "Files successfully imported"; })) << Shown();
  Pump(300);
  EXPECT_EQ(Shown(), "Files successfully imported");
}

// What comes after the rebuild's texts, in the order the threads gave it.
TEST_F(StatusRateTest, TheLastWordIsTheLastGiven) {
  struct Case {
    const char* name;
    std::function<void()> steps;
    const char* shown;
  };
  const Case cases[] = {
      {"a result while the rebuild reads files",
       [&] {
         for (int i = 0; i < 500; ++i) frame->SetTransientStatusMessage(ReadingFile(i));
         frame->SetStatusMessage("Card data saved to file", false);
         frame->EndTransientStatusMessage();
       },
       "Card data saved to file"},
      {"the next rebuild begins as the last one ends",
       [&] {
         frame->SetTransientStatusMessage(ReadingFile(1));
         frame->EndTransientStatusMessage();
         frame->SetTransientStatusMessage("Indexing files...");
       },
       "Indexing files..."},
      {"a result, then a rebuild that reads files",
       [&] {
         frame->SetStatusMessage("Files successfully imported", false);
         frame->SetTransientStatusMessage("Indexing files...");
         for (int i = 0; i < 500; ++i) frame->SetTransientStatusMessage(ReadingFile(i));
       },
       "Reading File  F499.esm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame->EndTransientStatusMessage();
    frame->SetStatusMessage("", false);
    Pump(150);
    OnWorker(c.steps);
    EXPECT_TRUE(PumpUntil([&] { return Shown() == c.shown; })) << Shown();
    Pump(300);  // and it stays
    EXPECT_EQ(Shown(), c.shown);
  }
}

}  // namespace

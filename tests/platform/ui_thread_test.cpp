#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "tests/support/fake_ui.h"

using namespace std::chrono_literals;
using platform::ui::UiCall;
using testsupport::FakeUi;

namespace {

TEST(UiThread, WithoutUserInterfaceNothingIsQueuedAndCallsSayNoUi) {
  platform::ui::DetachUi();
  bool ran = false;
  EXPECT_FALSE(platform::ui::PostToUi([&] { ran = true; }));
  EXPECT_EQ(platform::ui::RunOnUi([&] { ran = true; }), UiCall::NoUi);
  EXPECT_FALSE(platform::ui::RunOnUiFor([] { return 5; }).has_value());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(platform::ui::IsUiThread());
}

TEST(UiThread, RunOnUiRunsOnTheUserInterfaceThreadAndReturnsAfterIt) {
  FakeUi ui;
  std::thread::id where;
  const auto result = platform::ui::RunOnUiFor([&] {
    where = std::this_thread::get_id();
    return platform::ui::IsUiThread();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result);
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST(UiThread, OnTheUserInterfaceThreadItselfACallRunsAtOnce) {
  FakeUi ui;
  ui.Do([&] {
    int value = 0;
    // A queued call here would wait for this very thread: it must not.
    EXPECT_EQ(platform::ui::RunOnUi([&] { value = 7; }, 50ms), UiCall::Done);
    EXPECT_EQ(value, 7);
  });
}

TEST(UiThread, PostedFunctionsRunInOrder) {
  FakeUi ui;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform::ui::PostToUi([&order, i] { order.push_back(i); }));
  EXPECT_EQ(platform::ui::RunOnUi([] {}), UiCall::Done);  // behind the posted ones
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(UiThread, ACallNotTakenUpInTimeTimesOutAndNeverRunsLater) {
  FakeUi ui;
  ui.Pause(true);
  std::atomic<bool> ran{false};
  {
    int local = 0;  // the call refers to the caller's stack: it must not run later
    EXPECT_EQ(platform::ui::RunOnUi(
                  [&] {
                    local = 1;
                    ran = true;
                  },
                  50ms),
              UiCall::TimedOut);
  }
  ui.Pause(false);
  EXPECT_EQ(platform::ui::RunOnUi([] {}), UiCall::Done);
  EXPECT_FALSE(ran);
}

TEST(UiThread, ACallThatHasBegunIsWaitedForBeyondTheLimit) {
  FakeUi ui;
  // A question to the user may take longer than the wait for its start.
  int answer = 0;
  EXPECT_EQ(platform::ui::RunOnUi(
                [&] {
                  std::this_thread::sleep_for(200ms);
                  answer = 42;
                },
                20ms),
            UiCall::Done);
  EXPECT_EQ(answer, 42);
}

TEST(UiThread, DetachingAnswersWaitingCallsAndDropsQueuedOnes) {
  auto ui = std::make_unique<FakeUi>();
  ui->Pause(true);
  std::atomic<bool> ran{false};
  EXPECT_TRUE(platform::ui::PostToUi([&] { ran = true; }));
  auto waiting =
      std::async(std::launch::async, [&] { return platform::ui::RunOnUi([&] { ran = true; }, 60s); });
  while (ui->Queued() < 2) std::this_thread::sleep_for(1ms);
  platform::ui::DetachUi();  // the user interface goes away
  EXPECT_EQ(waiting.get(), UiCall::NoUi);
  ui->Pause(false);  // whatever was still queued is taken up now...
  ui.reset();
  EXPECT_FALSE(ran);  // ...and does nothing
}

TEST(UiThread, CallsFromManyThreadsAllRun) {
  FakeUi ui;
  int counter = 0;  // touched only on the user-interface thread
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) EXPECT_EQ(platform::ui::RunOnUi([&] { ++counter; }), UiCall::Done);
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 800);
}

}  // namespace

#include "shell/worker_slot.h"

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(WorkerSlot, OneWorkerOfAKindAtATime) {
  WorkerSlot slot("backup");
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> runs{0};
  ASSERT_TRUE(slot.Start([&] {
    released.wait();
    ++runs;
  }));
  // The flag is set before the thread runs: a second start at once is refused.
  EXPECT_TRUE(slot.IsRunning());
  EXPECT_FALSE(slot.Start([&] { ++runs; }));
  EXPECT_FALSE(slot.JoinIfEnded());
  go.set_value();
  while (slot.IsRunning()) std::this_thread::yield();
  EXPECT_TRUE(slot.JoinIfEnded());
  EXPECT_EQ(runs.load(), 1);
  // Once it has ended the next one may start.
  ASSERT_TRUE(slot.Start([&] { ++runs; }));
  while (slot.IsRunning()) std::this_thread::yield();
  EXPECT_EQ(runs.load(), 2);
}

TEST(WorkerSlot, AWorkerLeftRunningEndsOnItsOwn) {
  auto inputs = std::make_shared<std::promise<void>>();
  std::future<void> ended = inputs->get_future();
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  {
    WorkerSlot slot("mail");
    // The worker owns a share of what it uses; the slot goes before it ends.
    ASSERT_TRUE(slot.Start([inputs, released] {
      released.wait();
      inputs->set_value();
    }));
    slot.Abandon();
  }
  go.set_value();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace

// SIGTERM, SIGHUP and SIGINT taken as requests to end: each reaches the
// function on the signals' own thread, a second one of a kind ends the
// process as the signal would without them, and the earlier handling comes
// back when the object goes.

#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> signals;
  std::vector<std::thread::id> threads;

  void Add(int signal) {
    std::lock_guard lock(mutex);
    signals.push_back(signal);
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return signals.size() >= count; });
  }
};

TEST(EndRequests, EachSignalReachesTheFunctionOnItsOwnThread) {
  Received received;
  {
    platform::signals::EndRequests requests([&](int signal) { received.Add(signal); });
    ASSERT_TRUE(requests.Taken());
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      ASSERT_EQ(::kill(::getpid(), signal), 0);
      ASSERT_TRUE(received.WaitFor(received.signals.size() + 1)) << "signal " << signal;
    }
  }
  EXPECT_EQ(received.signals, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  for (const auto& id : received.threads) EXPECT_NE(id, std::this_thread::get_id());
  // Gone: the signals are handled as before again.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction now {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
  }
}

// The first SIGTERM is a request, the second ends the process at once.
TEST(EndRequestsDeathTest, ASecondSignalOfAKindEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Received received;
        platform::signals::EndRequests requests([&](int signal) { received.Add(signal); });
        ::kill(::getpid(), SIGTERM);
        if (!received.WaitFor(1) || received.signals.front() != SIGTERM) ::_exit(3);
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(10s);
        ::_exit(4);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace

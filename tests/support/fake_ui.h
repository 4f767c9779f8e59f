#pragma once
// A user-interface thread of a test's own, for code that hands work to the
// user-interface thread (platform/ui_thread.h) without a toolkit.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/ui_thread.h"

namespace testsupport {

// A user-interface thread of our own: it attaches a dispatcher that queues
// functions and runs them while it pumps; paused, it takes nothing up.
class FakeUi {
 public:
  FakeUi() {
    std::promise<void> attached;
    m_thread = std::thread([this, &attached] {
      platform::ui::AttachUi([this](std::function<void()> fn) {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
        m_wake.notify_all();
      });
      attached.set_value();
      Loop();
    });
    attached.get_future().wait();
  }
  ~FakeUi() {
    {
      std::lock_guard lock(m_mutex);
      m_quit = true;
      m_wake.notify_all();
    }
    m_thread.join();
    platform::ui::DetachUi();
  }
  void Pause(bool paused) {
    std::lock_guard lock(m_mutex);
    m_paused = paused;
    m_wake.notify_all();
  }
  // Runs fn on the fake user-interface thread and waits for it.
  void Do(std::function<void()> fn) {
    std::promise<void> done;
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_front([&] {
        fn();
        done.set_value();
      });
      m_wake.notify_all();
    }
    done.get_future().wait();
  }
  std::thread::id Id() const { return m_thread.get_id(); }
  std::size_t Queued() {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
  }

 private:
  void Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_quit || (!m_paused && !m_queue.empty()); });
      if (m_quit) return;
      auto fn = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_paused = false;
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace testsupport

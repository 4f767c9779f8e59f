#include "platform/ui_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace platform::ui {
namespace {

// One call of RunOnUi while its caller waits.
struct Call {
  enum class State { Queued, Running, Finished, TimedOut, Dropped };
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::Queued;
  const std::function<void()>* fn = nullptr;
};

std::mutex g_mutex;  // guards everything below
Dispatcher g_dispatcher;
std::thread::id g_uiThread;
std::set<std::shared_ptr<Call>> g_waiting;
// Changes with every attach and detach, so a posted function can tell
// whether the user interface it was queued for still exists.
std::atomic<unsigned> g_generation{0};

void DropWaiting() {
  for (const auto& call : g_waiting) {
    std::lock_guard lock(call->mutex);
    if (call->state == Call::State::Queued) {
      call->state = Call::State::Dropped;
      call->changed.notify_all();
    }
  }
}

}  // namespace

void AttachUi(Dispatcher dispatcher) {
  std::lock_guard lock(g_mutex);
  DropWaiting();
  g_dispatcher = std::move(dispatcher);
  g_uiThread = g_dispatcher ? std::this_thread::get_id() : std::thread::id{};
  ++g_generation;
}

void DetachUi() { AttachUi({}); }

bool IsUiThread() {
  std::lock_guard lock(g_mutex);
  return g_dispatcher && g_uiThread == std::this_thread::get_id();
}

bool PostToUi(std::function<void()> fn) {
  // The dispatcher is called under the lock so that once DetachUi returns
  // nothing can still be handing work to a user interface that is gone.
  std::lock_guard lock(g_mutex);
  if (!g_dispatcher || !fn) return false;
  const unsigned generation = g_generation.load();
  g_dispatcher([generation, fn = std::move(fn)] {
    if (g_generation.load() == generation) fn();
  });
  return true;
}

UiCall RunOnUi(const std::function<void()>& fn, std::chrono::milliseconds wait) {
  if (IsUiThread()) {
    fn();
    return UiCall::Done;
  }
  auto call = std::make_shared<Call>();
  call->fn = &fn;
  {
    std::lock_guard lock(g_mutex);
    if (!g_dispatcher) return UiCall::NoUi;
    g_waiting.insert(call);
    g_dispatcher([call] {
      {
        std::lock_guard lock(call->mutex);
        if (call->state != Call::State::Queued) return;  // its caller has gone
        call->state = Call::State::Running;
      }
      (*call->fn)();
      std::lock_guard lock(call->mutex);
      call->state = Call::State::Finished;
      call->changed.notify_all();
    });
  }

  UiCall result = UiCall::Done;
  {
    std::unique_lock lock(call->mutex);
    call->changed.wait_for(lock, wait, [&] { return call->state != Call::State::Queued; });
    if (call->state == Call::State::Queued) call->state = Call::State::TimedOut;
    // A call that has begun may be asking the user: wait for its end.
    call->changed.wait(lock, [&] { return call->state != Call::State::Running; });
    if (call->state == Call::State::TimedOut) result = UiCall::TimedOut;
    if (call->state == Call::State::Dropped) result = UiCall::NoUi;
  }
  std::lock_guard lock(g_mutex);
  g_waiting.erase(call);
  return result;
}

}  // namespace platform::ui

#pragma once
// Calls from worker threads into the user-interface thread: the posted and
// the sent window message of a Windows program.
//
//   platform::ui::PostToUi([=] { ... });            // queued, returns at once
//   auto r = platform::ui::RunOnUi([&] { ... });     // waits for the answer
//   if (r != platform::ui::UiCall::Done) ...         // no UI, or it did not come
//
// The user-interface side attaches a dispatcher when it starts (the windows'
// AttachWxUi in platform/linux/ui) and detaches it when it goes away; from
// then on every call is answered at once with NoUi and queued calls that have
// not run yet never run. This header holds no display type: workers in the
// display-free libraries may include it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::ui {

// How a call to RunOnUi ended.
enum class UiCall {
  Done,      // the function ran to its end on the user-interface thread
  TimedOut,  // the user-interface thread did not take it up in time; it never runs
  NoUi,      // there is no user-interface thread (not yet, or no longer)
};

// Takes a function and runs it later on the user-interface thread. Must be
// callable from any thread and must not run the function inside the call.
using Dispatcher = std::function<void(std::function<void()>)>;

// The user-interface thread installs its dispatcher (uiThread: its id, so
// RunOnUi can tell a call from that thread itself) and removes it again.
// Detaching wakes every RunOnUi that waits for a call not yet begun.
void AttachUi(Dispatcher dispatcher);
void DetachUi();
// The wxWidgets dispatcher (wxTheApp->CallAfter), attached from the
// application's start-up on its thread; in kestrum_platform_ui.
void AttachWxUi();
// True on the thread that attached the dispatcher.
bool IsUiThread();

// How long RunOnUi waits by default for the user-interface thread to take a
// call up. Once a call has begun (it may ask the user something) the caller
// waits for its end however long it takes.
inline constexpr std::chrono::milliseconds kDefaultUiWait{10000};

// Queues fn for the user-interface thread. False, and fn dropped, when there
// is none.
bool PostToUi(std::function<void()> fn);

// fn made callable from any thread: a call runs fn with the value on the
// user-interface thread, as PostToUi does, once (later calls do nothing).
// fn itself is never copied and is let go on that thread: it may hold
// references to windows, which only that thread may touch.
template <class T>
std::function<void(T)> ToUi(std::function<void(T)> fn) {
  auto held = std::make_shared<std::function<void(T)>>(std::move(fn));
  return [held](T value) {
    PostToUi([held, value] {
      if (!*held) return;
      const std::function<void(T)> once = std::move(*held);
      *held = nullptr;
      once(value);
    });
  };
}

// Runs fn on the user-interface thread and waits for it to end. On that
// thread itself fn runs at once. fn may refer to the caller's locals: it runs
// before RunOnUi returns or not at all.
UiCall RunOnUi(const std::function<void()>& fn, std::chrono::milliseconds wait = kDefaultUiWait);

// RunOnUi for a function with a result; nothing when it did not run.
template <class Fn>
auto RunOnUiFor(Fn&& fn, std::chrono::milliseconds wait = kDefaultUiWait)
    -> std::optional<std::invoke_result_t<Fn>> {
  std::optional<std::invoke_result_t<Fn>> result;
  RunOnUi([&] { result.emplace(fn()); }, wait);
  return result;
}

}  // namespace platform::ui

#include "store/store_refresh_signal.h"

#include <mutex>
#include <utility>

namespace StoreRefreshSignal {
namespace {

std::mutex& SignalMutex() {
  static std::mutex mutex;
  return mutex;
}

Handler& CurrentHandler() {
  static Handler handler;
  return handler;
}

}  // namespace

void Connect(Handler handler) {
  std::lock_guard lock(SignalMutex());
  CurrentHandler() = std::move(handler);
}

void Disconnect() { Connect({}); }

bool IsConnected() {
  std::lock_guard lock(SignalMutex());
  return static_cast<bool>(CurrentHandler());
}

bool Fire() {
  // Held while the handler runs, so Disconnect never returns while a call to
  // a handler that is going away is still under way.
  std::lock_guard lock(SignalMutex());
  if (!CurrentHandler()) return false;
  CurrentHandler()();
  return true;
}

}  // namespace StoreRefreshSignal

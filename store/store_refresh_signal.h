#pragma once
// The store's request to the navigator to rebuild its lists.
//
// The navigator connects a handler when its list window is first shown; the
// shell's handler only queues a window event (it may be called from any
// thread: the folder watch, workers, the user-interface thread). The store
// fires the signal through CFileStore::NotifyNavigator, which skips it while
// there is no main frame or its busy or index-busy flag is set.

#include <functional>

namespace StoreRefreshSignal {

using Handler = std::function<void()>;

// Installs the handler (an empty one removes it). Once this returns, the old
// handler is not running and is never called again.
void Connect(Handler handler);
void Disconnect();
bool IsConnected();
// Calls the handler when one is connected; true when it was called. The
// handler runs under the signal's own lock: it must not connect or
// disconnect.
bool Fire();

}  // namespace StoreRefreshSignal

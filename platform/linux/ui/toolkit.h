#pragma once

// The few calls of the desktop's toolkit (GTK, GDK, GObject, WebKit, Xlib)
// the windows make beyond what wxWidgets offers. Only the implementation
// (platform/linux/ui/gtk/) includes the toolkit's headers; the windows pass
// the handles wx gives them (GetHandle(), GetNativeBackend(), the cairo
// context of a printer) as plain pointers.

#include <array>
#include <optional>
#include <string>

namespace platform::toolkit {

// A widget's size request; -1 leaves a side to the widget.
void SetSizeRequest(void* widget, int width, int height);

// The least width of a tab control with its size request lifted; with
// wholeTabs, the width that shows every tab whole instead of scrolling them.
// 0 without a widget.
int TabsLeastWidth(void* notebook, bool wholeTabs);

// The cairo matrix of a cairo context: xx, yx, xy, yy, x0, y0.
std::optional<std::array<double, 6>> CairoMatrix(void* cairo);

// --- dialogs

// The button of a GTK dialog that gives Accept (true) or Cancel (false);
// null where it has none.
void* DialogButton(void* dialog, bool accept);
void SetButtonLabel(void* button, const std::string& label);
std::optional<std::string> ButtonLabel(void* button);

// The name typed in a file chooser; nullopt where it has none.
std::optional<std::string> ChooserCurrentName(void* chooser);
void SetChooserCurrentName(void* chooser, const std::string& name);
// Calls changed(data) each time the chooser's filter changes.
void OnChooserFilterChanged(void* chooser, void (*changed)(void* data), void* data);

// Gives every visible dialog of the toolkit the response Cancel gives it.
void CancelToolkitDialogs();

// The toolkit's own message box once its window exists: the named icon of
// the desktop as its image (none for null), its labels as wide as
// maxWidthChars characters.
void FinishMessageDialog(void* box, const char* iconName, int maxWidthChars);

// --- events

// The GDK window of a realized widget; null before it is realized.
void* WindowOf(void* widget);
// Every event of the toolkit goes to handler(event, data) until
// RestoreEventHandling(); the handler passes each on by PassEventOn.
void InterceptEvents(void (*handler)(void* event, void* data), void* data);
void RestoreEventHandling();
void PassEventOn(void* event);
// Whether an event is the window manager's close request for gdkWindow.
bool IsCloseRequestFor(const void* event, const void* gdkWindow);

// --- X11 (false/nothing on another display)

// One error trap for the life of the program, taking every X error no inner
// trap takes.
void PushLastingErrorTrap();
// Whether the notification area of the X display is one not seen before by
// this process: the tray's window is marked with a property named markName
// when first seen (one name for the life of the process). False without a
// tray.
bool IsNewTray(void* display, const std::string& markName);

// --- web views (the native backend of a wxWebView)

// Gives every WebKit context made from now on without a website data
// manager an ephemeral one. Called before the first web view; false where
// WebKit's context class is not at hand.
bool KeepWebsiteDataInMemory();
// Records each navigation WebKit decides on, so that DecidingUsersClickTo
// can tell whether the one being decided is the user's click to url.
void WatchNavigationDecisions();
bool DecidingUsersClickTo(const std::string& url);
// Script in the page's markup on or off.
void SetMarkupScript(void* view, bool enable);
// The view takes no drop of its own.
void RefuseOwnDrops(void* view);
// Replaces the handlers of the view's "create" signal that have oldData as
// their data by one that calls request(data, address, byUser) and opens
// nothing. False where it could not.
using NewWindowRequest = void (*)(void* data, const std::string& address, bool byUser);
bool ReplaceNewWindowHandler(void* view, void* oldData, NewWindowRequest request, void* data);
// Disconnects the handler ReplaceNewWindowHandler put in.
void DisconnectNewWindowHandler(void* view);

}  // namespace platform::toolkit

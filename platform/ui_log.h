#pragma once
// Where the toolkit's own messages go: stderr, never a window. A log window
// that pops up at exit, or an assertion box, would wait for a user who may not
// be there (a program started to the notification area, a test under Xvfb).

namespace platform::ui {

// Sends wx log messages to stderr and makes wx assertions print a line there
// instead of opening a box. Call once on the user-interface thread after the
// application object exists; in kestrum_platform_ui.
void InstallWxLogging();

}  // namespace platform::ui

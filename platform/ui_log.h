#pragma once
// Where the toolkit's own messages go: stderr, never a window. A log window
// that pops up at exit, or an assertion box, would wait for a user who may not
// be there (a program started to the notification area, a test under Xvfb).

namespace platform::ui {

// Sends wx log messages to stderr and makes wx assertions print a line there
// instead of opening a box. Call once on the user-interface thread after the
// application object exists; in kestrum_platform_ui.
void InstallWxLogging();

// Before the toolkit starts: its messages are held, not shown in a box (a
// start that finds no display could not show one, and the toolkit would end
// the program trying). InstallWxLogging then writes them to stderr; a start
// that fails before that drops them and says what failed itself.
void HoldWxLogging();

}  // namespace platform::ui

/*
 * Collects wxWidgets' log text in memory until InstallWxLogging writes it to stderr, where later
 * messages and failed assertions then go directly.
 */
#include "platform/ui_log.h"

#include <wx/debug.h>
#include <wx/log.h>

#include <cstdio>
#include <string>

namespace platform::ui {
namespace {

// What the toolkit said before InstallWxLogging, one message a line.
std::string g_held;

class HeldLog : public wxLog {
 protected:
  // The text goes to g_held, not a member, because InstallWxLogging deletes this target before it
  // prints.
  void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { g_held += text.utf8_string() + "\n"; }
};

}  // namespace

// SetActiveTarget hands back the previous target, now the caller's to delete.
void HoldWxLogging() { delete wxLog::SetActiveTarget(new HeldLog); }

void InstallWxLogging() {
  delete wxLog::SetActiveTarget(new wxLogStderr(stderr));
  if (!g_held.empty()) std::fputs(g_held.c_str(), stderr);
  // Cleared so that a second call repeats nothing.
  g_held.clear();
  wxLog::EnableLogging(true);
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    std::fprintf(stderr, "wx assertion failed: %s %s in %s at %s:%d\n",
                 static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()),
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(file.utf8_str()), line);
  });
}

}  // namespace platform::ui

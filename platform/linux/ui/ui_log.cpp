#include "platform/ui_log.h"

#include <wx/debug.h>
#include <wx/log.h>

#include <cstdio>

namespace platform::ui {

void InstallWxLogging() {
  delete wxLog::SetActiveTarget(new wxLogStderr(stderr));
  wxLog::EnableLogging(true);
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    std::fprintf(stderr, "wx assertion failed: %s %s in %s at %s:%d\n",
                 static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()),
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(file.utf8_str()), line);
  });
}

}  // namespace platform::ui

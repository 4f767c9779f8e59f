#include "shell/ui/ui_pump.h"

#include <wx/app.h>
#include <wx/evtloop.h>

void PumpWithoutUserInput() {
  const long categories = wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT;
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(categories);
  } else {
    // Before the message loop runs (start-up) a loop of the moment does it.
    wxGUIEventLoop moment;
    moment.YieldFor(categories);
  }
  // A yield that leaves out some events leaves the toolkit's queued calls
  // too; those are what workers wait for (never the user's input).
  if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
}

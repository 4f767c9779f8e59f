#include "shell/ui/ui_pump.h"

#include <wx/evtloop.h>

void PumpWithoutUserInput() {
  const long categories = wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT;
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(categories);
    return;
  }
  // Before the message loop runs (start-up) a loop of the moment does it.
  wxGUIEventLoop moment;
  moment.YieldFor(categories);
}

#include "platform/ui_thread.h"

#include <wx/app.h>
#include <wx/log.h>

namespace platform::ui {

void AttachWxUi() {
  wxCHECK_RET(wxTheApp, "the application object must exist before the dispatcher");
  // CallAfter queues an event, which wx allows from any thread and which
  // wakes the idle loop.
  AttachUi([](std::function<void()> fn) {
    if (wxTheApp) wxTheApp->CallAfter(std::move(fn));
  });
}

}  // namespace platform::ui

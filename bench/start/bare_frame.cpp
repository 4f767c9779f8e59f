// The least a wxWidgets program of this build does before its window is on
// the screen: an application object and one empty frame, shown. The start
// bench sets Kestrum's start against it.

#include <wx/app.h>
#include <wx/frame.h>

class BareFrameApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame", wxDefaultPosition, wxSize(800, 600));
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(BareFrameApp);

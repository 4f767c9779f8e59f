// kestrum_drag_source FILE...: a small window titled "Drag source" near the
// bottom right of the screen (away from the program's windows); pressing the mouse button in it starts
// dragging the files given (as a desktop file manager does, text/uri-list over XDND). A test drives it with
// xdotool: press in it, move to the target, release. It prints "DROPPED <result>" when the drag ends and goes
// on until killed.

#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdio>

namespace {

class SourceFrame : public wxFrame {
 public:
  explicit SourceFrame(const wxArrayString& files)
      : wxFrame(nullptr, wxID_ANY, "Drag source", wxPoint(1100, 860), wxSize(120, 120)), m_files(files) {
    auto* panel = new wxPanel(this);
    panel->SetBackgroundColour(*wxBLUE);
    panel->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
      wxFileDataObject data;
      for (const wxString& file : m_files) data.AddFile(file);
      wxDropSource source(data, this);
      const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
      std::printf("DROPPED %d\n", static_cast<int>(result));
      std::fflush(stdout);
    });
  }

 private:
  wxArrayString m_files;
};

}  // namespace

// Outside the unnamed namespace: the application macro declares wxGetApp()
// for it, which would otherwise be an unused function of this file alone.
class SourceApp : public wxApp {
 public:
  bool OnInit() override {
    wxArrayString files;
    for (int i = 1; i < argc; ++i) files.Add(argv[i]);
    (new SourceFrame(files))->Show();
    return true;
  }
};

wxIMPLEMENT_APP(SourceApp);

#include "store/ui/folder_browser.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/toplevel.h>

#include "platform/ui_thread.h"
#include "store/folder_picker.h"

bool BrowseForFolder(wxWindow* owner, const std::string& title, int flags, std::string& folder) {
  long style = wxDD_DEFAULT_STYLE;
  // A folder that must exist is one the chooser offers no button to create.
  if (flags & kBrowseNoNewFolder) style |= wxDD_DIR_MUST_EXIST;
  wxDirDialog dialog(owner ? owner : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr),
                     wxString::FromUTF8(title), wxString(folder.c_str(), *wxConvFileName), style);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxString path = dialog.GetPath();
  if (path.empty()) return false;
  // The file system's bytes of the folder, not a UTF-8 form of them.
  folder = std::string(path.fn_str());
  return true;
}

namespace {

// The program's top-level window the user works in now (the main frame, a
// display window, a dialog), if any has the focus. The application's top
// window is no such thing: it turns to a display window whenever the main
// frame loses the focus, and stays so behind the main frame.
wxWindow* ActiveTopWindow() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    if (top != nullptr && top->IsShown() && top->IsActive() && !top->IsBeingDeleted()) return top;
  }
  return nullptr;
}

}  // namespace

void InstallFolderBrowser(std::function<wxWindow*()> mainWindow) {
  CFolderPicker::SetBrowser([mainWindow](const std::string& title, int flags, std::string& folder) {
    bool picked = false;
    std::string chosen = folder;
    // RunOnUi waits however long the user takes once the chooser is open.
    const auto call = platform::ui::RunOnUi([&] {
      wxWindow* owner = ActiveTopWindow();
      if (owner == nullptr && mainWindow) owner = mainWindow();
      picked = BrowseForFolder(owner, title, flags, chosen);
    });
    if (call != platform::ui::UiCall::Done || !picked) return false;
    folder = chosen;
    return true;
  });
}

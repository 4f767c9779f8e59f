#include "store/ui/folder_browser.h"

#include <wx/app.h>
#include <wx/dirdlg.h>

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

void InstallFolderBrowser() {
  CFolderPicker::SetBrowser([](const std::string& title, int flags, std::string& folder) {
    bool picked = false;
    std::string chosen = folder;
    // RunOnUi waits however long the user takes once the chooser is open.
    const auto call = platform::ui::RunOnUi([&] { picked = BrowseForFolder(nullptr, title, flags, chosen); });
    if (call != platform::ui::UiCall::Done || !picked) return false;
    folder = chosen;
    return true;
  });
}

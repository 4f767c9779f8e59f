#include "store/ui/import_commands.h"

#include <wx/arrstr.h>

#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/file_dialog.h"
#include "store/imports.h"

namespace {

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

// A file pattern that matches its letters in either case: "*.esm" becomes
// "*.[eE][sS][mM]". The desktop's chooser matches patterns as written, and
// files copied from a card reader or another system often carry UPPER.ESM.
wxString CaseBlindPattern(const wxString& pattern) {
  wxString out;
  for (const wxUniChar c : pattern) {
    const wxString lower = wxString(c).Lower(), upper = wxString(c).Upper();
    if (lower != upper)
      out << '[' << lower << upper << ']';
    else
      out << c;
  }
  return out;
}

// The filter text ends with the "||" that closed such lists elsewhere; the
// file dialog wants the pairs alone: description|patterns|... The first
// pair's patterns are the store's own extensions, those every import takes.
// The patterns match in any case, as the folder import does.
wxString DialogFilter(int n) {
  wxString filter = Text(n);
  while (filter.EndsWith("|")) filter.RemoveLast();
  wxArrayString parts = wxSplit(filter, '|', '\0');
  if (parts.size() >= 2) {
    wxArrayString known;
    for (const std::string& e : KnownFileExtensions()) known.Add("*." + wxString::FromUTF8(e));
    parts[1] = wxJoin(known, ';', '\0');
  }
  for (std::size_t i = 1; i < parts.size(); i += 2) {
    wxArrayString patterns = wxSplit(parts[i], ';', '\0');
    for (wxString& p : patterns) p = CaseBlindPattern(p);
    parts[i] = wxJoin(patterns, ';', '\0');
  }
  return wxJoin(parts, '|', '\0');
}

}  // namespace

std::vector<std::string> ChooseStoreFiles(wxWindow* parent, int title, int okText, const std::string& folder,
                                          const std::string& defaultExtension) {
  CExtendedFileDialog dialog(true, wxString::FromUTF8(defaultExtension), wxString(),
                             wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST, DialogFilter(181), parent);
  dialog.SetTitle(Text(title));
  dialog.SetCaptions(Text(okText), Text(465));
  if (!folder.empty()) dialog.SetDirectory(wxString(folder.c_str(), *wxConvFileName));
  std::vector<std::string> out;
  if (dialog.ShowModal() != wxID_OK) return out;
  wxArrayString paths;
  dialog.GetPaths(paths);
  for (const wxString& p : paths) out.push_back(std::string(p.fn_str()));
  return out;
}

int OnImportSelectedFilesCommand(wxWindow* parent, CFileStore& store) {
  if (mainframe::IsBusy()) return 0;
  const std::vector<std::string> paths = ChooseStoreFiles(parent, 180, 182, GetImportDirectory(), "");
  if (paths.empty()) return 0;
  return store.ImportSelectedFiles(paths, store.GetProgressWindow());
}

int OnReadVuFilesCommand(wxWindow* parent, CFileStore& store) {
  const std::vector<std::string> paths = ChooseStoreFiles(parent, 185, 186, GetCopyVUDirectory(), "esm");
  if (paths.empty()) return 0;
  return store.CopyVuFiles(paths);
}

StoreRun OnImportFoldersCommand(CFileStore& store) { return OnImportFolders(store); }

void OnImportOtherSoftwareCommand(CFileStore& store) {
  if (mainframe::IsBusy()) return;
  mainframe::SetBusy(true);
  ImportOtherProgramsData(store, false);
  ImportOtherDownloaderArchive(store, false);
  mainframe::SetBusy(false);
  store.Refresh();
  store.NotifyNavigator();
}

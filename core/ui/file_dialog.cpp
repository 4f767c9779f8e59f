#include "core/ui/file_dialog.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/layout_rules.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/message_box.h"
#include "platform/linux/ui/toolkit.h"
#include "resources/resource_ids.h"

namespace {

// The file chooser is a GTK dialog: its buttons are found by their response
// codes.
void* Button(const wxFileDialog& dialog, int button) {
  return platform::toolkit::DialogButton(dialog.GetHandle(), button == IDC_FILE_DIALOG_OK);
}

// The extension a filter's pattern gives a saved name: "xls" of "*.xls" (the
// first pattern of "*.a;*.b"); none for "*", "*.*" or a pattern with more
// wildcards.
wxString PatternExtension(const wxString& pattern) {
  const wxString first = pattern.BeforeFirst(';').Trim().Trim(false);
  if (!first.StartsWith("*.")) return {};
  const wxString extension = first.Mid(2);
  if (extension.empty() || extension.find_first_of("*?[") != wxString::npos) return {};
  return extension;
}

}  // namespace

CExtendedFileDialog::CExtendedFileDialog(bool open, const wxString& defaultExtension,
                                         const wxString& fileName, long flags, const wxString& filter,
                                         wxWindow* parent)
    : wxFileDialog(parent, wxFileSelectorPromptStr, wxEmptyString, fileName, filter,
                   flags | (open ? wxFD_OPEN : wxFD_SAVE)),
      m_defaultExtension(defaultExtension) {
  wxArrayString descriptions;
  wxArrayString patterns;
  wxParseCommonDialogsFilter(filter, descriptions, patterns);
  for (const wxString& pattern : patterns) m_filterExtensions.push_back(PatternExtension(pattern));
  if (!open) FollowFilterChanges();
}

wxString CExtendedFileDialog::FilterExtension(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_filterExtensions.size()) return {};
  return m_filterExtensions[static_cast<std::size_t>(index)];
}

wxString CExtendedFileDialog::SaveExtension() const {
  const wxString chosen = FilterExtension(GetFilterIndex());
  return chosen.empty() ? m_defaultExtension : chosen;
}

void CExtendedFileDialog::FollowFilterChanges() {
  // The toolkit suggests the name with the first filter's extension and
  // leaves it when another filter is chosen; the name follows the filter
  // here, so that what the user sees is what is saved.
  platform::toolkit::OnChooserFilterChanged(
      GetHandle(), [](void* data) { static_cast<CExtendedFileDialog*>(data)->OnFilterChanged(); }, this);
}

void CExtendedFileDialog::OnFilterChanged() {
  const std::optional<std::string> current = platform::toolkit::ChooserCurrentName(GetHandle());
  if (!current) return;
  const wxString name = wxString::FromUTF8(*current);
  const wxString extension = FilterExtension(GetFilterIndex());
  if (extension.empty()) return;
  // Only an extension of one of the filters is replaced: a name of the
  // user's own ("notes.txt") keeps it.
  const wxFileName file(name);
  if (!file.HasName() || !file.HasExt() || file.GetExt() == extension) return;
  bool filterExtension = false;
  for (const wxString& known : m_filterExtensions)
    if (!known.empty() && known.CmpNoCase(file.GetExt()) == 0) filterExtension = true;
  if (!filterExtension) return;
  platform::toolkit::SetChooserCurrentName(GetHandle(), (file.GetName() + "." + extension).utf8_string());
}

wxString CExtendedFileDialog::WithExtension(const wxString& path) const {
  if (path.empty()) return path;
  const wxString extension = HasFlag(wxFD_SAVE) ? SaveExtension() : m_defaultExtension;
  const wxString extended =
      wxString::FromUTF8(WithDefaultExtension(path.utf8_string(), extension.utf8_string()));
  if (extended == path || HasFlag(wxFD_SAVE)) return extended;
  // Opening: the name as typed when that file is there.
  return !wxFileExists(path) && wxFileExists(extended) ? extended : path;
}

wxString CExtendedFileDialog::GetPath() const { return WithExtension(wxFileDialog::GetPath()); }

void CExtendedFileDialog::GetPaths(wxArrayString& paths) const {
  wxFileDialog::GetPaths(paths);
  for (wxString& path : paths) path = WithExtension(path);
}

wxString CExtendedFileDialog::GetFilename() const {
  // Before the dialog has run there is no path yet, only the suggested name.
  const wxString path = GetPath();
  return path.empty() ? wxFileDialog::GetFilename() : wxFileName(path).GetFullName();
}

void CExtendedFileDialog::SetDirectory(const wxString& dir) {
  wxFileDialog::SetDirectory(wxString::FromUTF8(DialogStartFolder(dir.utf8_string())));
}

void CExtendedFileDialog::SetCaptions(const wxString& okCaption, const wxString& cancelCaption) {
  m_okCaption = okCaption;
  m_cancelCaption = cancelCaption;
}

bool CExtendedFileDialog::ApplyCaptions() {
  bool ok = true;
  for (const auto& [id, caption] :
       {std::pair{IDC_FILE_DIALOG_OK, &m_okCaption}, std::pair{IDC_FILE_DIALOG_CANCEL, &m_cancelCaption}}) {
    if (caption->empty()) continue;
    void* button = Button(*this, id);
    if (button == nullptr) {
      ok = false;
      continue;
    }
    platform::toolkit::SetButtonLabel(button, caption->utf8_string());
  }
  return ok;
}

wxString CExtendedFileDialog::ButtonLabel(int button) const {
  const std::optional<std::string> label = platform::toolkit::ButtonLabel(Button(*this, button));
  return label ? wxString::FromUTF8(*label) : wxString();
}

int CExtendedFileDialog::ShowModal() {
  ApplyCaptions();
  for (;;) {
    const int result = wxFileDialog::ShowModal();
    if (result != wxID_OK || !HasFlag(wxFD_SAVE) || !HasFlag(wxFD_OVERWRITE_PROMPT)) return result;
    // The toolkit asked about the name as typed; the file really written
    // may be that name with the filter's extension, which it never saw.
    const wxString typed = wxFileDialog::GetPath();
    const wxString written = WithExtension(typed);
    if (written == typed || !wxFileExists(written)) return result;
    if (ConfirmReplace(written)) return result;
    // The program closes (the question ended as its No): no chooser again.
    if (mainframe::IsClosing()) return wxID_CANCEL;
    // No: back in the chooser, in the same folder with the name as typed,
    // as after the toolkit's own question (shown again, the chooser would
    // open at the working folder).
    const wxFileName name(typed);
    wxFileDialog::SetDirectory(name.GetPath());
    SetFilename(name.GetFullName());
  }
}

bool CExtendedFileDialog::ConfirmReplace(const wxString& path) {
  // Over the window the chooser belongs to, as the chooser itself was.
  return ShowMessageBoxOver(GetParent(), g_TextTable.FormatText(184, path.utf8_string()),
                            MessageButtons::YesNoDefaultNo, MessageIcon::Question) == MessageAnswer::Yes;
}

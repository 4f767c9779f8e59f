#include "core/ui/file_dialog.h"

#include <dlfcn.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/layout_rules.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/message_box.h"
#include "resources/resource_ids.h"

namespace {

// The file chooser is a GTK dialog: its buttons are found by their response
// codes. The few GTK calls are looked up in the toolkit wx has loaded, so
// this file needs no GTK headers.
constexpr int kGtkResponseCancel = -6;
constexpr int kGtkResponseAccept = -3;

using GetWidgetForResponse = void* (*)(void* dialog, int response);
using GtkSetLabel = void (*)(void* button, const char* label);
using GtkGetLabel = const char* (*)(void* button);
using GtkGetCurrentName = char* (*)(void* chooser);
using GtkSetCurrentName = void (*)(void* chooser, const char* name);
using GFree = void (*)(void* memory);
using NotifyCallback = void (*)(void* chooser, void* property, void* data);
using GSignalConnectData = unsigned long (*)(void* instance, const char* signal, void (*handler)(),
                                             void* data, void* destroy, int flags);

template <class Fn>
Fn GtkFunction(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

void* Button(const wxFileDialog& dialog, int button) {
  auto get = GtkFunction<GetWidgetForResponse>("gtk_dialog_get_widget_for_response");
  void* widget = dialog.GetHandle();
  if (get == nullptr || widget == nullptr) return nullptr;
  return get(widget, button == IDC_FILE_DIALOG_OK ? kGtkResponseAccept : kGtkResponseCancel);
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
  auto connect = GtkFunction<GSignalConnectData>("g_signal_connect_data");
  void* widget = GetHandle();
  if (connect == nullptr || widget == nullptr) return;
  const NotifyCallback changed = [](void*, void*, void* data) {
    static_cast<CExtendedFileDialog*>(data)->OnFilterChanged();
  };
  connect(widget, "notify::filter", reinterpret_cast<void (*)()>(changed), this, nullptr, 0);
}

void CExtendedFileDialog::OnFilterChanged() {
  auto get = GtkFunction<GtkGetCurrentName>("gtk_file_chooser_get_current_name");
  auto set = GtkFunction<GtkSetCurrentName>("gtk_file_chooser_set_current_name");
  auto release = GtkFunction<GFree>("g_free");
  void* widget = GetHandle();
  if (get == nullptr || set == nullptr || release == nullptr || widget == nullptr) return;
  char* current = get(widget);
  if (current == nullptr) return;
  const wxString name = wxString::FromUTF8(current);
  release(current);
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
  set(widget, (file.GetName() + "." + extension).utf8_str());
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
  auto set = GtkFunction<GtkSetLabel>("gtk_button_set_label");
  if (set == nullptr) return false;
  bool ok = true;
  for (const auto& [id, caption] :
       {std::pair{IDC_FILE_DIALOG_OK, &m_okCaption}, std::pair{IDC_FILE_DIALOG_CANCEL, &m_cancelCaption}}) {
    if (caption->empty()) continue;
    void* button = Button(*this, id);
    if (button == nullptr) {
      ok = false;
      continue;
    }
    set(button, caption->utf8_str());
  }
  return ok;
}

wxString CExtendedFileDialog::ButtonLabel(int button) const {
  auto get = GtkFunction<GtkGetLabel>("gtk_button_get_label");
  void* widget = Button(*this, button);
  if (get == nullptr || widget == nullptr) return {};
  const char* label = get(widget);
  return label ? wxString::FromUTF8(label) : wxString();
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

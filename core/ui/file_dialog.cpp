#include "core/ui/file_dialog.h"

#include <dlfcn.h>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/layout_rules.h"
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

}  // namespace

CExtendedFileDialog::CExtendedFileDialog(bool open, const wxString& defaultExtension, const wxString& fileName,
                                         long flags, const wxString& filter, wxWindow* parent)
    : wxFileDialog(parent, wxFileSelectorPromptStr, wxEmptyString, fileName, filter,
                   flags | (open ? wxFD_OPEN : wxFD_SAVE)),
      m_defaultExtension(defaultExtension) {}

wxString CExtendedFileDialog::WithExtension(const wxString& path) const {
  if (path.empty()) return path;
  const wxString extended =
      wxString::FromUTF8(WithDefaultExtension(path.utf8_string(), m_defaultExtension.utf8_string()));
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

void CExtendedFileDialog::SetCaptions(const wxString& okCaption, const wxString& cancelCaption) {
  m_okCaption = okCaption;
  m_cancelCaption = cancelCaption;
}

bool CExtendedFileDialog::ApplyCaptions() {
  auto set = GtkFunction<GtkSetLabel>("gtk_button_set_label");
  if (set == nullptr) return false;
  bool ok = true;
  for (const auto& [id, caption] : {std::pair{IDC_FILE_DIALOG_OK, &m_okCaption},
                                    std::pair{IDC_FILE_DIALOG_CANCEL, &m_cancelCaption}}) {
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
  return wxFileDialog::ShowModal();
}

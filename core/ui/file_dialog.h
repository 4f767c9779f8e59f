#pragma once
// A file dialog whose OK and Cancel buttons carry the caller's captions (the
// export, import and copy dialogs: "Export", "Import", ...). The desktop's
// own file chooser is relabelled where its buttons can be reached; where they
// cannot, it keeps its standard labels (Open/Save and Cancel).
//
// A name typed without an extension gets an extension: in a save dialog the
// chosen filter's ("*.csv": "csv"; the default extension for a filter of
// any file), in an open dialog the default one when only the name with it
// exists. In a save dialog the name in the box follows the filter the user
// chooses when its extension is that of another filter. A save dialog that
// asks before overwriting asks about the file it will really write: a typed
// name that gets its extension here is asked about once it has it.

#include <wx/filedlg.h>

#include <string>
#include <vector>

class CExtendedFileDialog : public wxFileDialog {
 public:
  // open: an open dialog, else a save dialog. Both captions start empty; an
  // empty caption leaves that button's standard label.
  CExtendedFileDialog(bool open, const wxString& defaultExtension, const wxString& fileName, long flags,
                      const wxString& filter, wxWindow* parent);

  void SetCaptions(const wxString& okCaption, const wxString& cancelCaption);
  // The dialog opens at dir (a relative one in the data root) when it
  // exists, else at the user's documents or home folder: never at the
  // toolkit's own choice for a folder that is not there.
  void SetDirectory(const wxString& dir) override;
  int ShowModal() override;

  // The chosen file(s), with the default extension where the name has none.
  wxString GetPath() const override;
  void GetPaths(wxArrayString& paths) const override;
  wxString GetFilename() const override;
  const wxString& GetDefaultExtension() const { return m_defaultExtension; }

  // Puts the captions on the buttons; false where the buttons cannot be
  // relabelled. ShowModal does it before the dialog appears.
  bool ApplyCaptions();
  // A button's label as shown now (OK: 1, Cancel: 2); empty when unknown.
  wxString ButtonLabel(int button) const;

  wxString m_okCaption;
  wxString m_cancelCaption;

 private:
  wxString WithExtension(const wxString& path) const;
  // Asks whether the existing file at path may be replaced.
  bool ConfirmReplace(const wxString& path);
  // The extension of the filter at index; empty for a filter of any file.
  wxString FilterExtension(int index) const;
  wxString SaveExtension() const;
  void FollowFilterChanges();
  void OnFilterChanged();
  wxString m_defaultExtension;
  std::vector<wxString> m_filterExtensions;
};

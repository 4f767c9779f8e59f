#pragma once
// The controls of the options dialog's eight pages, each page a panel of the
// dialog's notebook with its controls made, labelled from the text table and
// placed by sizers; the behaviour lives in the classes derived from these
// (shell/ui/options_pages.h). The control ids are those of resource_ids.h.

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <string>

#include "shell/options_settings.h"

// One page: its tab title, whether it has been shown (and so read its
// settings), and what OK and Reset do with it.
class COptionsPage : public wxPanel, public OptionsPageLogic {
 public:
  COptionsPage(wxWindow* parent, int dialogId, int titleText);

  wxString Title() const;

  // The first time the page is shown it reads its settings.
  void EnsureLoaded();
  bool IsLoaded() const override { return m_bCreated; }

  // The page's controls back to the default values (not written until OK).
  virtual void Reset() = 0;
  // A page whose values need no check accepts them as they are.
  bool Accept() override { return true; }

 protected:
  // Fills the controls from the settings.
  virtual void Load() = 0;

 private:
  int m_nTitleText;
  bool m_bCreated = false;
};

// The pieces every page is built from.
namespace options_ui {
wxString Text(int n);
// A titled group around its contents.
wxStaticBoxSizer* Group(wxWindow* page, int id, int text);
// The space a dependent check box is indented by.
int Indent(wxWindow* page);
}  // namespace options_ui

// Page 1, dialog 212.
class COptionsCardBase : public COptionsPage {
 public:
  explicit COptionsCardBase(wxWindow* parent);

  wxChoice* m_reader = nullptr;        // 1006
  wxCheckBox* m_autoRead = nullptr;    // 1007
  wxCheckBox* m_autoShow = nullptr;    // 1008
  wxCheckBox* m_updateLast = nullptr;  // 1182
  wxTextCtrl* m_folder = nullptr;      // 1010
  wxButton* m_browse = nullptr;        // 1011
  wxChoice* m_format = nullptr;        // 1039
};

// Page 2, dialog 213.
class COptionsVUBase : public COptionsPage {
 public:
  explicit COptionsVUBase(wxWindow* parent);

  wxCheckBox* m_autoRead = nullptr;    // 1020
  wxCheckBox* m_autoDelete = nullptr;  // 1035
  wxCheckBox* m_autoShow = nullptr;    // 1013
  wxChoice* m_port = nullptr;          // 1145
  wxTextCtrl* m_folder = nullptr;      // 1014
  wxButton* m_browse = nullptr;        // 1015
  wxChoice* m_format = nullptr;        // 1041
};

// Page 3, dialog 215.
class COptionsEmailConfigBase : public COptionsPage {
 public:
  explicit COptionsEmailConfigBase(wxWindow* parent);

  wxTextCtrl* m_from = nullptr;        // 1055
  wxTextCtrl* m_to = nullptr;          // 1054
  wxRadioButton* m_mapi = nullptr;     // 1042
  wxRadioButton* m_builtIn = nullptr;  // 1043
  wxTextCtrl* m_server = nullptr;      // 1044
  wxTextCtrl* m_user = nullptr;        // 1049
  wxTextCtrl* m_password = nullptr;    // 1051
  wxTextCtrl* m_subject = nullptr;     // 1045
  wxCheckBox* m_allowPlain = nullptr;  // 1053 "Allow login without encryption"
  // The server's own certificate (or its CA's) to trust, for a server whose
  // certificate no public CA signed.
  wxStaticText* m_caFileLabel = nullptr;  // 1048
  wxTextCtrl* m_caFile = nullptr;         // 1089
  wxButton* m_caFileBrowse = nullptr;     // 1090
  // The labels that are greyed with their edits: 1056, 1047, 1050, 1052.
  wxStaticText* m_fromLabel = nullptr;
  wxStaticText* m_serverLabel = nullptr;
  wxStaticText* m_userLabel = nullptr;
  wxStaticText* m_passwordLabel = nullptr;
};

// Page 4, dialog 223: four rows, amber and red for drivers, then for
// vehicles, each a lamp, a label, a number with its spin control and
// "days ago".
class COptionsRemindersBase : public COptionsPage {
 public:
  explicit COptionsRemindersBase(wxWindow* parent);

  static constexpr int kRows = 4;
  std::array<wxStaticBitmap*, kRows> m_marks{};
  std::array<wxTextCtrl*, kRows> m_days{};     // 1073, 1074, 1079, 1081
  std::array<wxSpinButton*, kRows> m_spins{};  // 1067, 1068, 1080, 1082
};

// Page 5, dialog 250.
class COptionsFileTypesBase : public COptionsPage {
 public:
  explicit COptionsFileTypesBase(wxWindow* parent);

  wxCheckBox* m_esm = nullptr;  // 1019
  wxCheckBox* m_ddd = nullptr;  // 1013
  wxCheckBox* m_tgd = nullptr;  // 1121
};

// Page 6, dialog 258.
class COptionsPomrickBase : public COptionsPage {
 public:
  explicit COptionsPomrickBase(wxWindow* parent);

  wxCheckBox* m_import = nullptr;       // 1142
  wxCheckBox* m_importQuiet = nullptr;  // 1019
  wxCheckBox* m_backup = nullptr;       // 1141
  wxCheckBox* m_backupQuiet = nullptr;  // 1020
  wxComboBox* m_drive = nullptr;        // 1162, read-only
  wxButton* m_create = nullptr;         // 1143
};

// Page 7, dialog 251.
class COptionsGeneralBase : public COptionsPage {
 public:
  explicit COptionsGeneralBase(wxWindow* parent);

  wxCheckBox* m_autoUpdate = nullptr;        // 1013
  wxCheckBox* m_startWithSession = nullptr;  // 1131
  wxChoice* m_language = nullptr;            // 1004
};

// Page 8, dialog 214.
class COptionsDisplayBase : public COptionsPage {
 public:
  explicit COptionsDisplayBase(wxWindow* parent);

  wxCheckBox* m_classic = nullptr;  // 1013
};

#pragma once
// The three pages of the settings sheet. Each page starts (reads what it
// shows) when it is first shown; the sheet asks the two setting pages for
// their changes on OK.

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>

#include "readersettings/pages.h"

class wxGenericStaticBitmap;
class wxGenericStaticText;

namespace zorvane::ui {

// Dialog control ids, as the utility's dialogs number them.
enum ControlId : int {
  kIdScPnPCheck = 1000,
  kIdVersionLabel = 1001,
  kIdPauseCheck = 1002,
  kIdExitWithoutRestart = 1003,
  kIdRestartNow = 1004,
  kIdScPnPNote = 1005,
  kIdPauseEdit = 1006,
  kIdPauseLabel = 1007,
  kIdHeading = 1009,
  kIdBanner = 1010,
};

// The colour every page and its controls stand on.
wxColour PageColour();

// What all three pages share: the background, the started flag and the way
// to enable the sheet's OK button.
class ZorvanePage : public wxPanel {
 public:
  ZorvanePage(wxWindow* parent, std::function<void()> enableOk);

  // Starts the page the first time it is shown.
  void StartOnce();
  bool IsInitialised() const { return m_bInitialised; }

 protected:
  virtual void OnStart() = 0;
  // Wrapped text at a left margin, below a gap, both in dialog units.
  wxStaticText* AddText(wxSizer* sizer, int id, const wxString& text, int left, int gap, int width = 244);
  // The page's heading (control 1009) in the sheet's heading font. It is set
  // as the page is made, not when it starts, so that the sheet's size
  // allows for it.
  void AddHeading(wxSizer* sizer, const wxString& text, const wxFont& font);
  void EnableOk() {
    if (m_enableOk) m_enableOk();
  }

 private:
  std::function<void()> m_enableOk;
  bool m_bInitialised = false;
};

class About : public ZorvanePage {
 public:
  About(wxWindow* parent, const wxString& productUrl, std::function<void(const wxString&)> openUrl);

  wxGenericStaticBitmap* Banner() const { return m_banner; }
  wxGenericStaticText* Version() const { return m_version; }

 private:
  void OnStart() override;
  void OnClick(wxMouseEvent& event);

  wxString m_url;
  std::function<void(const wxString&)> m_openUrl;
  wxGenericStaticBitmap* m_banner = nullptr;
  wxGenericStaticText* m_version = nullptr;
};

class ScPnP : public ZorvanePage {
 public:
  ScPnP(wxWindow* parent, MachineStore& store, ZorvaneSystem& system, const wxFont& heading,
        std::function<void()> enableOk);

  bool IsChanged() const { return m_model.IsChanged(m_check->GetValue()); }
  bool Apply() { return m_model.Apply(m_check->GetValue()); }

  wxCheckBox* Check() const { return m_check; }
  wxStaticText* Note() const { return m_note; }

 private:
  void OnStart() override;

  ScPnPModel m_model;
  wxCheckBox* m_check = nullptr;
  wxStaticText* m_note = nullptr;
};

class OKcl : public ZorvanePage {
 public:
  OKcl(wxWindow* parent, MachineStore& store, const wxFont& heading, std::function<void()> enableOk);

  bool IsChanged() const { return m_model.IsChanged(m_check->GetValue(), EditText()); }
  bool IsValid() const { return !IsInitialised() || OKclModel::IsValid(m_check->GetValue(), EditText()); }
  bool Apply() { return m_model.Apply(m_check->GetValue(), EditText()); }

  wxCheckBox* Check() const { return m_check; }
  wxTextCtrl* Edit() const { return m_edit; }

 private:
  void OnStart() override;
  std::string EditText() const { return m_edit->GetValue().ToStdString(); }

  OKclModel m_model;
  wxCheckBox* m_check = nullptr;
  wxTextCtrl* m_edit = nullptr;
};

}  // namespace zorvane::ui

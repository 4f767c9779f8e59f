/*
 * Builds the three pages of the settings window and connects their controls to the models.
 * Constructors only lay out controls and bind events; the stored values are read later, when
 * StartOnce calls the page's OnStart. From then on a user's change to a control calls EnableOk,
 * while values set by the code itself raise no such call. Distances are given in dialog units and
 * converted to pixels, so the layout follows the font. Controls are created with the page as
 * parent, and wx destroys them along with it.
 */
#include "readersettings/ui/pages.h"

#include <wx/generic/statbmpg.h>
#include <wx/generic/stattextg.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include "platform/ui_theme.h"
#include "readersettings/ui/art.h"

namespace zorvane::ui {

// Goes through the theme's Shade, so callers should use this function and not the plain near-white
// colour.
wxColour PageColour() { return platform::theme::Shade(wxColour(252, 253, 254)); }

ZorvanePage::ZorvanePage(wxWindow* parent, std::function<void()> enableOk)
    : wxPanel(parent, wxID_ANY), m_enableOk(std::move(enableOk)) {
  // Set before the controls are made, so that they all inherit it.
  SetBackgroundColour(PageColour());
}

// The flag goes up only after OnStart returns, so a handler that runs while the page is being
// filled still finds it not initialised. Later calls do nothing, which keeps the user's edits from
// being overwritten by a second read.
void ZorvanePage::StartOnce() {
  if (m_bInitialised) return;
  OnStart();
  m_bInitialised = true;
}

// Left, gap and width are in dialog units; gap is the space above the label. The text is wrapped
// here once to a fixed width, so a text changed later would need wrapping again. The label belongs
// to the page, and the pointer returned is only for further use by the caller.
wxStaticText* ZorvanePage::AddText(wxSizer* sizer, int id, const wxString& text, int left, int gap,
                                   int width) {
  auto* label = new wxStaticText(this, id, text);
  label->Wrap(ConvertDialogToPixels(wxSize(width, 0)).GetWidth());
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, gap)).GetHeight());
  sizer->Add(label, 0, wxLEFT | wxRIGHT, ConvertDialogToPixels(wxSize(left, 0)).GetWidth());
  return label;
}

void ZorvanePage::AddHeading(wxSizer* sizer, const wxString& text, const wxFont& font) {
  // Drawn by wx itself: a native label given its own font on a page not yet
  // shown can be laid out in one font and drawn in another.
  auto* label = new wxGenericStaticText(this, kIdHeading, text);
  // The font has to be set before Wrap, which measures the text in the label's current font. A
  // font that is not valid leaves the inherited one in place.
  if (font.IsOk()) label->SetFont(font);
  label->Wrap(ConvertDialogToPixels(wxSize(244, 0)).GetWidth());
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 20)).GetHeight());
  sizer->Add(label, 0, wxLEFT | wxRIGHT, ConvertDialogToPixels(wxSize(14, 0)).GetWidth());
}

// --- About -----------------------------------------------------------------

About::About(wxWindow* parent, const wxString& productUrl, std::function<void(const wxString&)> openUrl)
    : ZorvanePage(parent, {}), m_url(productUrl), m_openUrl(std::move(openUrl)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxSize bannerSize = ConvertDialogToPixels(wxSize(224, 95));
  // The bitmap is drawn at exactly the pixel size the control gets, so it is shown without
  // scaling.
  m_banner =
      new wxGenericStaticBitmap(this, kIdBanner, AboutBanner(bannerSize), wxDefaultPosition, bannerSize);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 5)).GetHeight());
  sizer->Add(m_banner, 0, wxLEFT | wxRIGHT, ConvertDialogToPixels(wxSize(24, 0)).GetWidth());
  AddText(
      sizer, wxID_ANY,
      "Zorvane is a utility that provides easy access to certain settings relating to smart cards and "
      "smart card readers. It keeps them in its machine file for the readers' drivers; pcsc-lite reads "
      "neither, so no restart is needed. Please select the setting you wish to change from the tabs above.",
      14, 7);
  // A window of its own, so that it gets clicks (a plain label may not).
  m_version = new wxGenericStaticText(this, kIdVersionLabel, "Version " ZORVANE_VERSION);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 10)).GetHeight());
  sizer->Add(m_version, 0, wxLEFT, ConvertDialogToPixels(wxSize(14, 0)).GetWidth());
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 10)).GetHeight());
  SetSizer(sizer);
  // Both controls act as one link: the same handler, and a hand cursor to show that they can be
  // clicked.
  for (wxWindow* w : {static_cast<wxWindow*>(m_banner), static_cast<wxWindow*>(m_version)}) {
    w->Bind(wxEVT_LEFT_UP, &About::OnClick, this);
    w->SetCursor(wxCursor(wxCURSOR_HAND));
  }
}

void About::OnStart() {
  const wxString tip = "Go to " + m_url;
  m_banner->SetToolTip(tip);
  m_version->SetToolTip(tip);
}

// An empty callback is allowed and makes the click do nothing. Skip lets wx carry on with its own
// handling of the mouse event.
void About::OnClick(wxMouseEvent& event) {
  if (m_openUrl) m_openUrl(m_url);
  event.Skip();
}

// --- ScPnP -----------------------------------------------------------------

ScPnP::ScPnP(wxWindow* parent, MachineStore& store, ZorvaneSystem& system, const wxFont& heading,
             std::function<void()> enableOk)
    : ZorvanePage(parent, std::move(enableOk)), m_model(store, system) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  AddHeading(
      sizer,
      "You can set the smart card plug and play policy. Where a driver follows it, it searches for PKI "
      "smart card drivers whenever a card is detected, even if you are using cards that do not require "
      "drivers.",
      heading);
  m_note =
      AddText(sizer, kIdScPnPNote,
              "The policy is kept in Zorvane's machine file for the readers' drivers. pcsc-lite does not "
              "read it, so no restart is needed. Un-tick this box to ask that no smart card drivers be "
              "searched for.",
              14, 12);
  m_check = new wxCheckBox(this, kIdScPnPCheck, "Enable smart card plug and play.");
  // Stays disabled until OnStart has read the policy, so the box cannot be changed before it shows
  // the real state.
  m_check->Disable();
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 12)).GetHeight());
  sizer->Add(m_check, 0, wxLEFT, ConvertDialogToPixels(wxSize(24, 0)).GetWidth());
  SetSizer(sizer);
  // Only a click by the user gets here: wxCheckBox::SetValue, as called in OnStart, sends no
  // event.
  m_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableOk(); });
}

// The model has to start first, since InitiallyChecked gives a plain false until the values have
// been read.
void ScPnP::OnStart() {
  m_model.Start();
  m_check->Enable();
  m_check->SetValue(m_model.InitiallyChecked());
  m_check->SetToolTip("Uncheck to ask that drivers are not looked for on every card insertion.");
  Layout();
}

// --- OKcl ------------------------------------------------------------------

OKcl::OKcl(wxWindow* parent, MachineStore& store, const wxFont& heading, std::function<void()> enableOk)
    : ZorvanePage(parent, std::move(enableOk)), m_model(store) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  AddHeading(
      sizer,
      "You can change the behaviour of an Omnikey 5321 dual-interface reader to help prevent applications "
      "from detecting a dual-interface or hybrid card when the contact interface of a card is required.",
      heading);
  AddText(sizer, kIdPauseLabel,
          "Set the number of milliseconds that a dual interface Omnikey smart card reader should ignore "
          "contactless cards after a contact smart card is inserted.",
          14, 12);
  m_check = new wxCheckBox(this, kIdPauseCheck,
                           "Disable the contactless module for Omnikey readers for the time below");
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 12)).GetHeight());
  sizer->Add(m_check, 0, wxLEFT | wxRIGHT, ConvertDialogToPixels(wxSize(24, 0)).GetWidth());

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The validator lets only digits be typed, but that does not bound the number: ten characters
  // allow 9999999999, above the 32-bit limit of 4294967295, so the model's own range check is
  // still needed.
  m_edit = new wxTextCtrl(this, kIdPauseEdit, wxEmptyString, wxDefaultPosition,
                          wxSize(ConvertDialogToPixels(wxSize(48, 0)).GetWidth(), -1), 0,
                          wxTextValidator(wxFILTER_DIGITS));
  m_edit->SetMaxLength(OKclModel::kMaxEditLength);
  // The edit is usable only while the box is ticked; OnStart and the box's handler keep the two in
  // step.
  m_edit->Disable();
  row->Add(m_edit, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(new wxStaticText(this, wxID_ANY, "milliseconds"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
           ConvertDialogToPixels(wxSize(5, 0)).GetWidth());
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 10)).GetHeight());
  sizer->Add(row, 0, wxLEFT, ConvertDialogToPixels(wxSize(38, 0)).GetWidth());
  AddText(sizer, wxID_ANY, "Enter 0 to turn the contactless reader off until the contact card is removed.",
          38, 8, 220);
  AddText(
      sizer, wxID_ANY,
      "The time is kept in Zorvane's machine file for the reader's driver. pcsc-lite does not read it, so "
      "no restart is needed.",
      14, 10);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 12)).GetHeight());
  SetSizer(sizer);

  // Ticking starts the edit at "0", which is a valid setting and not an empty one; unticking
  // clears it, as the value is then to be deleted. ChangeValue sends no text event, so EnableOk is
  // called here once for either direction.
  m_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (m_check->GetValue()) {
      m_edit->Enable();
      m_edit->ChangeValue("0");
    } else {
      m_edit->ChangeValue(wxEmptyString);
      m_edit->Disable();
    }
    EnableOk();
  });
  // Reached by typing and pasting. The test keeps any text event that comes before the page has
  // started from counting as a user's change.
  m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (IsInitialised()) EnableOk();
  });
}

// Whether a value exists decides the box, not its size: a stored 5000 gives a ticked box and
// "5000", a stored 0 also a ticked box with "0", and a missing value an unticked box with an
// empty, disabled edit.
void OKcl::OnStart() {
  m_model.Start();
  const auto v = m_model.StoredValue();
  m_check->SetValue(v.has_value());
  // ChangeValue and not SetValue, which would send a text event as if the user had typed.
  m_edit->ChangeValue(v ? wxString::FromUTF8(OKclModel::EditText(*v)) : wxString());
  m_edit->Enable(v.has_value());
  m_check->SetToolTip(
      "Temporarily turn off the contactless module of the reader after insertion of a contact card");
  m_edit->SetToolTip(
      "Enter a number of milliseconds to disable the contactless module. 0 will disable it until the card is "
      "removed");
}

}  // namespace zorvane::ui

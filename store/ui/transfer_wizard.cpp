/*
 * Leads the user through what to send and where to, on up to three pages. Each page has a model
 * that holds the decisions: an event changes the model, and Apply copies the result to the
 * controls and passes the model's button flags to the sheet. The sheet carries m_selection from
 * page 1 to the later ones. Only e-mail goes on to page 3; the other targets finish on page 2.
 * Finish and Cancel both set m_result and leave through End, which also frees the main frame's
 * busy flag.
 */
#include "store/ui/transfer_wizard.h"

#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stockitem.h>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {

// Texts with stored files' names in them: a name is the file system's bytes,
// shown with replacement characters where it is not UTF-8.
wxString W(const std::string& text) { return wxString::FromUTF8(pages::ValidUtf8(text)); }
wxString Text(int n) { return W(g_TextTable.GetText(n)); }

wxStaticText* BoldLabel(wxWindow* parent, int id, const wxString& text) {
  auto* label = new wxStaticText(parent, id, text);
  // GetFont returns a copy, so the changes take effect only once SetFont hands it back.
  wxFont font = label->GetFont();
  font.MakeBold();
  font.SetPointSize(font.GetPointSize() + 1);
  label->SetFont(font);
  return label;
}

// Puts a radio button's state as the model says: on for the choice, else
// off; a disabled one is also cleared.
void SetRadio(wxRadioButton* radio, const std::string& text, bool enabled, bool chosen) {
  radio->SetLabel(W(text));
  radio->Enable(enabled);
  // SetValue sends no radio button event, so a handler of that event can call Apply without being
  // entered again.
  radio->SetValue(chosen);
}

}  // namespace

// ---- page 1 -----------------------------------------------------------------------

CTransferWizzardDlg1::CTransferWizzardDlg1(CTransferPropertySheet* sheet, wxWindow* parent,
                                           const TransferWizardInputs& inputs)
    : wxPanel(parent, IDD_TRANSFER_WIZARD_1), m_sheet(sheet), m_model(inputs) {
  SetBackgroundColour(StorePanelColour());
  m_heading = BoldLabel(this, IDC_WIZ1_HEADING, W(m_model.heading));
  // wxRB_GROUP starts a group that the next two radio buttons join, so they must be created
  // directly after this one to exclude each other.
  m_all =
      new wxRadioButton(this, IDC_WIZ1_ALL, W(m_model.allText), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_selected = new wxRadioButton(this, IDC_WIZ1_SELECTED, W(m_model.selectedText));
  m_related = new wxRadioButton(this, IDC_WIZ1_RELATED, W(m_model.relatedText));
  // The count of 0 here and in the label below holds the place until the page is first activated
  // and Apply writes the model's texts.
  m_omit = new wxCheckBox(this, IDC_WIZ1_OMIT_SENT, W(g_TextTable.FormatText(1906, 0u)));
  m_omit->SetValue(true);
  m_count = new wxStaticText(this, IDC_WIZ1_COUNT, W(g_TextTable.FormatText(1915, 0u)));

  const int gap = FromDIP(10);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_heading, 0, wxBOTTOM, 2 * gap);
  for (wxWindow* w :
       {static_cast<wxWindow*>(m_all), static_cast<wxWindow*>(m_selected), static_cast<wxWindow*>(m_related)})
    sizer->Add(w, 0, wxLEFT | wxBOTTOM, gap);
  sizer->AddSpacer(gap);
  sizer->Add(m_omit, 0, wxLEFT, gap);
  sizer->AddStretchSpacer();
  sizer->Add(m_count, 0, wxLEFT | wxTOP, gap);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(sizer, 1, wxEXPAND | wxALL, 2 * gap);
  SetSizer(outer);

  // The handlers tell the model and then redraw everything, so that whatever else the model
  // changed along with the choice shows too.
  m_all->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    m_model.Choose(SendChoice::All);
    Apply();
  });
  m_selected->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    m_model.Choose(SendChoice::Selected);
    Apply();
  });
  m_related->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    m_model.Choose(SendChoice::Related);
    Apply();
  });
  m_omit->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    m_model.SetOmit(m_omit->GetValue());
    Apply();
  });
}

// Brings all controls in line with the model and has to follow each change of it. The choice of
// all files is always enabled; the other two depend on the model. An empty omit or count text
// falls back to the wording with 0.
void CTransferWizzardDlg1::Apply() {
  SetRadio(m_all, m_model.allText, true, m_model.choice == SendChoice::All);
  SetRadio(m_selected, m_model.selectedText, m_model.selectedEnabled, m_model.choice == SendChoice::Selected);
  SetRadio(m_related, m_model.relatedText, m_model.relatedEnabled, m_model.choice == SendChoice::Related);
  m_omit->SetLabel(W(m_model.omitText.empty() ? g_TextTable.FormatText(1906, 0u) : m_model.omitText));
  m_omit->SetValue(m_model.omit);
  m_count->SetLabel(W(m_model.countText.empty() ? g_TextTable.FormatText(1915, 0u) : m_model.countText));
  m_sheet->SetWizardButtons(m_model.buttons);
  // The new labels may need more or less room than the old ones.
  Layout();
}

void CTransferWizzardDlg1::OnSetActive(bool cameBack) {
  // Flags of 0 disable Back and Next and hide Finish while the model prepares the page; Apply then
  // sets the buttons the model allows.
  m_sheet->SetWizardButtons(0);
  m_model.OnSetActive(cameBack);
  Apply();
}

// False keeps the sheet on this page, as OnNext moves on only after true. out is the sheet's
// m_selection, which the later pages work from.
bool CTransferWizzardDlg1::OnWizardNext(SendSelection& out) { return m_model.Next(out); }

// ---- page 2 -----------------------------------------------------------------------

CTransferWizzardDlg2::CTransferWizzardDlg2(CTransferPropertySheet* sheet, wxWindow* parent,
                                           const std::string& settingsFile)
    : wxPanel(parent, IDD_TRANSFER_WIZARD_2), m_sheet(sheet), m_model(settingsFile) {
  SetBackgroundColour(StorePanelColour());
  m_heading = BoldLabel(this, IDC_WIZ2_HEADING, W(m_model.heading));
  m_text = new wxStaticText(this, IDC_WIZ2_TEXT, W(g_TextTable.FormatText(1910, 0)));
  m_email = new wxRadioButton(this, IDC_WIZ2_EMAIL, W(m_model.emailText), wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
  m_folder = new wxRadioButton(this, IDC_WIZ2_FOLDER, W(m_model.folderText));
  m_stick = new wxRadioButton(this, IDC_WIZ2_STICK, W(m_model.stickText));

  const int gap = FromDIP(10);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_heading, 0, wxBOTTOM, gap);
  sizer->Add(m_text, 0, wxBOTTOM, 2 * gap);
  for (wxWindow* w :
       {static_cast<wxWindow*>(m_email), static_cast<wxWindow*>(m_folder), static_cast<wxWindow*>(m_stick)})
    sizer->Add(w, 0, wxLEFT | wxBOTTOM, gap);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(sizer, 1, wxEXPAND | wxALL, 2 * gap);
  SetSizer(outer);

  // Makes one handler per target. The target is captured by value because the handler is called
  // long after this constructor has returned.
  const auto choose = [this](SendTarget target) {
    return [this, target](wxCommandEvent&) {
      m_model.Choose(target);
      Apply();
    };
  };
  m_email->Bind(wxEVT_RADIOBUTTON, choose(SendTarget::Email));
  m_folder->Bind(wxEVT_RADIOBUTTON, choose(SendTarget::Folder));
  m_stick->Bind(wxEVT_RADIOBUTTON, choose(SendTarget::Stick));
  // Not Apply: the sheet builds its pages before its buttons, so SetWizardButtons would use
  // buttons that do not exist yet.
  ApplyControls();
}

void CTransferWizzardDlg2::Apply() {
  ApplyControls();
  m_sheet->SetWizardButtons(m_model.buttons);
}

void CTransferWizzardDlg2::ApplyControls() {
  // Before the first activation the model may have no text yet; the wording with 0 then stands in.
  m_text->SetLabel(W(m_model.text.empty() ? g_TextTable.FormatText(1910, 0) : m_model.text));
  SetRadio(m_email, m_model.emailText, m_model.choicesEnabled, m_model.target == SendTarget::Email);
  SetRadio(m_folder, m_model.folderText, m_model.choicesEnabled, m_model.target == SendTarget::Folder);
  SetRadio(m_stick, m_model.stickText, m_model.choicesEnabled, m_model.target == SendTarget::Stick);
  Layout();
}

void CTransferWizzardDlg2::OnSetActive(unsigned files) {
  // The model has to take in the file count first, since Apply only copies what the model holds.
  m_model.OnSetActive(files);
  Apply();
}

// ---- page 3 -----------------------------------------------------------------------

CTransferWizzardDlg3::CTransferWizzardDlg3(CTransferPropertySheet* sheet, wxWindow* parent,
                                           const std::string& settingsFile)
    : wxPanel(parent, IDD_TRANSFER_WIZARD_3), m_sheet(sheet), m_model(settingsFile) {
  SetBackgroundColour(StorePanelColour());
  m_text = BoldLabel(this, IDC_WIZ3_TEXT, W(g_TextTable.FormatText(1916, 0u)));
  auto* toLabel = new wxStaticText(this, IDC_WIZ3_TO_LABEL, W(m_model.toLabel));
  auto* fromLabel = new wxStaticText(this, IDC_WIZ3_FROM_LABEL, W(m_model.fromLabel));
  auto* subjectLabel = new wxStaticText(this, IDC_WIZ3_SUBJECT_LABEL, W(m_model.subjectLabel));
  auto* attachLabel = new wxStaticText(this, IDC_WIZ3_ATTACH_LABEL, W(m_model.attachLabel));
  m_to = new wxTextCtrl(this, IDC_WIZ3_TO, W(m_model.to));
  m_from = new wxTextCtrl(this, IDC_WIZ3_FROM, W(m_model.from));
  m_subject = new wxTextCtrl(this, IDC_WIZ3_SUBJECT, W(m_model.subject));
  m_files = new wxTextCtrl(this, IDC_WIZ3_FILES, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(70)),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  // The edits keep the ground of an edit (the disabled file list too), the
  // theme's, as their text is.
  for (wxTextCtrl* edit : {m_to, m_from, m_subject, m_files})
    edit->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  m_files->Disable();

  const int gap = FromDIP(10);
  auto* grid = new wxFlexGridSizer(2, gap / 2, gap);
  grid->AddGrowableCol(1);
  // Rows count from 0, so 3 is the file list, which takes the spare height as column 1 takes the
  // spare width. A row added above the list must raise this number.
  grid->AddGrowableRow(3);
  const auto row = [&](wxStaticText* label, wxWindow* edit, int flags) {
    grid->Add(label, 0, flags);
    grid->Add(edit, 1, wxEXPAND);
  };
  row(toLabel, m_to, wxALIGN_CENTER_VERTICAL);
  row(fromLabel, m_from, wxALIGN_CENTER_VERTICAL);
  row(subjectLabel, m_subject, wxALIGN_CENTER_VERTICAL);
  row(attachLabel, m_files, wxALIGN_TOP | wxTOP);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_text, 0, wxBOTTOM, 2 * gap);
  sizer->Add(grid, 1, wxEXPAND);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(sizer, 1, wxEXPAND | wxALL, 2 * gap);
  SetSizer(outer);

  // Reports each edit of the address to the model and passes on the buttons it then allows. The
  // rest of the page is not redrawn, so typing is not disturbed. Bound after the control got its
  // first text, so only later changes count.
  m_to->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    m_model.OnToChanged(m_to->GetValue().utf8_string());
    m_sheet->SetWizardButtons(m_model.buttons);
  });
}

// Leaves the address and the subject alone, so what the user typed there survives a step back and
// forth. The sender and the file list are written anew from the model each time.
void CTransferWizzardDlg3::Apply() {
  m_text->SetLabel(W(m_model.text));
  // ChangeValue, unlike SetValue, sends no text event.
  m_from->ChangeValue(W(m_model.from));
  m_from->Enable(m_model.fromEnabled);
  m_files->ChangeValue(W(m_model.fileBox));
  m_sheet->SetWizardButtons(m_model.buttons);
  Layout();
}

void CTransferWizzardDlg3::OnSetActive(CFileStore& store, const SendSelection& selection) {
  m_model.OnSetActive(store, selection);
  Apply();
}

int CTransferWizzardDlg3::OnWizardFinish() {
  // Sender and subject edits are not tracked while typing, so all three fields are read from the
  // controls here. The order is sender, address, subject.
  return m_model.Finish(m_from->GetValue().utf8_string(), m_to->GetValue().utf8_string(),
                        m_subject->GetValue().utf8_string());
}

// ---- the sheet --------------------------------------------------------------------

CTransferPropertySheet::CTransferPropertySheet(wxWindow* parent, CFileStore& store,
                                               const TransferWizardInputs& inputs, const std::string& caption,
                                               const std::string& settingsFile)
    : wxDialog(parent, wxID_ANY, caption.empty() ? Text(1900) : W(caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_store(store),
      m_inputs(inputs) {
  // An empty settingsFile means the program's own settings; pages 2 and 3 both get the file
  // settled here.
  const std::string settings = settingsFile.empty() ? g_SettingsFile : settingsFile;
  SetBackgroundColour(StorePanelColour());
  // A wxSimplebook has no tabs, so the user changes pages through the sheet's buttons alone.
  m_book = new wxSimplebook(this);
  m_book->SetBackgroundColour(StorePanelColour());
  m_page1 = new CTransferWizzardDlg1(this, m_book, inputs);
  m_page2 = new CTransferWizzardDlg2(this, m_book, settings);
  m_page3 = new CTransferWizzardDlg3(this, m_book, settings);
  // The order of these calls gives the page numbers 0, 1 and 2 that ShowPage, OnNext and OnFinish
  // rely on.
  m_book->AddPage(m_page1, wxString());
  m_book->AddPage(m_page2, wxString());
  m_book->AddPage(m_page3, wxString());
  m_book->SetMinSize(FromDIP(wxSize(470, 270)));

  // The toolkit's own wizard labels, as the system's wizard shows its own.
  m_back = new wxButton(this, wxID_BACKWARD, _("< &Back"));
  m_next = new wxButton(this, wxID_FORWARD, _("&Next >"));
  m_finish = new wxButton(this, wxID_APPLY, _("&Finish"));
  m_cancel = new wxButton(this, wxID_CANCEL, wxGetStockLabel(wxID_CANCEL));
  const int gap = FromDIP(10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_back, 0);
  buttons->Add(m_next, 0);
  buttons->Add(m_finish, 0);
  buttons->Add(m_cancel, 0, wxLEFT, gap);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_book, 1, wxEXPAND);
  sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, gap);
  SetSizer(sizer);
  // Next and Finish take turns in the same place. Hidden before Fit, Finish adds nothing to the
  // width.
  m_finish->Hide();
  Fit();
  SetMinSize(GetSize());
  CentreOnParent();

  m_back->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBack(); });
  m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
  m_finish->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFinish(); });
  m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  // Makes Esc act as a press of Cancel, so it ends in OnCancel as well.
  SetEscapeId(wxID_CANCEL);
  // Closing the sheet counts as Cancel.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });

  // Has to come last: activating page 1 calls SetWizardButtons, which needs the buttons made
  // above.
  ShowPage(0);
}

CTransferPropertySheet::~CTransferPropertySheet() {
  // Once ended, the flag may already be the send worker's own again.
  if (!m_ended) ClearBusy();
}

void CTransferPropertySheet::ClearBusy() {
  // The Send Files command set the flag before the sheet opened.
  mainframe::SetBusy(false);
}

// Next and Finish are never shown together. kWizardBack | kWizardNext shows Next and enables it
// with Back; kWizardBack | kWizardFinish hides Next and shows Finish enabled. Without either of
// the two, Next stays visible but disabled.
void CTransferPropertySheet::SetWizardButtons(unsigned flags) {
  m_buttons = flags;
  m_back->Enable((flags & kWizardBack) != 0);
  const bool finish = (flags & kWizardFinish) != 0;
  m_next->Show(!finish);
  m_finish->Show(finish);
  m_next->Enable((flags & kWizardNext) != 0);
  m_finish->Enable(finish);
  Layout();
}

void CTransferPropertySheet::ShowPage(int page) {
  // ChangeSelection sends no page events, so the switch below activates the page itself. Each
  // visit activates it again, coming back included.
  m_book->ChangeSelection(static_cast<std::size_t>(page));
  switch (page) {
    case 0:
      m_page1->OnSetActive(m_cameBack);
      break;
    case 1:
      // OnNext has had page 1 fill m_selection before it shows this page.
      m_page2->OnSetActive(m_selection.files);
      break;
    default:
      m_page3->OnSetActive(m_store, m_selection);
      break;
  }
}

void CTransferPropertySheet::OnBack() {
  // Without this, page -1 would become a huge index in ShowPage's cast.
  if (CurrentPage() == 0) return;
  // Any step back sets this, from page 3 to page 2 too, and page 1 is told of it when next
  // activated.
  m_cameBack = true;
  ShowPage(CurrentPage() - 1);
}

void CTransferPropertySheet::OnNext() {
  // A refusal by page 1 leaves the sheet where it is. On page 2 only e-mail leads on; for the
  // other targets this does nothing.
  if (CurrentPage() == 0) {
    if (m_page1->OnWizardNext(m_selection)) ShowPage(1);
  } else if (CurrentPage() == 1 && m_page2->Model().target == SendTarget::Email) {
    m_page2->Model().Next();
    ShowPage(2);
  }
}

void CTransferPropertySheet::OnFinish() {
  if (CurrentPage() == 1)
    m_result = m_page2->Model().Finish();
  else if (CurrentPage() == 2)
    m_result = m_page3->OnWizardFinish();
  // wxID_OK says only that Finish was pressed; what came of it is in m_result, set before the
  // sheet ends.
  End(wxID_OK);
}

void CTransferPropertySheet::OnCancel() {
  // Replaces any earlier result, so a cancelled sheet never reports a send.
  m_result = kWizardNothing;
  End(wxID_CANCEL);
}

void CTransferPropertySheet::End(int code) {
  // Before the caller starts the chosen send, whose worker sets the flag.
  if (!m_ended) ClearBusy();
  // Set after the flag is freed, so neither a second End nor the destructor clears it again when a
  // send may own it.
  m_ended = true;
  // EndModal is valid only under ShowModal; a modeless sheet is just hidden, not destroyed.
  if (IsModal())
    EndModal(code);
  else
    Hide();
}

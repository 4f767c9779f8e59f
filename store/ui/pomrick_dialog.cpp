/*
 * Puts the questions about an arrived stick to the user and hands the answers to the arrival
 * logic. A drive given to OnVolumeArrival goes to m_arrival, which calls back into
 * CPomrickDialog::Ask when it wants an answer. Ask builds a CPomrickPrompt for that one question,
 * runs it modally and returns what the user chose.
 */
#include "store/ui/pomrick_dialog.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"
#include "store/file_store.h"
#include "store/ui/store_ui_colours.h"

namespace {

// The dialog's brush, COLORREF 0xF5F7F7.

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

}  // namespace

CPomrickPrompt::CPomrickPrompt(wxWindow* parent, StickPromptMode mode, unsigned count)
    : wxDialog(parent, IDD_POMRICK, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  const bool backup = mode == StickPromptMode::Backup;
  // "Kestrum Import" or "Kestrum Backup Data".
  SetTitle(Text(2) + " " + Text(backup ? 104 : 182));
  SetBackgroundColour(StorePanelColour());

  auto* icon = new wxStaticBitmap(this, wxID_ANY, LoadProgramIcon(48));
  // Only the import question has a number in it; count is ignored for a backup.
  const std::string question = backup ? g_TextTable.GetText(1573) : g_TextTable.FormatText(1572, count);
  m_text = new wxStaticText(this, IDC_POMRICK_TEXT, wxString::FromUTF8(question));
  m_auto = new wxCheckBox(this, IDC_POMRICK_AUTO, Text(1574));
  m_yes = new wxButton(this, IDC_POMRICK_YES, Text(1575));
  m_no = new wxButton(this, IDC_POMRICK_NO, Text(1576));

  const int gap = FromDIP(12);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(icon, 0, wxALIGN_TOP | wxRIGHT, gap);
  top->Add(m_text, 1, wxALIGN_CENTER_VERTICAL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_yes, 0, wxRIGHT, FromDIP(6));
  buttons->Add(m_no, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top, 0, wxEXPAND | wxALL, gap);
  sizer->Add(m_auto, 0, wxLEFT | wxRIGHT, gap);
  sizer->AddSpacer(gap);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(sizer);
  SetMinSize(GetSize());
  m_yes->SetDefault();
  CentreOnParent();

  // Esc and the title bar's close button leave without an answer.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // EndModal is valid only while ShowModal runs, hence the test; otherwise the key goes on to
    // the normal handling.
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal())
      EndModal(wxID_CANCEL);
    else
      event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      event.Skip();
  });

  // Each button ends the loop with its own id, which Ask compares to tell Yes and No from a closed
  // window.
  m_yes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(IDC_POMRICK_YES); });
  m_no->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(IDC_POMRICK_NO); });
}

StickPromptAnswer CPomrickPrompt::Ask() {
  StickPromptAnswer answer;
  const int result = ShowModal();
  // Yes gives yes true and closed false, No gives both false, and any other result gives yes false
  // and closed true.
  answer.yes = result == IDC_POMRICK_YES;
  // Esc or the title bar's close button: no answer, nothing saved.
  answer.closed = result != IDC_POMRICK_YES && result != IDC_POMRICK_NO;
  // EndModal hides the window but keeps its controls, so the box can still be read. Its state is
  // passed on even when closed is true.
  answer.dontAskAgain = m_auto->GetValue();
  return answer;
}

// The callback captures this, so the object must stay where it was built. m_arrival is declared
// last and so destroyed first, while the members Ask uses still exist.
CPomrickDialog::CPomrickDialog(wxWindow* parent, CFileStore& store)
    : m_parent(parent),
      m_arrival(store, [this](StickPromptMode mode, unsigned count) { return Ask(mode, count); }) {}

CPomrickDialog::~CPomrickDialog() {
  // The installed handler holds a bare this and must not outlive the object. An object that never
  // registered leaves the main frame's handler alone.
  if (m_bRegistered) mainframe::SetVolumeArrivalHandler({});
}

void CPomrickDialog::RegisterArrivalCallback() {
  mainframe::SetVolumeArrivalHandler([this](const std::string& drive) { return OnVolumeArrival(drive); });
  m_bRegistered = true;
}

bool CPomrickDialog::OnVolumeArrival(const std::string& drive) { return m_arrival.OnVolumeArrival(drive); }

StickPromptAnswer CPomrickDialog::Ask(StickPromptMode mode, unsigned count) {
  CPomrickPrompt prompt(m_parent, mode, count);
  // Points at a local object, so it is set back to null before the prompt goes out of scope.
  m_prompt = &prompt;
  const StickPromptAnswer answer = prompt.Ask();
  m_prompt = nullptr;
  return answer;
}

/*
 * Lays out a label and three radio buttons in a row and keeps m_nSlot in step with the checked
 * one. A click passes through the handler bound in the constructor, which stores the slot before
 * it calls m_onSlotChanged. SetSlot stores and checks a slot without that call, so code can set
 * the choice without being called back.
 */
#include "viewer/ui/slot_select_dlg.h"

#include <wx/sizer.h>

#include <algorithm>

#include "core/text_table.h"
#include "core/ui/child_panel.h"
#include "core/ui/fonts.h"

CSlotSelectDlg::CSlotSelectDlg(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  ApplyChildPanelBackground(this);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  m_pLabel = new wxStaticText(this, IDC_SLOT_LABEL, wxString::FromUTF8(g_TextTable.GetText(260)));
  sizer->Add(m_pLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(8));
  constexpr int kIds[3] = {IDC_SLOT_DRIVER, IDC_SLOT_CODRIVER, IDC_SLOT_BOTH};
  for (int slot = 0; slot < 3; ++slot) {
    // wxRB_GROUP on the first button starts the group the next two join, so checking one clears
    // the others.
    m_pRadios[slot] = new wxRadioButton(this, kIds[slot], wxString::FromUTF8(g_TextTable.GetText(261 + slot)),
                                        wxDefaultPosition, wxDefaultSize, slot == 0 ? wxRB_GROUP : 0);
    sizer->Add(m_pRadios[slot], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    m_pRadios[slot]->Bind(wxEVT_RADIOBUTTON, [this, slot](wxCommandEvent&) {
      if (slot == m_nSlot) return;
      m_nSlot = slot;
      if (m_onSlotChanged) m_onSlotChanged(slot);
    });
  }
  if (g_MainFont.IsOk()) {
    m_pLabel->SetFont(g_MainFont);
    for (wxRadioButton* radio : m_pRadios) radio->SetFont(g_MainFont);
  }
  // The choice shown is the one in effect: both slots at first.
  SetSlot(m_nSlot);
  SetSizer(sizer);
  // 287 x 20 dialog units high, or what the choices need.
  const wxSize size = ConvertDialogToPixels(wxSize(287, 20));
  // The minimum is set once, with the controls visible, so hiding them later does not shrink the
  // strip.
  SetMinSize(wxSize(sizer->GetMinSize().x, std::max(size.y, sizer->GetMinSize().y)));
}

void CSlotSelectDlg::ShowControls(bool show) {
  m_pLabel->Show(show);
  for (wxRadioButton* radio : m_pRadios) radio->Show(show);
  Layout();
}

bool CSlotSelectDlg::AreControlsShown() const { return m_pLabel->IsShown(); }

void CSlotSelectDlg::SetSlot(int slot) {
  // A value such as -1 or 3 becomes kSlotBoth (2), which keeps the index into the three buttons in
  // range.
  if (slot < kSlotDriver || slot > kSlotBoth) slot = kSlotBoth;
  m_nSlot = slot;
  m_pRadios[slot]->SetValue(true);
}

wxRadioButton* CSlotSelectDlg::GetRadio(int slot) const {
  return slot >= 0 && slot < 3 ? m_pRadios[slot] : nullptr;
}

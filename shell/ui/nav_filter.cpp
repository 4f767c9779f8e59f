/*
 * Builds the bar from a label and a choice and holds the chosen entry as an index. A user's choice
 * goes through the bound handler to the owner's callback.
 */
#include "shell/ui/nav_filter.h"

#include <wx/sizer.h>

#include "core/text_table.h"
#include "core/ui/child_panel.h"
#include "core/ui/fonts.h"
#include "resources/resource_ids.h"
#include "shell/nav_lists.h"

namespace {

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

}  // namespace

CNavFilter::CNavFilter(wxWindow* parent, int filterIndex)
    : wxPanel(parent, IDD_NAV_FILTER, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
  ApplyChildPanelBackground(this);
  m_label = new wxStaticText(this, IDC_NAV_FILTER_LABEL, Text(250));
  m_combo = new wxChoice(this, IDC_NAV_FILTER_COMBO);
  // Entry 0 takes text 251 and entry 1 text 252, so the texts must stay consecutive and in filter
  // order.
  for (int entry = 0; entry < kNavFilterCount; ++entry) m_combo->Append(Text(251 + entry));
  if (g_MainFont.IsOk()) {
    m_label->SetFont(g_MainFont);
    m_combo->SetFont(g_MainFont);
  }
  SetFilterIndex(filterIndex);

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(m_label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(6));
  sizer->Add(m_combo, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, FromDIP(4));
  SetSizerAndFit(sizer);

  m_combo->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    const int chosen = m_combo->GetSelection();
    // Picking the entry already in force would only make the owner fill its lists again for
    // nothing.
    if (chosen == wxNOT_FOUND || chosen == m_nFilter) return;
    m_nFilter = chosen;
    if (m_onChange) m_onChange(m_nFilter);
  });
}

void CNavFilter::SetFilterIndex(int filterIndex) {
  // An index out of range, such as -1, falls back to 0.
  m_nFilter = filterIndex >= 0 && filterIndex < kNavFilterCount ? filterIndex : 0;
  m_combo->SetSelection(m_nFilter);
}

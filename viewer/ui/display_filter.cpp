/*
 * Two small bars: one lists the related stored files and switches the window to the chosen one,
 * the other is a check box that reports clicks through a callback. The list is sorted, so a row's
 * position differs from its index in the entries; each row carries that index as client data, and
 * lookups go through it. A choice is checked against the file store before the owning frame is
 * asked to open the file. Until a choice passes, the last accepted row is remembered so that the
 * selection can go back to it.
 */
#include "viewer/ui/display_filter.h"

#include <wx/sizer.h>

#include <algorithm>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/child_panel.h"
#include "core/ui/fonts.h"
#include "core/ui/message_box.h"
#include "store/file_store.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_windows.h"

namespace {

// The height a bar of that many dialog units has at least.
void FitBar(wxWindow* bar, wxSizer* sizer, const wxSize& dialogUnits) {
  const wxSize size = bar->ConvertDialogToPixels(dialogUnits);
  // Only the height of the dialog-unit size counts, the width comes from the sizer. The larger
  // height wins, so a big font is not cut off.
  bar->SetMinSize(wxSize(sizer->GetMinSize().x, std::max(size.y, sizer->GetMinSize().y)));
}

}  // namespace

CDisplayFilter::CDisplayFilter(wxWindow* parent, CDisplayFrame& frame)
    : wxPanel(parent, IDD_DISPLAY_FILTER), m_frame(frame) {
  ApplyChildPanelBackground(this);
  m_pLabel = new wxStaticText(this, IDC_FILE_LABEL, wxString::FromUTF8(g_TextTable.GetText(970)));
  m_pCombo = new wxChoice(this, IDC_FILE_COMBO, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
  if (g_MainFont.IsOk()) {
    m_pLabel->SetFont(g_MainFont);
    m_pCombo->SetFont(g_MainFont);
  }
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(m_pLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(8));
  sizer->Add(m_pCombo, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, FromDIP(4));
  SetSizer(sizer);
  FitBar(this, sizer, wxSize(497, 28));
  m_pCombo->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { OnFileChosen(event.GetSelection()); });
}

void CDisplayFilter::Fill(const RelatedFiles& files) {
  m_pCombo->Clear();
  m_entries = files.entries;
  // -1 means no row is accepted yet; passed to SetSelection it clears the selection.
  m_nAccepted = -1;
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    m_pCombo->Append(wxString::FromUTF8(m_entries[i].text), reinterpret_cast<void*>(i));
  // The opened file is entry 0; the sorted list put it somewhere.
  for (unsigned int pos = 0; pos < m_pCombo->GetCount(); ++pos) {
    // With texts C, A, B the sorted rows A, B, C carry 1, 2, 0, so row 2 is selected.
    if (reinterpret_cast<std::size_t>(m_pCombo->GetClientData(pos)) == 0 && !m_entries.empty()) {
      m_pCombo->SetSelection(static_cast<int>(pos));
      m_nAccepted = static_cast<int>(pos);
    }
  }
  // Wide enough for the longest entry.
  m_pCombo->SetMinSize(wxSize(std::max(m_pCombo->GetBestSize().x, FromDIP(260)), -1));
  GetSizer()->SetItemMinSize(m_pCombo, m_pCombo->GetMinSize());
  Layout();
}

// The pointer returned points into m_entries, so it holds only until the next Fill.
const RelatedFileEntry* CDisplayFilter::GetEntry(int position) const {
  if (position < 0 || static_cast<unsigned int>(position) >= m_pCombo->GetCount()) return nullptr;
  const auto index =
      reinterpret_cast<std::size_t>(m_pCombo->GetClientData(static_cast<unsigned int>(position)));
  return index < m_entries.size() ? &m_entries[index] : nullptr;
}

void CDisplayFilter::OnFileChosen(int position) {
  const RelatedFileEntry* entry = GetEntry(position);
  if (entry == nullptr || position == m_nAccepted) return;
  // The index may have changed since the list was filled: the file must
  // still be there, and its record decides.
  std::optional<StoredFileRecord> record;
  if (CFileStore* store = m_frame.Services().store) {
    CFileStore::IndexLock lock(*store);
    if (lock) {
      // The record is copied while the lock is held, so nothing points into the index afterwards.
      // Without the lock the record stays empty and the choice is undone as if the file were gone.
      if (const StoredFileRecord* r = store->FindRecordByPath(entry->path, false)) record = *r;
    }
  }
  if (!record) {
    m_pCombo->SetSelection(m_nAccepted);
    return;
  }
  if (!record->m_bHasPeriod) {
    m_pCombo->SetSelection(m_nAccepted);
    // Over the display window the user works in: the main window, as
    // owner, would come to the front and stay there.
    ShowMessageBoxOver(wxGetTopLevelParent(this), g_TextTable.GetText(310), MessageButtons::Ok,
                       MessageIcon::Information);
    return;
  }
  m_nAccepted = position;
  CDispFrame& owner = m_frame.Owner();
  owner.m_nFileKind = record->m_nType;
  // The opening waits until this handler has returned, because replacing the document destroys
  // this bar with the old part of the window.
  owner.OpenDocumentLater(record->m_szPath);
}

// ---- select-all bar ----

CActivityFilter::CActivityFilter(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  ApplyChildPanelBackground(this);
  m_pCheck = new wxCheckBox(this, IDC_SELECT_ALL, wxString::FromUTF8(g_TextTable.GetText(290)));
  if (g_MainFont.IsOk()) m_pCheck->SetFont(g_MainFont);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(m_pCheck, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(6));
  SetSizer(sizer);
  FitBar(this, sizer, wxSize(60, 20));
  m_pCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    if (m_onSelectAll) m_onSelectAll(event.IsChecked());
  });
}

// SetValue sends no check box event, so setting the box from code does not call m_onSelectAll.
void CActivityFilter::SetChecked(bool checked) { m_pCheck->SetValue(checked); }

bool CActivityFilter::IsChecked() const { return m_pCheck->GetValue(); }

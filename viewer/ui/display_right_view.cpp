/*
 * Shows the report lists for the days chosen in the left view and exports or prints the one on the
 * selected sub-tab. OnInitialUpdate builds one ListSlot per sub-tab, holding the control, its row
 * model and its column widths, so a sub-tab's index is also the index into m_lists. Refresh
 * refills the models from the document, then tells the controls and fits their columns. The
 * commands work on the shown list's rows and columns, and the print commands first set the
 * orientation of the printer held by the frame's windows.
 */
#include "viewer/ui/display_right_view.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/bytes.h"
#include "core/layout_rules.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/file_dialog.h"
#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "core/ui/message_box.h"
#include "platform/files.h"
#include "resources/resource_ids.h"
#include "viewer/ui/activity_chart.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_windows.h"
#include "viewer/ui/icon_header.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/my_header_ctrl.h"
#include "viewer/ui/my_list_ctrl.h"
#include "viewer/ui/printer_defaults.h"
#include "viewer/ui/report_printing.h"
#include "viewer/ui/slot_select_dlg.h"
#include "viewer/ui/speed_graph_dialog.h"
#include "viewer/ui/tab_pages.h"

namespace {

// In device-independent pixels; FromDIP scales it where it is used.
constexpr int kTimelineRowHeight = 100;

// Text 191 as a file dialog filter: the table's text ends with "||".
wxString ExportFilter() {
  // A wxWidgets filter is made of description|pattern pairs without a closing bar, so
  // "Text|*.txt||" has to become "Text|*.txt".
  wxString filter = wxString::FromUTF8(g_TextTable.GetText(191));
  while (filter.EndsWith("|")) filter.RemoveLast();
  return filter;
}

}  // namespace

CDisplayRightView::CDisplayRightView(wxWindow* parent, CDisplayFrame& frame, DisplayPane pane)
    : wxPanel(parent, wxID_ANY), m_frame(frame), m_pane(pane) {}

void CDisplayRightView::OnInitialUpdate(CKestrumhDoc& document) {
  if (m_pTabs != nullptr) return;  // set up once
  m_pDocument = &document;
  m_bVU = document.Core().IsVU();
  m_spec = RightPane(m_bVU, m_pane);

  m_pTabs = CreateTabControl(this, m_spec.subTabs, m_spec.subTabKey, 6);

  const bool sessions = m_pane == DisplayPane::SpeedSessions;
  // Stops at the shorter of the two, so that each slot has both a list description and a page to
  // sit on.
  for (std::size_t i = 0; i < m_spec.lists.size() && i < m_pTabs->GetPageCount(); ++i) {
    // The slot lives on the heap because its control keeps a pointer to slot->rows, which must not
    // move when m_lists grows.
    auto slot = std::make_unique<ListSlot>();
    // Points into m_spec, which therefore must not be assigned again once the slots exist.
    slot->spec = &m_spec.lists[i];
    wxWindow* page = m_pTabs->GetPage(i);
    page->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* list =
        new CMyListCtrl(page, slot->spec->controlId,
                        sessions ? CMyListCtrl::SelectionMode::Multiple : CMyListCtrl::SelectionMode::Single);
    slot->list = list;
    if (g_MainFont.IsOk()) list->SetFont(g_MainFont);
    list->m_bLockColumns = true;
    InsertListColumns(list, slot->spec->columns, slot->spec->name, true);
    const bool timeline = IsTimelineSubTab(m_bVU, m_pane, static_cast<int>(i));
    const bool week = !m_bVU && m_pane == DisplayPane::Activities && i == kWorkingWeekSubTab;
    list->SetDrawStyle(slot->spec->columns, -1, week);
    list->SetModel(&slot->rows);
    if (timeline) {
      list->SetRowHeight(FromDIP(kTimelineRowHeight));
      CMyHeaderCtrl::Attach(*list);
      CKestrumhDoc* doc = m_pDocument;
      list->SetRowPainter(
          [doc](COwnerDrawList& l, const ListDrawItem& item) { doc->DrawChartItem(l, item); });
    } else {
      list->SetRowHeight(GetListRowHeight());
      // The card's Shifts and Days show the activity icons of their
      // Drive, Work, Available and Break columns.
      if (!m_bVU && m_pane == DisplayPane::Activities && (i == 1 || i == 2)) {
        // The four columns follow each other from the first one: Shifts start at 3 and use columns
        // 3 to 6, Days start at 2 and use 2 to 5. The icon numbers run down from 3 to 0 alongside.
        const int drive = i == 1 ? 3 : 2;
        CIconHeader::Attach(*list, {{drive, 3}, {drive + 1, 2}, {drive + 2, 1}, {drive + 3, 0}});
      }
      // The activity icons of the activity columns.
      for (const ColumnSpec& column : slot->spec->columns)
        if (column.kind == ColumnKind::ActivityIcon) list->SetStateImageList(GetActivityImageList());
    }
    // Taken now, before any fitting narrows the columns, as these widths are the upper limit
    // later. The Timeline and Working Week lists record none, which keeps them out of
    // FitColumnsToCells and GetMissingWidth.
    if (!timeline && !week)
      for (int c = 0; c < list->GetColumnCount(); ++c) slot->fullWidths.push_back(list->GetColumnWidth(c));
    AddPageContent(page, list);
    m_lists.push_back(std::move(slot));
  }

  // Exactly one of the two panels is created, and TopPanel relies on that. It starts on page 0,
  // and UpdatePaneVisibility moves it to the selected page.
  if (m_bVU && sessions) {
    m_pLauncher = new CSpeedGraphLauncher(m_pTabs->GetPage(0), *this, m_frame.Windows().SpeedGraph());
  } else {
    m_pSlot = new CSlotSelectDlg(m_pTabs->GetPage(0));
    m_pSlot->m_onSlotChanged = [this](int) { OnSlotChanged(); };
  }
  m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    // Page events of notebooks nested deeper also travel up to here and must not count as a change
    // of sub-tab.
    if (event.GetEventObject() == m_pTabs) OnSubTabChanged();
    event.Skip();
  });
  UpdatePaneVisibility();
  Layout();
}

wxWindow* CDisplayRightView::TopPanel() const {
  if (m_pLauncher != nullptr) return m_pLauncher;
  return m_pSlot;
}

// Never negative, so callers can cast the result to std::size_t: before the setup, or with no page
// selected, it is 0.
int CDisplayRightView::GetSelectedSubTab() const {
  if (m_pTabs == nullptr) return 0;
  const int selection = m_pTabs->GetSelection();
  return selection == wxNOT_FOUND ? 0 : selection;
}

bool CDisplayRightView::IsTimelineShown() const {
  return IsTimelineSubTab(m_bVU, m_pane, GetSelectedSubTab());
}

// Null for a sub-tab without a list, as in GetRows and GetListSpec; callers have to test for it.
CMyListCtrl* CDisplayRightView::GetList(std::size_t subTab) const {
  return subTab < m_lists.size() ? m_lists[subTab]->list : nullptr;
}

CTableModel* CDisplayRightView::GetRows(std::size_t subTab) const {
  return subTab < m_lists.size() ? &m_lists[subTab]->rows : nullptr;
}

const RightListSpec* CDisplayRightView::GetListSpec(std::size_t subTab) const {
  return subTab < m_lists.size() ? m_lists[subTab]->spec : nullptr;
}

CMyListCtrl* CDisplayRightView::GetShownList() const {
  return GetList(static_cast<std::size_t>(GetSelectedSubTab()));
}

CTableModel* CDisplayRightView::GetShownRows() const {
  return GetRows(static_cast<std::size_t>(GetSelectedSubTab()));
}

ColumnTable CDisplayRightView::GetShownColumns() const {
  const RightListSpec* spec = GetListSpec(static_cast<std::size_t>(GetSelectedSubTab()));
  return spec != nullptr ? spec->columns : ColumnTable();
}

std::string CDisplayRightView::GetShownListTitle() const {
  return ListTitle(m_bVU, m_pane, GetSelectedSubTab());
}

// Moves the one top panel to the selected page, then sets what it shows. The slot choices appear
// only on a vehicle unit's Timeline. The page is laid out last, when the panel's place and
// visibility are settled.
void CDisplayRightView::UpdatePaneVisibility() {
  if (m_pTabs == nullptr) return;
  if (wxWindow* panel = TopPanel()) {
    if (wxWindow* page = SelectedPage(m_pTabs)) MoveBarToPage(panel, page);
  }
  if (m_pSlot != nullptr) m_pSlot->ShowControls(m_bVU && IsTimelineShown());
  if (m_pLauncher != nullptr) m_pLauncher->Show(m_bVU && m_pane == DisplayPane::SpeedSessions);
  if (wxWindow* page = SelectedPage(m_pTabs)) page->Layout();
}

void CDisplayRightView::OnSubTabChanged() {
  UpdatePaneVisibility();
  SaveTabView(m_pTabs, m_spec.subTabKey);
}

void CDisplayRightView::OnSlotChanged() {
  // Only the vehicle-unit Timeline follows the slot; refill it.
  Refresh();
}

void CDisplayRightView::Refresh() {
  if (m_pDocument == nullptr || m_pTabs == nullptr) return;
  CKestrumhDocCore& core = m_pDocument->Core();
  switch (m_pane) {
    case DisplayPane::Activities: {
      std::vector<CTableModel*> lists;
      // Collected in sub-tab order, so the document fills each model by its position in this
      // vector.
      for (auto& slot : m_lists) lists.push_back(&slot->rows);
      core.FillActivityLists(lists);
      // The slot filter works on the rows just filled, so it has to come after FillActivityLists
      // and before the lists are told of their rows.
      if (m_bVU && m_pSlot != nullptr) {
        if (CTableModel* timeline = GetRows(static_cast<std::size_t>(TimelineSubTab(true))))
          FilterTimelineBySlot(*timeline, m_pSlot->m_nSlot);
      }
      break;
    }
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed:
      if (!m_lists.empty()) core.FillEventList(m_lists[0]->rows, m_pane == DisplayPane::Overspeed);
      break;
    case DisplayPane::SpeedSessions:
      if (!m_lists.empty()) core.FillSpeedSessionList(m_lists[0]->rows);
      break;
  }
  // Done for the hidden sub-tabs too, since all models may have changed. RowsChanged comes first
  // because the fitting measures the new cells.
  for (auto& slot : m_lists) {
    slot->list->RowsChanged();
    FitColumnsToCells(*slot);
  }
  if (!m_bVU && m_pane == DisplayPane::Activities) {
    if (CMyListCtrl* week = GetList(kWorkingWeekSubTab)) week->AutoSizeColumns(true, 1, 50, -1, -1);
  }
  UpdatePaneVisibility();
}

// With a full width of 120, content of 80 gives a column of 80 and content of 200 gives 120. The
// limit comes from fullWidths and not from the current width, so a column narrowed to 80 can grow
// again at the next refill. Fill columns are skipped, and a width is set only when it differs.
void CDisplayRightView::FitColumnsToCells(ListSlot& slot) {
  CMyListCtrl* list = slot.list;
  for (std::size_t c = 0; c < slot.fullWidths.size() && static_cast<int>(c) < list->GetColumnCount(); ++c) {
    const int column = static_cast<int>(c);
    if (list->GetColumnSetting(column) == kColumnFill) continue;
    const int width = std::min(slot.fullWidths[c], list->GetColumnContentWidth(column, true));
    if (width != list->GetColumnWidth(column)) list->SetColumnWidth(column, width);
  }
}

// For each list with recorded widths, compares their sum plus a scroll bar with the room the list
// body has. Columns of 100, 150 and 250 with a scroll bar of 16 need 516; a body of 450 misses 66.
// The largest shortfall counts, and a list with room to spare gives a negative number that the
// starting 0 outweighs.
int CDisplayRightView::GetMissingWidth() const {
  // GetMetric returns -1 where the platform has no such value, hence the lower limit of 0.
  const int scrollbar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 0);
  int missing = 0;
  for (const auto& slot : m_lists) {
    if (slot->fullWidths.empty()) continue;
    int full = 0;
    for (const int width : slot->fullWidths) full += width;
    missing = std::max(missing, full + scrollbar - slot->list->Body()->GetClientSize().GetWidth());
  }
  return missing;
}

// ---- commands ----

bool CDisplayRightView::CanExport() const {
  const CTableModel* rows = GetShownRows();
  return rows != nullptr && CanExportList(rows->GetItemCount(), IsTimelineShown());
}

bool CDisplayRightView::CanPrint() const {
  const CTableModel* rows = GetShownRows();
  return rows != nullptr && CanPrintList(rows->GetItemCount());
}

std::string CDisplayRightView::BuildExportText(ExportFormat format) const {
  const CTableModel* rows = GetShownRows();
  if (rows == nullptr) return {};
  // The leading :: picks the free function; without it the name would find this member, which
  // takes other arguments.
  return ::BuildExportText(*rows, GetShownColumns(), format);
}

std::string CDisplayRightView::GetExportDefaultName() const {
  if (m_pDocument == nullptr) return {};
  return ExportDefaultName(m_pDocument->Core().GetFileTitle(), GetShownListTitle());
}

bool CDisplayRightView::ExportToFile(const std::string& path, ExportFormat format) {
  const std::string text = BuildExportText(format);
  // A new file of the user's alone put in place: a file or link of that name
  // is replaced, never written through.
  if (platform::files::WriteFileAtomically(path, text)) return true;
  // Saved at once, because building the message below makes calls that may overwrite errno.
  const int error = errno;
  // Which file, and what the system said: a full disk is not a missing
  // folder.
  ShowMessageBoxOver(wxGetTopLevelParent(this),
                     g_TextTable.GetText(193) + "\n\n" + path + "\n" + std::strerror(error),
                     MessageButtons::Ok, MessageIcon::Warning);
  return false;
}

void CDisplayRightView::OnExportToFile() {
  if (!CanExport()) return;
  CExtendedFileDialog dialog(false, "xls", wxString::FromUTF8(GetExportDefaultName()), wxFD_OVERWRITE_PROMPT,
                             ExportFilter(), wxGetTopLevelParent(this));
  dialog.SetTitle(wxString::FromUTF8(g_TextTable.GetText(190)));
  dialog.SetDirectory(wxString::FromUTF8(ResolveFolder(GetExportDirectory())));
  dialog.SetCaptions(wxString::FromUTF8(g_TextTable.GetText(192)),
                     wxString::FromUTF8(g_TextTable.GetText(465)));
  ExportChoice choice;
  // A replacement dialog fills in choice itself and returns false for a cancel, which ends the
  // export with nothing written and no folder remembered.
  if (m_runExportDialog) {
    if (!m_runExportDialog(dialog, choice)) return;
  } else {
    if (dialog.ShowModal() != wxID_OK) return;
    choice.path = dialog.GetPath().utf8_string();
    choice.filterIndex = dialog.GetFilterIndex();
  }
  // A typed ".csv" or ".xls" writes what it names; any other name the
  // chosen filter's format.
  const ExportFormat format = ExportFormatOfChoice(choice.path, choice.filterIndex);
  const wxFileName name(wxString::FromUTF8(choice.path));
  // Remembers the folder for the next export, but only when the name has an extension. This
  // happens before the writing, so the folder is kept even if the writing fails.
  if (!choice.path.empty() && !name.GetExt().empty())
    SetExportDirectory(GetPathFolder(choice.path, name.GetFullName().utf8_string()));
  // The result can be ignored here, as ExportToFile reports a failure to the user itself.
  ExportToFile(choice.path, format);
}

CPrinterDefaults& CDisplayRightView::GetPrinter() const { return m_frame.Windows().Printer(); }

// The printer belongs to the frame's windows while the marks belong to this view, so the print
// commands set the orientation anew each time. It depends on whether the Timeline or an ordinary
// list is shown.
void CDisplayRightView::ApplyPrinterOrientation() {
  GetPrinter().SetPrinterOrientation(m_marks.OrientationFor(IsTimelineShown()) ==
                                     PrintSetupMarks::kLandscape);
}

// An empty list or missing printing support ends the command before the printer's orientation is
// touched.
void CDisplayRightView::OnPrintCommand() {
  if (!CanPrint() || !IsReportPrintingAvailable()) return;
  ApplyPrinterOrientation();
  PrintReport(*this);
}

void CDisplayRightView::OnPrintPreviewCommand() {
  if (!CanPrint() || !IsReportPrintingAvailable()) return;
  ApplyPrinterOrientation();
  PreviewReport(*this, m_frame.Owner());
}

// Sets the orientation for the shown kind of tab first, so the setup dialog opens with it, and
// reads it back afterwards. A mark made on the Timeline does not apply to the other lists, and the
// reverse.
void CDisplayRightView::OnPrintSetupCommand() {
  if (!CanPrint()) return;
  ApplyPrinterOrientation();
  GetPrinter().DoPrintSetup(wxGetTopLevelParent(this));
  // Later prints of this kind of tab keep what was chosen here.
  m_marks.Mark(IsTimelineShown(), GetPrinter().GetPrinterOrientation());
}

CKestrumhDocCore* CDisplayRightView::GetSpeedGraphDocument() {
  return m_pDocument != nullptr ? &m_pDocument->Core() : nullptr;
}

// Returns a reference, so the case without sessions needs a model that lives as long as the view:
// m_noSessions, which this class never fills.
const CTableModel& CDisplayRightView::GetSpeedSessionRows() {
  if (m_pane == DisplayPane::SpeedSessions && !m_lists.empty()) return m_lists[0]->rows;
  return m_noSessions;
}

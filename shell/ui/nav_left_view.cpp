/*
 * Shows the store's files in tabs of lists, keeps track of the selected file and runs commands on
 * it. The rows live in m_rows, which a tab's report list and style list share as their model;
 * FillLists refills it from the store and then tells the lists. A tab change, a sort click or a
 * filter choice goes through SelectList, a store change through RefreshSoon and OnStoreRefresh.
 * Fills and selection updates do nothing until OnInitialUpdate has set m_bInitialised.
 */
#include "shell/ui/nav_left_view.h"

#include <wx/sizer.h>

#include <memory>
#include <vector>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/diagnostic_dlg.h"
#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "resources/resource_ids.h"
#include "shell/ui/nav_filter.h"
#include "shell/ui/nav_right_view.h"
#include "shell/ui/nav_style_list.h"
#include "shell/ui/related_file_dialog.h"
#include "store/file_store.h"
#include "store/reminders.h"
#include "store/store_refresh_signal.h"
#include "viewer/ui/my_list_ctrl.h"

namespace {

constexpr int kIconSize = 20;
constexpr int kLargeIconSize = 2 * kIconSize;
constexpr const char* kTabsName = "NAV";
// The tab control keeps this many pixels to every side of the view.
constexpr int kTabsMargin = 10;
// How soon a refill that found the index held by another thread tries again.
constexpr int kRefreshRetryMs = 50;

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

}  // namespace

// Makes only the empty tab control; the pages, lists and images wait for OnInitialUpdate. The
// timer serves the retries that RefreshLater starts.
CNavLeftView::CNavLeftView(wxWindow* parent, CFileStore& store)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(550, 600)),
      m_store(store),
      m_images(kIconSize, kIconSize, true, kNavImageCount),
      m_largeImages(kLargeIconSize, kLargeIconSize, true, kNavImageCount),
      m_nViewStyle(ID_VIEW_DETAILS) {
  m_tabs = new wxNotebook(this, IDC_NAV_TABS);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tabs, 1, wxEXPAND | wxALL, FromDIP(kTabsMargin));
  SetSizer(sizer);
  m_refreshTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnStoreRefresh(); });
}

CNavLeftView::~CNavLeftView() {
  // No refill is asked for once this returns.
  StoreRefreshSignal::Disconnect();
  m_refreshTimer.Stop();
  // Before OnInitialUpdate there are no lists to read widths from. The tab and the widths come
  // from live controls, so they are saved before DestroyChildren.
  if (m_bInitialised) {
    SaveNavLayout();
    for (int tab = 0; tab < kNavTabs; ++tab) SaveListColumnWidths(GetList(tab), GetNavTabInfo(tab).layoutKey);
  }
  // The lists show this view's rows and images: they go first (the Other
  // Files page with them, a page of the tab control or not).
  DestroyChildren();
}

// ---- building -----------------------------------------------------------------

void CNavLeftView::OnInitialUpdate() {
  // A second call would make the lists and bind the handlers again.
  if (m_bInitialised) return;
  SetupTabsAndRestoreView(m_tabs, kNavTabTable, kTabsName);
  // This page exists from the start but is not yet in the tab control: FillLists adds it when
  // there are other files and takes it out when there are none. Its list can therefore be filled
  // either way.
  m_otherPage = new wxPanel(m_tabs);
  m_otherPage->Hide();
  MeasureLeastWidth();

  const wxImage strip = LoadResourceImage("bitmaps/nav_icons.png");
  // Stops at the last whole icon in the strip. A strip 100 pixels wide gives at most five, since i
  // = 4 needs (4 + 1) * 20 = 100 and i = 5 would need 120. If the image did not load, no icon is
  // added.
  for (int i = 0; strip.IsOk() && i < kNavImageCount && (i + 1) * kIconSize <= strip.GetWidth(); ++i) {
    const wxImage image = strip.GetSubImage(wxRect(i * kIconSize, 0, kIconSize, kIconSize));
    m_images.Add(wxBitmap(image));
    m_largeImages.Add(wxBitmap(image.Scale(kLargeIconSize, kLargeIconSize, wxIMAGE_QUALITY_BICUBIC)));
  }
  CreateLists();

  m_filter = new CNavFilter(m_tabs->GetPage(static_cast<std::size_t>(GetCurrentTab())));
  m_filter->SetChangeHandler([this](int) { SelectList(); });
  m_bInitialised = true;

  // Bound after the saved tab was restored, so restoring it starts no fill; the SelectList call
  // below makes the first one.
  m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    if (event.GetEventObject() == m_tabs) SelectList();
    event.Skip();
  });
  StoreRefreshSignal::Connect([this] { RefreshSoon(); });

  SelectList();
  RememberSelection(true);
  ShowCurrentItem();
}

// Makes a report list for each tab and, for the tabs before Other Files, a style list beside it in
// the same sizer. Both read the same rows, and ApplyViewStyle decides which of the two is visible.
void CNavLeftView::CreateLists() {
  for (int tab = 0; tab < kNavTabs; ++tab) {
    const NavTabInfo& info = GetNavTabInfo(tab);
    wxWindow* page = tab < kNavTabOther ? m_tabs->GetPage(static_cast<std::size_t>(tab)) : m_otherPage;
    auto* list = new CMyListCtrl(page, info.listId, CMyListCtrl::SelectionMode::Single);
    m_lists[static_cast<std::size_t>(tab)] = list;
    if (g_MainFont.IsOk()) list->SetFont(g_MainFont);
    InsertListColumns(list, info.columns, info.layoutKey, false);
    // A list without rows keeps these widths: each as wide as its header in
    // this desktop's font, with room for the sort arrow.
    for (int column = 1; column < 4; ++column) {
      const int needed = list->GetTextExtent(list->GetColumnHeader(column)).GetWidth() + FromDIP(28);
      if (list->GetColumnWidth(column) < needed) list->SetColumnWidth(column, needed);
    }
    list->SetDrawStyle(info.columns, 0, false);
    list->SetStateImageList(&m_images);
    list->SetModel(&m_rows.lists[static_cast<std::size_t>(tab)]);
    list->m_bToolTips = true;
    // The header tips are five consecutive texts: column 0 takes headerTipText itself, column 4
    // the one four further on.
    for (int column = 0; column < 5; ++column)
      list->SetHeaderToolTip(column, g_TextTable.GetText(info.headerTipText + column).c_str());
    list->SetCodedTextColumn(4);
    if (tab == kNavTabCardFiles) list->SetImageToolTip(0, kNavImageCardCorrected, g_TextTable.GetText(493));
    if (tab == kNavTabVuFiles) list->SetImageToolTip(0, kNavImageVuCorrected, g_TextTable.GetText(494));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    page->SetSizer(sizer);

    BindListEvents(list);
    list->Bind(EVT_REPORT_COLUMN_CLICK, [this](wxListEvent& event) { OnColumnClick(event.GetColumn()); });
    list->Bind(wxEVT_SIZE, [this, list](wxSizeEvent& event) {
      event.Skip();
      // Deferred, so that the list has handled its new size before the columns are fitted to it.
      // Lists on the other tabs are left alone until their tab is filled.
      if (list == GetList(GetCurrentTab())) CallAfter([this] { SizeColumns(false); });
    });

    if (tab < kNavTabOther) {
      auto* styled = new CNavStyleList(page, &m_images, &m_largeImages);
      m_styleLists[static_cast<std::size_t>(tab)] = styled;
      if (g_MainFont.IsOk()) styled->SetFont(g_MainFont);
      styled->SetModel(&m_rows.lists[static_cast<std::size_t>(tab)]);
      styled->SetTipSource([this, tab](std::size_t row) { return StyleTip(tab, row); });
      styled->Hide();
      sizer->Add(styled, 1, wxEXPAND);
      BindListEvents(styled);
    }
  }
  // The legends go into the Drivers and Vehicles lists, so they can only be set once the loop has
  // made them.
  SetCardLegend();
  SetVuLegend();
}

// Both kinds of list send the same three events, so a click means the same in each view. A right
// click updates the selection before the menu opens, because the menu offers items that depend on
// the selected file.
void CNavLeftView::BindListEvents(wxWindow* list) {
  list->Bind(EVT_REPORT_SELECTION_CHANGED, [this](wxListEvent&) {
    RememberSelection(true);
    ShowCurrentItem();
  });
  list->Bind(EVT_REPORT_ITEM_ACTIVATED, [this](wxListEvent& event) {
    if (event.GetIndex() >= 0) OpenSelectedFile();
  });
  list->Bind(EVT_REPORT_ITEM_RIGHT_CLICK, [this, list](wxListEvent& event) {
    RememberSelection(true);
    ShowCurrentItem();
    // The point comes in the list's coordinates, but PopupMenu is called on this view, so it is
    // converted by way of the screen.
    ShowContextMenu(ScreenToClient(list->ClientToScreen(event.GetPoint())));
  });
}

// Null for Other Files and for a tab out of range. InStyleList is then false, which keeps Other
// Files a report in every view style.
CNavStyleList* CNavLeftView::GetStyleList(int tab) const {
  return tab >= 0 && tab < kNavTabOther ? m_styleLists[static_cast<std::size_t>(tab)] : nullptr;
}

bool CNavLeftView::InStyleList(int tab) const {
  return m_nViewStyle != ID_VIEW_DETAILS && GetStyleList(tab) != nullptr;
}

wxWindow* CNavLeftView::GetShownList(int tab) const {
  if (InStyleList(tab)) return GetStyleList(tab);
  return GetList(tab);
}

// The report list is selected even while it is hidden, so the row is still chosen after a change
// back to the details view.
void CNavLeftView::SelectRow(int tab, std::size_t row) {
  GetList(tab)->Select(row);
  if (InStyleList(tab)) GetStyleList(tab)->Select(row);
}

// Joins the name, the tip of column 0, columns 2 and 3 with their headers, and the tip of column
// 4, leaving out empty parts. The tips come from the report list although it is hidden, so both
// views use the same wording. With column 2 empty and "7" in column 3, the tip has no line for
// column 2 and one made of column 3's header, a colon and 7.
std::string CNavLeftView::StyleTip(int tab, std::size_t row) const {
  const CTableModel& rows = GetRows(tab);
  const CMyListCtrl* list = GetList(tab);
  std::string tip = rows.GetItemText(row, 1);
  const auto addLine = [&tip](const std::string& line) {
    // The line break is added only after earlier text, so an empty name leaves no blank first
    // line.
    if (!line.empty()) tip += (tip.empty() ? "" : "\n") + line;
  };
  addLine(list->OnToolTipText(CMyListCtrl::CellToolId(static_cast<long>(row), 0)).value_or(""));
  for (int column = 2; column < 4; ++column) {
    const std::string& cell = rows.GetItemText(row, static_cast<std::size_t>(column));
    if (!cell.empty()) addLine(list->GetColumnHeader(column).utf8_string() + ": " + cell);
  }
  addLine(list->OnToolTipText(CMyListCtrl::CellToolId(static_cast<long>(row), 4)).value_or(""));
  return tip;
}

// Switches each tab that has a style list between its two lists. Where the focus was is noted
// before anything is hidden, since a hidden window cannot keep it, and it is then given to the
// list that takes over.
void CNavLeftView::ApplyViewStyle() {
  const int current = GetCurrentTab();
  wxWindow* focus = wxWindow::FindFocus();
  for (int tab = 0; tab < kNavTabOther; ++tab) {
    CNavStyleList* styled = GetStyleList(tab);
    CMyListCtrl* report = GetList(tab);
    const bool hadFocus = focus != nullptr && (report->IsDescendant(focus) || styled->IsDescendant(focus));
    const bool styleShown = InStyleList(tab);
    if (styleShown) styled->SetViewStyle(m_nViewStyle);
    if (styleShown && tab == current)
      styled->RowsChanged();
    else
      styled->DeleteAllItems();
    report->Show(!styleShown);
    styled->Show(styleShown);
    // A sizer gives no room to hidden windows, so a new layout hands the whole list area to the
    // one now shown.
    report->GetParent()->Layout();
    if (hadFocus) {
      if (styleShown)
        styled->SetFocus();
      else
        report->Body()->SetFocus();
    }
  }
  if (!InStyleList(current)) SizeColumns(true);
}

// Runs when the lists are made and again from CNavFrame::OptionsChanged, so the tips of images 0
// to 2 follow the reminder settings.
void CNavLeftView::SetCardLegend() {
  const auto legends = NavReminderLegends(false);
  for (int image = 0; image < 3; ++image)
    GetList(kNavTabDrivers)->SetImageToolTip(0, image, legends[static_cast<std::size_t>(image)]);
}

void CNavLeftView::SetVuLegend() {
  const auto legends = NavReminderLegends(true);
  for (int image = 0; image < 3; ++image)
    GetList(kNavTabVehicles)->SetImageToolTip(0, image, legends[static_cast<std::size_t>(image)]);
}

// The filter bar sits at the top of the tab that is shown.
void CNavLeftView::PlaceFilterBar() {
  wxWindow* page = m_tabs->GetCurrentPage();
  if (!m_filter || !page) return;
  // One bar serves the tabs in turn. It leaves the old page's sizer before it changes parent, or
  // that sizer would go on placing a window that is no longer on its page.
  if (m_filter->GetParent() != page) {
    if (wxSizer* old = m_filter->GetContainingSizer()) old->Detach(m_filter);
    m_filter->Reparent(page);
  }
  // Position 0 puts the bar above the list. A bar already in this page's sizer is not inserted
  // again, so repeated SelectList calls do no harm.
  if (!m_filter->GetContainingSizer()) page->GetSizer()->Insert(0, m_filter, 0, wxEXPAND);
  m_filter->Show();
  page->Layout();
}

void CNavLeftView::SizeColumns(bool sizeAll) {
  const int tab = GetCurrentTab();
  if (tab < 0) return;
  GetList(tab)->AutoSizeColumns(sizeAll, 1, 50, -1, 4);
}

// ---- lists ------------------------------------------------------------------------

int CNavLeftView::GetCurrentTab() const {
  // With no page selected the control answers wxNOT_FOUND, which is -1; Drivers takes its place,
  // so callers can use the result as an index.
  const int page = m_tabs->GetSelection();
  return page == wxNOT_FOUND ? kNavTabDrivers : page;
}

int CNavLeftView::GetTabCount() const { return static_cast<int>(m_tabs->GetPageCount()); }

// Reads the store into m_rows under the index lock, then brings the lists, the Other Files tab and
// the column widths into line with it. It returns before touching the lists when the lock is held
// elsewhere or FillNavLists returns false.
void CNavLeftView::FillLists() {
  if (!m_bInitialised) return;
  const int tab = GetCurrentTab();
  m_bOtherFiles = false;
  // The window's thread does not wait while another thread holds the index
  // (a rebuild reading thousands of files): the lists stay as they are and
  // are filled once it is free.
  CFileStore::IndexLock lock(m_store, CFileStore::IndexLock::Wait::No);
  if (!lock) {
    RefreshLater();
    return;
  }
  NavFillOptions options;
  options.tab = tab;
  options.sortKey = m_nSortKey;
  options.filterIndex = m_filter->GetFilterIndex();
  options.now = CurrentFileTime();
  if (!FillNavLists(m_store, options, m_rows)) return;
  for (int t = 0; t < kNavTabs; ++t) {
    CMyListCtrl* list = GetList(t);
    // The list must learn of the new rows before one of them can be selected. It holds a single
    // selection, so only the first selected row of the model counts.
    list->RowsChanged();
    const std::vector<std::size_t> selected = m_rows.lists[static_cast<std::size_t>(t)].SelectedRows();
    if (!selected.empty()) list->Select(selected.front());
  }
  m_bOtherFiles = m_rows.otherFiles;
  // The style lists hold items of their own: only the shown one is filled,
  // the others wait for their tab (a tab change fills the lists again).
  for (int t = 0; t < kNavTabOther; ++t) {
    if (InStyleList(t) && t == tab)
      GetStyleList(t)->RowsChanged();
    else if (GetStyleList(t)->GetItemCount() > 0)
      GetStyleList(t)->DeleteAllItems();
  }

  const int tabs = GetTabCount();
  // The page count tells whether Other Files is in the tab control, so the page is added or
  // removed only on a real change. It goes in last, which gives it the index kNavTabOther that
  // RemovePage uses below.
  if (m_bOtherFiles && tabs < kNavTabs) {
    m_otherPage->Show();
    m_tabs->AddPage(m_otherPage, Text(kNavOtherTab.textNumber));
  } else if (!m_bOtherFiles && tabs == kNavTabs) {
    const bool wasCurrent = tab == kNavTabOther;
    // ChangeSelection sends no page-changed event, so no second fill starts inside this one.
    if (wasCurrent) m_tabs->ChangeSelection(kNavTabVuFiles);
    // RemovePage, unlike DeletePage, leaves the page window alive, so its list can still be filled
    // and the page added again later.
    m_tabs->RemovePage(kNavTabOther);
    m_otherPage->Hide();
    // The VU Files tab takes over once this fill is done.
    if (wasCurrent) CallAfter([this] { SelectList(); });
  }
  // The toolkit is asked only when the tabs changed: each question lifts
  // and puts back the tab control's size request, a layout pass of its own.
  if (GetTabCount() != tabs && MeasureLeastWidth() && m_onLeastWidth) m_onLeastWidth();
  // Measuring every row of a long list takes a while: only when its rows
  // changed since the last measure; otherwise the name column alone follows.
  const std::size_t shape = NavColumnShape(GetRows(GetCurrentTab()));
  // An empty optional never equals a shape, so a tab's first fill measures every row. The current
  // tab is asked for again because the code above may have moved from Other Files to VU Files.
  std::optional<std::size_t>& measured = m_columnShapes[static_cast<std::size_t>(GetCurrentTab())];
  SizeColumns(measured != shape);
  measured = shape;
}

// Returns true only when the least width has changed, so the owner lays out its columns no more
// often than needed. The margin counts for both sides: at normal scale, tabs that need 120 pixels
// give 120 + 2 * 10 = 140.
bool CNavLeftView::MeasureLeastWidth() {
  const int least = GetTabsLeastWidth(m_tabs, false) + 2 * FromDIP(kTabsMargin);
  if (least == m_nLeastWidth) return false;
  m_nLeastWidth = least;
  return true;
}

// Brings the view into line with the current tab. The sort key is read and the filter bar placed
// before the fill; the remembered file can be selected only after it, when its row exists.
void CNavLeftView::SelectList() {
  if (!m_bInitialised) return;
  const int tab = GetCurrentTab();
  m_nSortKey = ReadNavSortKey(tab);
  PlaceFilterBar();
  CMyListCtrl* list = GetList(tab);
  list->ShowSortIndicator(NavSortColumn(m_nSortKey), NavSortAscending(m_nSortKey));
  FillLists();
  RememberSelection(false);
  ShowCurrentItem();
  list->Refresh();
  // The pass above selects the remembered file's row; this one reads back the row that is really
  // selected and remembers that.
  RememberSelection(true);
  ShowCurrentItem();
}

// Tabs of one kind share one remembered file, so a file chosen on one vehicle tab is looked for
// again on the other. Tabs that are neither vehicle tabs nor Other Files have kind 1.
int CNavLeftView::TabKind(int tab) {
  if (tab == kNavTabOther) return kStoredTypeUnrecognised;
  return IsNavVehicleTab(tab) ? kStoredTypeVehicleUnit : 1;
}

// Gives a reference, so callers also store through it. A type other than vehicle unit or 1 uses
// the slot for other files.
int32_t& CNavLeftView::RememberedId(int type) {
  if (type == kStoredTypeVehicleUnit) return m_nLastVuId;
  if (type == 1) return m_nLastCardId;
  return m_nLastOtherId;
}

// Read from the shared rows, so it works whichever list is shown; -1 when nothing is selected.
int32_t CNavLeftView::GetSelectedId() const {
  const std::vector<std::size_t> rows = GetRows(GetCurrentTab()).SelectedRows();
  if (rows.empty()) return -1;
  return static_cast<int32_t>(GetRows(GetCurrentTab()).GetItemData(rows.front()));
}

// With fromList the selected row's file becomes the remembered one of its kind; without it the
// remembered file is looked up and its row selected. Either way the store's old marks are cleared
// first, and a file that is found gets the mark and becomes m_nCurrentId.
void CNavLeftView::RememberSelection(bool fromList) {
  if (!m_bInitialised) return;
  m_store.ClearMarks();
  const int tab = GetCurrentTab();
  const CTableModel& rows = GetRows(tab);
  int32_t id = -1;
  if (fromList) {
    id = GetSelectedId();
  } else {
    // The file remembered for what the tab shows.
    id = RememberedId(TabKind(tab));
    m_nCurrentId = -1;
  }
  // With nothing selected, a call with fromList leaves m_nCurrentId as it was; the other way has
  // already set it to -1.
  if (id < 0) return;
  // Copied from the record inside the block below, because the record pointer is used only while
  // the lock is held.
  int type = 0;
  {
    CFileStore::IndexLock lock(m_store, CFileStore::IndexLock::Wait::No);
    if (!lock) {
      // A rebuild holds the index: the clicked row's file is remembered
      // (the tab's kind is its kind) and marked by the refill that follows.
      if (fromList) {
        RememberedId(TabKind(tab)) = id;
        m_nCurrentId = id;
      }
      return;
    }
    StoredFileRecord* record = m_store.FindRecordById(id);
    if (!record) return;
    if (!fromList && IsNavLatestTab(tab) && FindNavRow(rows, id) < 0) {
      // An older file of a driver or vehicle: its row on these tabs is that
      // of its newest file.
      std::vector<int32_t> related(static_cast<std::size_t>(kNavMaxRelated));
      // Say files 12 and 20 belong to one driver and the tab lists only 20. With 12 remembered,
      // the related ids lead to 20, which gets the mark and the selection in its place.
      const int count = m_store.GetRelatedIds(id, related.data(), kNavMaxRelated, false);
      for (int k = 0; k < count; ++k) {
        if (FindNavRow(rows, related[static_cast<std::size_t>(k)]) < 0) continue;
        if (StoredFileRecord* latest = m_store.FindRecordById(related[static_cast<std::size_t>(k)])) {
          record = latest;
          id = latest->m_nId;
        }
        break;
      }
    }
    m_store.SetNavigatorMark(*record, true);
    type = record->m_nType;
  }
  if (fromList) {
    RememberedId(type) = id;
  } else if (const long row = FindNavRow(rows, id); row >= 0) {
    SelectRow(tab, static_cast<std::size_t>(row));
  }
  m_nCurrentId = id;
}

// Sends the current file to the right view and its path to the status bar. A negative id, or a
// file the store no longer has, gives an empty path. The record is fetched as a copy, so no lock
// is needed while it is shown.
void CNavLeftView::ShowCurrentItem() {
  if (!m_bInitialised) return;
  const bool storeEmpty = m_store.RecordCount() == 0;
  if (m_pRight) m_pRight->ShowItemDetails(m_nCurrentId, storeEmpty);
  const std::optional<StoredFileRecord> record =
      m_nCurrentId >= 0 ? m_store.GetRecordCopy(m_nCurrentId) : std::nullopt;
  mainframe::SetStatusMessage(record ? record->m_szPath : std::string(), true);
}

void CNavLeftView::OnColumnClick(int column) {
  m_nSortKey = NextNavSortKey(m_nSortKey, column);
  // Must come before SelectList, which reads the tab's sort key back from the saved settings;
  // otherwise the click would have no effect.
  SaveNavLayout();
  SelectList();
}

void CNavLeftView::SaveNavLayout() {
  if (!m_bInitialised) return;
  const int tab = SaveTabView(m_tabs, kTabsName);
  // A negative tab from SaveTabView stores the key under Drivers, the same tab GetCurrentTab falls
  // back to.
  WriteNavSortKey(tab < 0 ? kNavTabDrivers : tab, m_nSortKey);
}

void CNavLeftView::RefreshSoon() {
  // Any thread. One refill waits at a time: a burst of store changes gives one.
  if (m_bRefreshQueued.exchange(true)) return;
  CallAfter([this] { OnStoreRefresh(); });
}

// Shares the queued flag with RefreshSoon: while a retry waits, further store changes queue
// nothing, as the retry will pick them up too.
void CNavLeftView::RefreshLater() {
  if (m_bRefreshQueued.exchange(true)) return;
  m_refreshTimer.StartOnce(kRefreshRetryMs);
}

void CNavLeftView::OnStoreRefresh() {
  // Cleared before the refill, so a store change that arrives during it queues another one instead
  // of being lost.
  m_bRefreshQueued = false;
  // Held to the end, so no other thread changes the index between the steps. FillLists and
  // RememberSelection ask for the lock again on this thread and rely on getting it.
  CFileStore::IndexLock lock(m_store, CFileStore::IndexLock::Wait::No);
  if (!lock) {
    RefreshLater();
    return;
  }
  RememberSelection(false);
  ShowCurrentItem();
  FillLists();
  RememberSelection(true);
  ShowCurrentItem();
}

// ---- commands ---------------------------------------------------------------------

std::optional<StoredFileRecord> CNavLeftView::SelectedRecord() const {
  const int32_t id = GetSelectedId();
  if (id < 0) return std::nullopt;
  return m_store.GetRecordCopy(id);
}

// Gives the selected record only if its file can be read at this moment; if not, the user is told
// here, so callers simply stop. No selection gives nothing and shows no message.
std::optional<StoredFileRecord> CNavLeftView::ReadableSelection() {
  std::optional<StoredFileRecord> record = SelectedRecord();
  if (!record) return std::nullopt;
  if (!CanReadStoredFile(record->m_szPath)) {
    mainframe::ShowInformation(g_TextTable.GetText(311));
    return std::nullopt;
  }
  return record;
}

// True means the number is one of the navigator's, even if nothing happened because no file was
// selected. On false CNavFrame skips the event, so other handlers can take it.
bool CNavLeftView::DoCommand(int command) {
  switch (command) {
    case ID_REPORTS:
    case ID_FILE_OPEN:
      OpenSelectedFile();
      return true;
    case ID_FILE_DIAGNOSTICS:
      ShowDiagnostics();
      return true;
    case ID_NAV_REMOVE:
      RemoveFiles();
      return true;
    case ID_NAV_SEND:
      StartSend();
      return true;
    case ID_NAV_MARK_SENT:
      MarkFiles(true);
      return true;
    case ID_NAV_MARK_NOT_SENT:
      MarkFiles(false);
      return true;
    case ID_FILE_PRINT:
    case ID_PRINT_REPORT:
      PrintList(false);
      return true;
    case ID_FILE_PRINT_PREVIEW:
    case ID_PRINT_PREVIEW:
      PrintList(true);
      return true;
    default:
      // Relies on the view ids being consecutive, from small icons to by name.
      if (command >= ID_VIEW_SMALLICON && command <= ID_VIEW_BYNAME) {
        OnViewStyle(command);
        return true;
      }
      return false;
  }
}

// Returns false for a number that is not the navigator's and then leaves enabled unset, so callers
// must test the result first.
bool CNavLeftView::GetCommandState(int command, bool& enabled, bool& checked) const {
  checked = false;
  switch (command) {
    case ID_REPORTS:
    case ID_FILE_OPEN:
    case ID_EMAIL: {
      const std::optional<StoredFileRecord> record = SelectedRecord();
      enabled = record && record->m_bValid;
      return true;
    }
    case ID_FILE_DIAGNOSTICS:
      enabled = SelectedRecord().has_value();
      return true;
    case ID_NAV_SEND:
      enabled = !mainframe::IsBusy();
      return true;
    case ID_NAV_REMOVE:
    case ID_NAV_MARK_SENT:
    case ID_NAV_MARK_NOT_SENT:
      enabled = true;
      return true;
    case ID_FILE_PRINT:
    case ID_PRINT_REPORT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_PRINT_PREVIEW:
      enabled = GetRows(GetCurrentTab()).GetItemCount() > 0;
      return true;
    default:
      if (command < ID_VIEW_SMALLICON || command > ID_VIEW_BYNAME) return false;
      // Line up only makes sense in the icon views.
      enabled =
          command != ID_VIEW_LINEUP || m_nViewStyle == ID_VIEW_SMALLICON || m_nViewStyle == ID_VIEW_LARGEICON;
      checked = command == m_nViewStyle;
      return true;
  }
}

// The checks run in order: a selected row, a readable file, a valid record, then a period or
// events in it. Each failure after the first is explained to the user and ends the call. The
// shortfall warning does not: the file opens after it.
void CNavLeftView::OpenSelectedFile() {
  const std::optional<StoredFileRecord> record = SelectedRecord();
  if (!record) return;
  if (!CanReadStoredFile(record->m_szPath)) {
    mainframe::ShowInformation(g_TextTable.GetText(311));
    return;
  }
  // A file of the Other Files tab opens in no window: the user learns why.
  if (!record->m_bValid) {
    mainframe::ShowMessage(UnreadableFileText(record->m_szPath), MessageButtons::Ok, MessageIcon::Warning,
                           true);
    return;
  }
  if (!record->m_bHasPeriod && !record->m_bHasEvents) {
    mainframe::ShowInformation(g_TextTable.GetText(310));
    return;
  }
  if (const std::optional<std::string> shortfall = ShortfallText(record->m_szPath))
    mainframe::ShowMessage(*shortfall, MessageButtons::Ok, MessageIcon::Warning, true);
  if (m_onOpen) m_onOpen(record->m_szPath, record->m_nType);
}

void CNavLeftView::ShowDiagnostics() {
  const std::optional<StoredFileRecord> record = ReadableSelection();
  if (!record) return;
  // A file that passed the check can still fail when it is read, so the result is tested as well.
  if (!ShowFileDiagnosticsFile(this, record->m_szPath)) mainframe::ShowInformation(g_TextTable.GetText(311));
}

void CNavLeftView::RemoveFiles() {
  const std::optional<StoredFileRecord> record = ReadableSelection();
  if (!record) return;
  // Counted as the removal counts them; the question comes with the lock free.
  const int related = CountRelatedFiles(m_store, record->m_nId, false);
  CRelatedFileDialog dialog(this, GetCurrentTab(), RelatedMode::Remove, related);
  const int answer = dialog.ShowModal();
  if (answer == kRelatedCancelled || answer == wxID_CANCEL) return;
  if (!m_store.MoveRelatedFiles(record->m_nId, IsRelatedAll(answer)))
    mainframe::ShowMessage(g_TextTable.GetText(1523), MessageButtons::Ok, MessageIcon::Error, true);
  // Also runs after a failed move, so the lists show what the store really holds.
  OnStoreRefresh();
}

void CNavLeftView::MarkFiles(bool sent) {
  const std::optional<StoredFileRecord> record = ReadableSelection();
  if (!record) return;
  const int related = CountRelatedFiles(m_store, record->m_nId, false);
  bool all = false;
  // Without related files there is no choice to offer, so the one file is marked without a
  // question.
  if (related > 0) {
    CRelatedFileDialog dialog(this, GetCurrentTab(), sent ? RelatedMode::MarkSent : RelatedMode::MarkNotSent,
                              related);
    const int answer = dialog.ShowModal();
    if (answer == kRelatedCancelled || answer == wxID_CANCEL) return;
    all = IsRelatedAll(answer);
  }
  // The index-busy flag only while the files are marked, after the question.
  MarkStoredFiles(m_store, record->m_nId, sent, all);
  OnStoreRefresh();
}

bool CNavLeftView::StartSend() {
  // Without a handler nobody would clear the busy flag again, so it is set only once a handler is
  // known. CMainFrame::SendFiles clears it when the wizard ends without starting a send.
  if (mainframe::IsBusy() || !m_onSend) return false;
  mainframe::SetBusy(true);
  // Any caller id other than -1 makes CMainFrame::SendFiles preselect the chosen file in the
  // wizard.
  SendFiles(0);
  return true;
}

void CNavLeftView::SendFiles(int callerId) {
  if (!m_onSend) return;
  m_onSend(MakeNavSendRequest(m_store, GetCurrentTab(), GetSelectedId(), callerId));
}

void CNavLeftView::OnViewStyle(int command) {
  // Tabs 0-3 take the style; Other Files stays a report. The choice lasts
  // for this run of the program.
  if (command == ID_VIEW_SMALLICON || command == ID_VIEW_LARGEICON || command == ID_VIEW_LIST)
    m_nViewStyle = command;
  else
    m_nViewStyle = ID_VIEW_DETAILS;
  if (m_bInitialised) ApplyViewStyle();
}

// Other Files has its title in kNavOtherTab, outside kNavTabTable. Headers 1 to 3 come from the
// report list, header 4 from its own text, and header 0 is left unset.
NavPrintSource CNavLeftView::MakePrintSource() const {
  NavPrintSource source;
  const int tab = GetCurrentTab();
  source.title = g_TextTable.GetText(
      tab == kNavTabOther ? kNavOtherTab.textNumber : kNavTabTable[static_cast<std::size_t>(tab)].textNumber);
  source.subtitle = g_TextTable.GetText(250) + " " + m_filter->Choice()->GetStringSelection().utf8_string();
  const CMyListCtrl* list = GetList(tab);
  for (int column = 1; column < 4; ++column)
    source.headers[static_cast<std::size_t>(column)] = list->GetColumnHeader(column).utf8_string();
  source.headers[4] = g_TextTable.GetText(116);  // "Sent Status"
  source.rows = GetRows(tab);
  for (int image = 0; image < m_images.GetImageCount(); ++image)
    source.images.push_back(m_images.GetBitmap(image).ConvertToImage());
  return source;
}

bool CNavLeftView::PrintList(bool preview) {
  if (!m_bInitialised || GetRows(GetCurrentTab()).GetItemCount() == 0) return false;
  // A reference, so the application's print data is used directly when it was supplied; otherwise
  // this view's own data serves for as long as the view lives.
  wxPrintData& data = m_pPrintData != nullptr ? *m_pPrintData : m_ownPrintData;
  const NavPrintSource source = MakePrintSource();
  return preview ? PreviewNavList(this, source, data) : PrintNavList(this, source, data);
}

// The caller owns the menu; ShowContextMenu frees it once PopupMenu has returned.
wxMenu* CNavLeftView::BuildContextMenu() {
  auto* menu = new wxMenu;
  menu->Append(WxId(ID_REPORTS), Text(1500));
  menu->AppendSeparator();
  menu->Append(ID_NAV_REMOVE, Text(1502));
  menu->AppendSeparator();
  // A file marked as sent offers only "not sent", and the reverse. With no selection or an
  // unreadable file neither item is added, and for the unreadable one ReadableSelection shows its
  // message before the menu appears.
  if (const std::optional<StoredFileRecord> record = ReadableSelection()) {
    if (record->m_bSent)
      menu->Append(ID_NAV_MARK_NOT_SENT, Text(1505));
    else
      menu->Append(ID_NAV_MARK_SENT, Text(1506));
  }
  menu->Append(ID_NAV_SEND, Text(1504));
  // The state is fixed while the menu is built, so StartSend tests the busy flag again when the
  // item is chosen.
  menu->Enable(ID_NAV_SEND, !mainframe::IsBusy());
  return menu;
}

void CNavLeftView::ShowContextMenu(const wxPoint& point) {
  std::unique_ptr<wxMenu> menu(BuildContextMenu());
  PopupMenu(menu.get(), point);
}

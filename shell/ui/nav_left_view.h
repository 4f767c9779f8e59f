#pragma once
// CNavLeftView: the left pane of the navigator. A tab control (id 101) with
// the Drivers, Card Files, Vehicles and VU Files tabs (and Other Files while
// the store holds files of no known kind), each with its list (ids 1-5) of
// the store's files; the filter bar above the lists; the file commands (open,
// send, remove, mark as sent or not sent, File Diagnostics, the view style)
// and the context menu.
//
// The lists show the rows of NavLists (shell/nav_lists.h), filled from the
// store's index under its lock; the list windows draw only the rows in view.
// The selection survives every refill: the selected file is remembered per
// kind (card, vehicle unit, other) and carries the store's navigator mark.
//
// The store asks for a refill through StoreRefreshSignal from any thread;
// the view queues one refill at a time on its own thread.
//
// Questions (the related-files dialog, messages) are asked with no index
// lock held and no busy flag set.

#include <wx/cmndata.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/nav_actions.h"
#include "shell/nav_lists.h"
#include "shell/ui/nav_list_printout.h"

class CFileStore;
class CMyListCtrl;
class CNavFilter;
class CNavRightView;
class CNavStyleList;

class CNavLeftView : public wxPanel {
 public:
  // Shows a stored file in a display window (the application's
  // OpenInDisplayFrame): its full path and its record type.
  using OpenFileHandler = std::function<void(const std::string& path, uint8_t type)>;
  // Runs the send wizard with the navigator's inputs (the main frame's
  // SendFiles); the main frame's busy flag is set when it is called.
  using SendFilesHandler = std::function<void(const NavSendRequest& request)>;

  CNavLeftView(wxWindow* parent, CFileStore& store);
  ~CNavLeftView() override;

  // Builds the tabs and lists, restores the saved tab, connects the store's
  // refresh signal and fills the lists.
  void OnInitialUpdate();
  void SetRightView(CNavRightView* view) { m_pRight = view; }
  void SetOpenFileHandler(OpenFileHandler handler) { m_onOpen = std::move(handler); }
  void SetSendFilesHandler(SendFilesHandler handler) { m_onSend = std::move(handler); }

  // ---- lists ----
  // Refills the five lists from the store (sort key, filter, reminders) and
  // adds or removes the Other Files tab.
  void FillLists();
  // The current tab's list with its saved sort key: shown, filled, the
  // selection remembered and shown on the start page.
  void SelectList();
  // From the list: the selected row becomes the current file and is
  // remembered for its kind. Otherwise: the file remembered for the current
  // tab's kind is marked and its row selected (on Drivers and Vehicles the
  // row of its driver or vehicle).
  void RememberSelection(bool fromList);
  // The start page and the status bar show the current file.
  void ShowCurrentItem();
  // The reminder legends of the Drivers and Vehicles lists, from the
  // settings as they are now.
  void SetCardLegend();
  void SetVuLegend();
  // The store changed: refill and keep the selection.
  void OnStoreRefresh();
  // Saves the tab and its sort key.
  void SaveNavLayout();

  // ---- commands ----
  // Runs a command of the navigator (32776, 57601, 32816, 32842, 119, 120,
  // 121, 125, 59408-59413, Print 57607 and 32813, Print Preview 57609 and
  // 32814); false for any other.
  bool DoCommand(int command);
  // The update rule of those commands; false for any other.
  bool GetCommandState(int command, bool& enabled, bool& checked) const;
  void OpenSelectedFile();
  void ShowDiagnostics();
  void RemoveFiles();
  void MarkFiles(bool sent);
  // Send file(s) (command 120, the start page's task): unless the main
  // frame is busy, sets its busy flag and sends with caller id 0. False
  // when nothing was started.
  bool StartSend();
  // Collects the send wizard's inputs and hands them to the send handler.
  void SendFiles(int callerId);
  void OnViewStyle(int command);
  // The current tab's list as it is printed (rows, headings, images).
  NavPrintSource MakePrintSource() const;
  // Print (the printer dialog first) or Print Preview of the current list,
  // with the print data set by SetPrintData (the application's printer
  // defaults) or the view's own. False when nothing was printed or shown.
  bool PrintList(bool preview);
  void SetPrintData(wxPrintData* data) { m_pPrintData = data; }
  // The context menu of the lists at a point of this view.
  void ShowContextMenu(const wxPoint& point);
  // The context menu as it would be shown now (the caller owns it).
  wxMenu* BuildContextMenu();

  // ---- state ----
  int GetCurrentTab() const;
  int GetTabCount() const;
  CMyListCtrl* GetList(int tab) const { return m_lists[static_cast<std::size_t>(tab)]; }
  // The tab's list in the icon, small-icon and list styles (tabs 0-3; null
  // for Other Files, which stays a report).
  CNavStyleList* GetStyleList(int tab) const;
  // The tab's list window as it is shown now: the report or the style list.
  wxWindow* GetShownList(int tab) const;
  const CTableModel& GetRows(int tab) const { return m_rows.lists[static_cast<std::size_t>(tab)]; }
  CNavFilter* GetFilter() const { return m_filter; }
  wxNotebook* GetTabs() const { return m_tabs; }
  int GetSortKey() const { return m_nSortKey; }
  // The record of the current list's selected row, -1 none.
  int32_t GetSelectedId() const;
  // The tip of a row in the icon styles: its name, the date columns and
  // the light's and the send state's tips, a line each.
  std::string StyleTip(int tab, std::size_t row) const;
  bool HasOtherFilesTab() const { return GetTabCount() == kNavTabs; }
  // The least width of this view: the tab control's least (with its scroll
  // arrows, the toolkit's measure) and its margins. The handler is called
  // when it changes (the Other Files tab came or went).
  int GetLeastWidth() const { return m_nLeastWidth; }
  void SetLeastWidthHandler(std::function<void()> handler) { m_onLeastWidth = std::move(handler); }

 private:
  void CreateLists();
  // The handlers of a list window's row events (the report list's events,
  // which the style lists send too).
  void BindListEvents(wxWindow* list);
  // Shows each of tabs 0-3 in the report list or the style list as the view
  // style says, the current tab's style list filled.
  void ApplyViewStyle();
  bool InStyleList(int tab) const;
  // The row alone selected in the tab's list windows.
  void SelectRow(int tab, std::size_t row);
  void PlaceFilterBar();
  void SizeColumns(bool sizeAll);
  void OnColumnClick(int column);
  void RefreshSoon();
  // The refill again in a moment (the index was held by another thread).
  void RefreshLater();
  // The selected row's record, or nothing (no row, or gone from the store).
  std::optional<StoredFileRecord> SelectedRecord() const;
  // The selected file when it is still there and readable; otherwise text
  // 311 has been shown (for a file gone from the disk) and nothing returns.
  std::optional<StoredFileRecord> ReadableSelection();
  int32_t& RememberedId(int type);
  // The record type of the files a tab shows (1 card, vehicle unit, other).
  static int TabKind(int tab);
  // Measures the least width again; true when it changed.
  bool MeasureLeastWidth();

  CFileStore& m_store;
  wxNotebook* m_tabs = nullptr;
  std::array<CMyListCtrl*, kNavTabs> m_lists{};
  std::array<CNavStyleList*, kNavTabOther> m_styleLists{};
  // Each list's rows as its columns were last measured (NavColumnShape);
  // nothing before the first measure.
  std::array<std::optional<std::size_t>, kNavTabs> m_columnShapes{};
  wxImageList m_images;
  wxImageList m_largeImages;  // the same images at twice the size, for the icon style
  CNavFilter* m_filter = nullptr;
  wxPanel* m_otherPage = nullptr;  // the Other Files page while it is not a tab
  NavLists m_rows;
  int32_t m_nCurrentId = -1;
  int m_nSortKey = kNavDefaultSortKey;
  int32_t m_nLastCardId = -1;
  int32_t m_nLastVuId = -1;
  int32_t m_nLastOtherId = -1;
  bool m_bOtherFiles = false;
  int m_nViewStyle;
  bool m_bInitialised = false;
  int m_nLeastWidth = 0;
  std::function<void()> m_onLeastWidth;
  std::atomic<bool> m_bRefreshQueued{false};
  wxTimer m_refreshTimer;
  CNavRightView* m_pRight = nullptr;
  wxPrintData* m_pPrintData = nullptr;
  wxPrintData m_ownPrintData;
  OpenFileHandler m_onOpen;
  SendFilesHandler m_onSend;
};

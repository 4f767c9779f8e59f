#pragma once
// A report list whose rows the program draws itself: a header over a row
// area, each row painted by DrawListRow (or a derived class's DrawRow, or
// the owner's row painter). GTK's list control cannot be drawn by its owner,
// hence this control.
//
// The list shows rows it does not own (SetSource: any ListRows, such as the
// document's CTableModel) and paints only the rows in view, so ten thousand
// rows list at once. Small fixed lists may hand their rows over (SetRows).
// The rows' selected flags are the selection: a click writes them, the
// owner reads them from its rows or through GetSelections. After the owner
// changes its rows it calls RowsChanged.
//
// Columns are as wide as set; a column set to -2 fills what the others
// leave. Columns wider than the list scroll sideways with the header. A
// divider dragged by the user resizes its column while it moves (unless a
// derived list refuses, CanResizeColumns); a double click on it fits the
// column to its content.
//
// Mouse: a click selects a row, Shift+click extends from the anchor,
// Ctrl+click toggles (multiple selection; a single-selection list takes
// every click as a plain one). Keys: arrows, Page Up/Down, Home, End (Shift
// extends, Ctrl moves only the focus frame), Space and Ctrl+Space, Enter
// (activates), Ctrl+A (selects all, multiple selection), Left/Right (scroll
// sideways), Tab (next control).
//
// Events (wxListEvent, sent to the list and on to its parents), only for
// what the user does with mouse and keyboard; the program's own calls
// (Select, SelectAll, ...) send none:
//   EVT_REPORT_SELECTION_CHANGED  rows' selected flags changed; GetIndex() is
//                                 the focused row (-1 none)
//   EVT_REPORT_ITEM_ACTIVATED     double click or Enter on row GetIndex()
//   EVT_REPORT_ITEM_RIGHT_CLICK   right button on row GetIndex() (-1 below the
//                                 rows), GetColumn() the column, GetPoint() the
//                                 point in the list's client coordinates; the
//                                 selection has been updated first
//   EVT_REPORT_COLUMN_CLICK       a click on header item GetColumn()

#include <wx/headerctrl.h>
#include <wx/imaglist.h>
#include <wx/listbase.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/layout.h"
#include "core/list_rows.h"

class COwnerDrawList;

wxDECLARE_EVENT(EVT_REPORT_SELECTION_CHANGED, wxListEvent);
wxDECLARE_EVENT(EVT_REPORT_ITEM_ACTIVATED, wxListEvent);
wxDECLARE_EVENT(EVT_REPORT_ITEM_RIGHT_CLICK, wxListEvent);
wxDECLARE_EVENT(EVT_REPORT_COLUMN_CLICK, wxListEvent);

// What DrawListRow paints on.
struct ListDrawItem {
  wxDC& dc;
  wxRect rect;       // the row, in the dc's coordinates, as wide as all columns
  std::size_t item;  // row index
  bool selected;
};

// The header of a COwnerDrawList: it shows the list's columns and scrolls
// sideways with the rows. A derived header (the activity legend) paints
// itself by binding wxEVT_PAINT; ColumnRect tells it where each item is.
class CListHeader : public wxHeaderCtrl {
 public:
  explicit CListHeader(COwnerDrawList& list);

  COwnerDrawList& List() const { return m_list; }
  // The header item's rectangle in the header's client coordinates (after
  // the sideways scroll).
  wxRect ColumnRect(int column) const;
  // The sideways scroll the header follows, in pixels.
  int ScrollOffset() const { return m_offset; }

  // The list calls these when its columns change.
  void SyncColumns();
  void SyncColumn(int column);
  void SyncScroll(int offset);
  void SetSortIndicator(int column, bool ascending);

 protected:
  const wxHeaderColumn& GetColumn(unsigned int idx) const override;
  bool UpdateColumnWidthToFit(unsigned int idx, int widthTitle) override;

 private:
  // A changed column repaints the whole header: wxWidgets repaints from the
  // column's start to the header's right edge, a rectangle of negative width
  // (which the toolkit reports as a fault) when the column starts beyond a
  // header narrower than its columns, as a list's is before it is laid out.
  void DoUpdate(unsigned int idx) override;

  COwnerDrawList& m_list;
  std::vector<wxHeaderColumnSimple> m_columns;
  int m_offset = 0;
};

class COwnerDrawList : public wxPanel {
 public:
  // The rows a list keeps itself (SetRows).
  using Row = OwnedListRows::Row;
  using SelectionMode = ListSelection::Mode;
  // Paints one row instead of DrawRow (a Timeline row's chart).
  using RowPainter = std::function<void(COwnerDrawList& list, const ListDrawItem& item)>;

  COwnerDrawList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, SelectionMode mode = SelectionMode::Single);

  // ---- columns ----
  int InsertColumn(int index, const wxString& header, wxAlignment align, int width);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  // The width the column has now, in pixels (a fill column's share too).
  int GetColumnWidth(int column) const;
  // The width the column was set to (-2 for a fill column).
  int GetColumnSetting(int column) const;
  // Pixels, or -2: the column fills what the others leave.
  void SetColumnWidth(int column, int width);
  wxString GetColumnHeader(int column) const;
  wxAlignment GetColumnAlign(int column) const;
  // Sum of the columns' widths now.
  int GetTotalColumnWidth() const;
  // The arrow of a sorted column in its header item (-1: none).
  void ShowSortIndicator(int column, bool ascending);
  // The width the column needs for every row's cell as DrawListRow shows it
  // (the activity name for an activity column) and, with includeHeader, for
  // its header text too.
  int GetColumnContentWidth(int column, bool includeHeader) const;

  // ---- rows ----
  // Shows rows the caller keeps (not owned; null shows none). The list
  // reads them whenever it paints.
  void SetSource(ListRows* rows);
  ListRows* GetSource() const { return m_source; }
  // Hands rows over to the list, which shows and keeps them.
  void SetRows(std::vector<Row> rows);
  // The rows changed (added, removed, refilled): the list recounts them,
  // keeps its focus on a row that exists and repaints.
  void RowsChanged();
  // Repaints one row (its text or flags changed).
  void RefreshRow(std::size_t item);
  std::size_t GetItemCount() const;
  // The cell's text (at most 255 characters, as a row cell holds), "" beyond.
  std::string GetCellText(std::size_t item, int column) const;
  int GetItemImage(std::size_t item) const;
  int32_t GetItemParam(std::size_t item) const;

  // ---- selection ----
  SelectionMode GetSelectionMode() const { return m_selection.GetMode(); }
  void SetSelectionMode(SelectionMode mode);
  // The row alone, focused and scrolled into view.
  void Select(std::size_t item);
  bool IsSelected(std::size_t item) const;
  // The first selected row, or wxNOT_FOUND.
  int GetSelection() const;
  std::vector<std::size_t> GetSelections() const;
  std::size_t GetSelectedCount() const;
  // Every row (multiple selection only) and no row. Virtual so that a
  // derived list's own selection rules serve the keyboard too.
  virtual void SelectAll();
  virtual void SelectNone();
  // The row with the keyboard focus (its dotted frame), -1 for none.
  long GetFocusedItem() const { return m_selection.Focus(); }

  // ---- geometry ----
  int GetRowHeight() const { return m_rowHeight; }
  void SetRowHeight(int height);
  // First row in view and how many rows fit the row area.
  long GetTopItem() const;
  int GetCountPerPage() const;
  void EnsureVisible(std::size_t item);
  // The row's rectangle in the list's client coordinates (it may lie outside
  // the visible area); the header's rectangle for -1.
  wxRect GetItemRect(long item) const;
  // Row under a point in the list's client coordinates: the row, -1 for the
  // header, -2 for none; with a hit, the cell's rectangle (cut at the list's
  // right edge) and the column. A point on the boundary of two columns
  // belongs to the left one.
  long CellFromPoint(const wxPoint& point, wxRect* cell, int* column) const;
  // The sideways scroll in pixels, and a way to set it.
  int GetScrollX() const;
  void ScrollToX(int x);

  // ---- drawing ----
  // The images of the activity column (not owned).
  void SetStateImageList(wxImageList* images) { m_images = images; }
  wxImageList* GetStateImageList() const { return m_images; }
  // How DrawListRow paints the rows: the column table, the highlight mode
  // (negative: odd rows, positive: rows whose image is a weekend mark, 0
  // none) and the colour flag (parameters -1 blue, other negatives grey).
  void SetDrawStyle(ColumnTable table, int highlightMode, bool colourFlag);
  void SetRowPainter(RowPainter painter);

  // The rows and the header take the list's font.
  bool SetFont(const wxFont& font) override;

  CListHeader* Header() const { return m_header; }
  // The row area (keyboard focus, mouse input); below the header.
  wxWindow* Body() const;
  // Puts another header (a CListHeader made for this list) in the place of
  // the current one, which is destroyed.
  void ReplaceHeader(CListHeader* header);

 protected:
  // Paints one row; by default DrawListRow with the draw style.
  virtual void DrawRow(const ListDrawItem& item);
  // Whether the user may change the width of a column by dragging its divider
  // or double-clicking it.
  virtual bool CanResizeColumns() const { return true; }
  // The pointer moved over the list (list client coordinates), over the
  // rows or over the header; for tool tips.
  virtual void OnPointerOver(const wxPoint& point, bool overHeader);
  // The list's width in pixels that the columns share (the row area's).
  int ClientWidthForColumns() const;

 private:
  class RowArea;
  friend class CListHeader;
  struct Column {
    wxString header;
    wxAlignment align = wxALIGN_LEFT;
    int setting = 80;  // pixels or -2
  };
  std::vector<int> Widths() const;
  void LayoutColumns();
  void PaintRows(wxDC& dc, const wxRect& logicalUpdate);
  long RowAtBodyPoint(const wxPoint& bodyPoint) const;
  void OnColumnResizing(int column, int width);
  bool FitColumnFromHeader(int column);
  // Sends a selection event when changed is true; repaints.
  void AfterSelectionInput(bool changed);
  void SendListEvent(wxEventType type, long item, int column, const wxPoint& point);
  void OnKey(wxKeyEvent& event);

  CListHeader* m_header = nullptr;
  RowArea* m_body = nullptr;
  std::vector<Column> m_columns;
  OwnedListRows m_ownRows;
  ListRows* m_source = &m_ownRows;
  ListSelection m_selection;
  std::size_t m_count = 0;
  int m_rowHeight;
  wxImageList* m_images = nullptr;
  ColumnTable m_table;
  int m_highlightMode = 0;
  bool m_colourFlag = false;
  RowPainter m_painter;
  // The widths of the cell texts measured so far in m_measuredFont: a list
  // of ten thousand rows is measured whole once, and a refill measures only
  // the texts that are new to it.
  int MeasuredWidth(wxDC& dc, const std::string& text) const;
  mutable std::unordered_map<std::string, int> m_textWidths;
  mutable wxFont m_measuredFont;
};

// Row height of the owner-drawn lists.
int GetListRowHeight();

// Paints one row of list: background by selection and highlight mode, then
// each column of table by its kind (see core/layout.h ColumnKind).
void DrawListRow(const COwnerDrawList& list, const ListDrawItem& item, ColumnTable table, int highlightMode,
                 bool colourFlag);

// Shortens text in place until it fits rect's width with dc's font; see
// FitTextWithEllipsis in core/layout_rules.h.
void FitTextWithEllipsis(wxDC& dc, const wxRect& rect, wxString& text);

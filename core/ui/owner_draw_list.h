#pragma once
// A report list whose rows the program draws itself: a header over a list
// box, each row painted by DrawListRow (or a derived class's DrawRow). GTK's
// list control cannot be drawn by its owner, hence this control. Rows hold
// their cell texts, an image index (activity icon) and a parameter (the
// caller's mark: -1 blue, other negatives grey with the colour flag).
//
// Columns are as wide as set; a column set to -2 fills what the others leave.
// Columns wider than the list are cut at its right edge.

#include <string>
#include <vector>

#include <wx/headerctrl.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/vlbox.h>

#include "core/layout.h"

class COwnerDrawList;

// What DrawListRow paints on.
struct ListDrawItem {
  wxDC& dc;
  wxRect rect;       // the row
  std::size_t item;  // row index
  bool selected;
};

class COwnerDrawList : public wxPanel {
 public:
  struct Row {
    std::vector<std::string> cells;
    int image = -1;
    long param = 0;
  };

  COwnerDrawList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

  // ---- columns ----
  int InsertColumn(int index, const wxString& header, wxAlignment align, int width);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  // The width the column has now, in pixels (a fill column's share too).
  int GetColumnWidth(int column) const;
  // The width the column was set to (-2 for a fill column).
  int GetColumnSetting(int column) const;
  void SetColumnWidth(int column, int width);
  wxString GetColumnHeader(int column) const;
  wxAlignment GetColumnAlign(int column) const;

  // ---- rows ----
  void SetRows(std::vector<Row> rows);
  std::size_t GetItemCount() const { return m_rows.size(); }
  const Row& GetRow(std::size_t item) const { return m_rows.at(item); }
  // The cell's text (at most 255 characters, as a row cell holds), "" beyond.
  std::string GetCellText(std::size_t item, int column) const;
  void Select(std::size_t item);
  int GetSelection() const;
  bool IsSelected(std::size_t item) const;

  // The images of the activity column (not owned).
  void SetStateImageList(wxImageList* images) { m_images = images; }
  wxImageList* GetStateImageList() const { return m_images; }

  // How DrawListRow paints the rows: the column table, the highlight mode
  // (negative: odd rows, positive: marked rows, 0 none) and the colour flag.
  void SetDrawStyle(ColumnTable table, int highlightMode, bool colourFlag);

  wxHeaderCtrlSimple* Header() const { return m_header; }
  wxVListBox* Body() const { return m_body; }

 protected:
  // Paints one row; by default DrawListRow with the draw style.
  virtual void DrawRow(const ListDrawItem& item);

 private:
  class RowBox;
  struct Column {
    wxString header;
    wxAlignment align = wxALIGN_LEFT;
    int setting = 80;  // pixels or -2
  };
  void LayoutColumns();
  std::vector<int> Widths() const;

  wxHeaderCtrlSimple* m_header = nullptr;
  wxVListBox* m_body = nullptr;
  std::vector<Column> m_columns;
  std::vector<Row> m_rows;
  wxImageList* m_images = nullptr;
  ColumnTable m_table;
  int m_highlightMode = 0;
  bool m_colourFlag = false;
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

// A list cell's text for an activity code: GetActivityName without the menu
// escape ("Load&Unload", not "Load&&Unload"). List fillers use it too.
std::string GetActivityCellText(int code);

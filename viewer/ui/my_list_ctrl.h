#pragma once
// The report list of every list of the display windows and the navigator:
// an owner-drawn list (COwnerDrawList: virtual rows, single or multiple
// selection, sideways scrolling, the item events) that shows a CTableModel
// and adds what those windows need of it:
//   - cell tool tips over an image-tip column (a text per row image) and a
//     coded-text column (cells "code text": the tip is the text), and tips
//     over the header items;
//   - SelectAll / SelectNone, also by Ctrl+A (multiple selection only);
//   - AutoSizeColumns and FitColumnsToContent, drawn once at the end;
//   - m_bLockColumns (set by default): the user can neither drag a column
//     divider nor double-click it.
//
//   auto* list = new CMyListCtrl(parent, id, CMyListCtrl::SelectionMode::Multiple);
//   InsertListColumns(list, table, "DSPL-CARD0", true);
//   list->SetDrawStyle(table, -1, false);
//   list->SetModel(&model);            // not owned; the list reads it when it paints
//   doc.FillActivityDayList(model);
//   list->RowsChanged();               // after every refill
//   list->Bind(EVT_REPORT_SELECTION_CHANGED, ...);   // the user's selection is in model's flags
//
// Owners set m_bLockColumns and m_bToolTips directly.

#include <array>
#include <optional>
#include <string>

#include "core/ui/owner_draw_list.h"
#include "viewer/table_model.h"

class CMyListCtrl : public COwnerDrawList {
 public:
  CMyListCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, SelectionMode mode = SelectionMode::Single,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // Shows model's rows (not owned; null shows none). Same as SetSource.
  void SetModel(CTableModel* model);

  // SelectAll / SelectNone (COwnerDrawList): every row selected (multiple
  // selection; a single-selection list keeps its one row) and none; Ctrl+A
  // selects all.

  // The column whose cells hold a code, a blank and a text; -1 none.
  void SetCodedTextColumn(int column) { m_nCodedTextColumn = column; }
  // The column whose cells tip the text of their row's image; the text for
  // rows with that image (0-99; others are ignored).
  void SetImageToolTip(int column, int image, const std::string& text);
  // A header item's tip (columns 0-99). Only while m_bToolTips is set:
  // otherwise nothing happens and the text is not kept.
  void SetHeaderToolTip(int column, const char* text);

  // Sizes the columns to their content, then lets stretchColumn (-1 none)
  // take the rest of the client width, at least minWidth (-1: its content
  // and header) or, when that does not fit either, minStretchWidth;
  // keepColumn (-1 none) keeps the width it has. With sizeAll false only the
  // stretch column changes (against the fixed width left by the last call).
  // Where the stretch column would still cut its text, the other columns
  // give it what they have beyond their content and header.
  void AutoSizeColumns(bool sizeAll, int stretchColumn, int minWidth, int minStretchWidth, int keepColumn);
  // Sizes every column to its content (and header unless contentOnly), at
  // least 4 pixels per header character (15 more for the last column);
  // returns the total width.
  int FitColumnsToContent(bool contentOnly);

  // ---- tool tips ----
  // The tool id of a data cell: (row × 1024 + column) + 1.
  static int CellToolId(long row, int column) { return static_cast<int>(row * 1024 + column) + 1; }
  // The tool under a point (list client coordinates): a data cell's tool id,
  // the column number for a header item, -1 for none; rect gets the cell.
  int OnToolHitTest(const wxPoint& point, wxRect* rect) const;
  // The text a data cell's tool shows: the image tip of the row's image in
  // the image-tip column, the text after the first blank in the coded-text
  // column; nothing for other tools and columns.
  std::optional<std::string> OnToolTipText(int toolId) const;
  // What the header's tip for a column says ("" none).
  std::string GetHeaderToolTip(int column) const;

  // Set: dividers can be neither dragged nor double-clicked (default).
  bool m_bLockColumns = true;
  // Set: cell and header tool tips are active (default off).
  bool m_bToolTips = false;

 protected:
  bool CanResizeColumns() const override { return !m_bLockColumns; }
  void OnPointerOver(const wxPoint& point, bool overHeader) override;

 private:
  static constexpr int kTipTexts = 100;
  // Drawing off while columns are sized; nested calls repaint once.
  void LockRedraw();
  void UnlockRedraw();
  void GiveRoomToStretchColumn(int stretchColumn);
  void ShowTip(wxWindow* window, const std::string& text);

  std::array<std::string, kTipTexts> m_ImageTipTexts;
  std::array<std::string, kTipTexts> m_HeaderTipTexts;
  int m_nImageTipColumn = -1;
  int m_nCodedTextColumn = -1;
  int m_nRedrawLock = 0;
  int m_nFixedWidth = 0;
  std::string m_shownBodyTip;
  std::string m_shownHeaderTip;
};

/*
 * Adds column sizing and tool tips to the owner-drawn list. Sizing runs between LockRedraw and
 * UnlockRedraw, and AutoSizeColumns keeps the total of the columns other than the stretch column
 * in m_nFixedWidth, which a later call without sizeAll reuses. For tips, OnPointerOver turns a
 * point into a tool id, looks up the text for the header or the body, and hands it to ShowTip,
 * which touches the window only when the text changes.
 */
#include "viewer/ui/my_list_ctrl.h"

#include <algorithm>

#include "core/layout_rules.h"

namespace {

// The narrowest column AutoSizeColumns leaves when the list has rows.
constexpr int kMinAutoWidth = 10;
// Tips are cut as the tip window of the other desktop cut them.
constexpr std::size_t kTipCharacters = 79;

// Both tip tables are indexed through this check, which limits images and header columns to 0
// through 99.
bool TipIndex(int index) { return index >= 0 && index < 100; }

}  // namespace

CMyListCtrl::CMyListCtrl(wxWindow* parent, wxWindowID id, SelectionMode mode, const wxPoint& pos,
                         const wxSize& size)
    : COwnerDrawList(parent, id, pos, size, mode) {}

void CMyListCtrl::SetModel(CTableModel* model) { SetSource(model); }

// One column serves all images: the last accepted call decides which column shows image tips,
// while texts set earlier for other images stay.
void CMyListCtrl::SetImageToolTip(int column, int image, const std::string& text) {
  if (!TipIndex(image)) return;
  m_nImageTipColumn = column;
  m_ImageTipTexts[static_cast<std::size_t>(image)] = text;
}

// Ignored while tool tips are off, so they must be switched on before the header texts are set. A
// null text clears the column's tip.
void CMyListCtrl::SetHeaderToolTip(int column, const char* text) {
  if (!m_bToolTips || !TipIndex(column)) return;
  m_HeaderTipTexts[static_cast<std::size_t>(column)] = text ? text : "";
}

std::string CMyListCtrl::GetHeaderToolTip(int column) const {
  return TipIndex(column) ? m_HeaderTipTexts[static_cast<std::size_t>(column)] : std::string();
}

// ---- sizing ----

void CMyListCtrl::LockRedraw() {
  // Calls nest: only the outermost lock freezes the window, and only the matching last unlock
  // thaws and repaints it.
  if (m_nRedrawLock++ <= 0) Freeze();
}

void CMyListCtrl::UnlockRedraw() {
  if (--m_nRedrawLock <= 0) {
    // Keeps a surplus unlock from leaving the count negative.
    m_nRedrawLock = 0;
    if (IsFrozen()) Thaw();
    Refresh();
  }
}

// minWidth has two roles: the floor for the last column when sizeAll is set, and the least width
// of the stretch column. A negative value means the stretch column's own measured width, or its
// present width if it is keepColumn. Without rows the other columns keep their widths and are only
// added up.
void CMyListCtrl::AutoSizeColumns(bool sizeAll, int stretchColumn, int minWidth, int minStretchWidth,
                                  int keepColumn) {
  LockRedraw();
  const int count = GetColumnCount();
  const bool hasItems = GetItemCount() > 0;
  if (sizeAll) {
    m_nFixedWidth = 0;
    for (int i = 0; i < count; ++i) {
      if (i == stretchColumn) continue;
      int w = GetColumnWidth(i);
      if (hasItems) {
        if (i != keepColumn) {
          SetColumnWidth(i, GetColumnContentWidth(i, false));
          // The width is read back after setting it, and the larger of old and new wins, so this
          // pass does not make a column narrower than it was.
          w = std::max(w, GetColumnWidth(i));
        }
        if (i != count - 1) {
          const int h = GetColumnContentWidth(i, true);
          w = std::max(w, h) < kMinAutoWidth ? kMinAutoWidth : std::max(w, h);
        } else if (minWidth > 0) {
          w = std::max(w, minWidth);
        }
        SetColumnWidth(i, w);
      }
      m_nFixedWidth += w;
    }
  }
  if (stretchColumn >= 0 && stretchColumn < count) {
    if (minWidth < 0) {
      if (stretchColumn != keepColumn)
        SetColumnWidth(stretchColumn, GetColumnContentWidth(stretchColumn, true));
      minWidth = GetColumnWidth(stretchColumn);
    }
    const int client = ClientWidthForColumns();
    // With a client width of 500, fixed columns of 380 and minWidth 100, the stretch column gets
    // 120. With fixed columns of 420 it no longer fits and falls back to 100, so the columns
    // together are wider than the client area.
    if (client >= minWidth + m_nFixedWidth) {
      SetColumnWidth(stretchColumn, client - m_nFixedWidth);
    } else if (minWidth > 0) {
      SetColumnWidth(stretchColumn, minWidth);
    } else if (minStretchWidth <= 0) {
      SetColumnWidth(stretchColumn, GetColumnContentWidth(stretchColumn, true));
    } else {
      const int c = GetColumnContentWidth(stretchColumn, false);
      const int h = GetColumnContentWidth(stretchColumn, true);
      const int w = std::max(c, h) < kMinAutoWidth ? kMinAutoWidth : std::max(c, h);
      SetColumnWidth(stretchColumn, std::max(w, minStretchWidth));
    }
    if (hasItems) GiveRoomToStretchColumn(stretchColumn);
  }
  UnlockRedraw();
}

void CMyListCtrl::GiveRoomToStretchColumn(int stretchColumn) {
  // The stretch column's text (a driver's name) is cut only when the list
  // has no room for it: columns wider than their content and header need
  // (the last one held at the least width, a width kept from an earlier
  // run) give what they do not need, the last column first.
  int missing = GetColumnContentWidth(stretchColumn, false) - GetColumnWidth(stretchColumn);
  for (int i = GetColumnCount() - 1; i >= 0 && missing > 0; --i) {
    if (i == stretchColumn) continue;
    const int spare = GetColumnWidth(i) - std::max(kMinAutoWidth, GetColumnContentWidth(i, true));
    if (spare <= 0) continue;
    const int given = std::min(spare, missing);
    SetColumnWidth(i, GetColumnWidth(i) - given);
    SetColumnWidth(stretchColumn, GetColumnWidth(stretchColumn) + given);
    // Width only moves between columns, so the fixed total drops by what the stretch column gains.
    // If 30 are missing and the last column can spare 20, the next one to its left with room gives
    // the other 10.
    m_nFixedWidth -= given;
    missing -= given;
  }
}

int CMyListCtrl::FitColumnsToContent(bool contentOnly) {
  LockRedraw();
  int total = 0;
  const int count = GetColumnCount();
  for (int i = 0; i < count; ++i) {
    int w = GetColumnContentWidth(i, !contentOnly);
    // A header is never cut below about four pixels a character.
    const int least = static_cast<int>(Utf8Length(Utf8Head(GetColumnHeader(i).utf8_string(), 256))) * 4 +
                      (i == count - 1 ? 15 : 0);
    w = std::max(w, least);
    SetColumnWidth(i, w);
    total += w;
  }
  UnlockRedraw();
  return total;
}

// ---- tool tips ----

int CMyListCtrl::OnToolHitTest(const wxPoint& point, wxRect* rect) const {
  // Header hits return the bare column number and cell hits a packed id, so the two ranges
  // overlap: 1 may be header column 1 or a cell. The caller has to know which window the point
  // belongs to.
  int column = -1;
  const long row = CellFromPoint(point, rect, &column);
  if (row == -2) return -1;
  if (row == -1) return column;
  return CellToolId(row, column);
}

std::optional<std::string> CMyListCtrl::OnToolTipText(int toolId) const {
  if (toolId <= 0) return std::nullopt;
  // The id less one holds the column in its low 10 bits and the row above them: 3075 gives 3074,
  // which is row 3, column 2.
  const int column = (toolId - 1) & 0x3FF;
  if (column != m_nImageTipColumn && column != m_nCodedTextColumn) return std::nullopt;
  const long row = (toolId - 1) >> 10;
  if (row < 0 || static_cast<std::size_t>(row) >= GetItemCount()) return std::nullopt;
  std::string text;
  if (column == m_nImageTipColumn) {
    const int image = GetItemImage(static_cast<std::size_t>(row));
    if (TipIndex(image)) text = m_ImageTipTexts[static_cast<std::size_t>(image)];
  } else {
    const std::string cell = Utf8Head(GetCellText(static_cast<std::size_t>(row), column), 1023);
    const std::size_t blank = cell.find(' ');
    // The tip is what follows the first blank, so a cell reading "12 Rest" shows "Rest"; a cell
    // without a blank gives an empty tip.
    if (blank != std::string::npos) text = cell.substr(blank + 1);
  }
  return Utf8Head(text, kTipCharacters);
}

void CMyListCtrl::ShowTip(wxWindow* window, const std::string& text) {
  // Header and body each remember their own text, so pointer moves that yield the same tip leave
  // the window's tip undisturbed.
  std::string& shown = window == Header() ? m_shownHeaderTip : m_shownBodyTip;
  if (text == shown) return;
  shown = text;
  if (text.empty()) {
    window->UnsetToolTip();
  } else {
    window->SetToolTip(wxString::FromUTF8(text));
  }
}

void CMyListCtrl::OnPointerOver(const wxPoint& point, bool overHeader) {
  if (!m_bToolTips) {
    // Clears tips still showing from before they were switched off.
    ShowTip(Body(), {});
    ShowTip(Header(), {});
    return;
  }
  wxRect cell;
  const int tool = OnToolHitTest(point, &cell);
  if (overHeader) {
    ShowTip(Header(), tool >= 0 ? GetHeaderToolTip(tool) : std::string());
    return;
  }
  // No tip for the cell becomes an empty text, which makes ShowTip remove the previous cell's tip.
  ShowTip(Body(), OnToolTipText(tool).value_or(std::string()));
}

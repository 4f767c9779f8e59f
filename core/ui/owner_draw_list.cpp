/*
 * Draws a report list from two child windows, a header control and a scrolled row area, over rows
 * that a ListRows source supplies. Column settings live in the list; LayoutColumns turns them into
 * widths, hands these to the header, sets the scrollable size and repaints, so changes of columns,
 * rows, font or size end there. Mouse and keyboard input goes through m_selection, then
 * AfterSelectionInput scrolls, repaints and sends the event. PaintRows paints the visible rows
 * through a custom painter or DrawListRow. The row count is cached, so RowsChanged must follow any
 * change of it.
 */
#include "core/ui/owner_draw_list.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <numeric>

#include "core/layout_rules.h"
#include "platform/ui_theme.h"

wxDEFINE_EVENT(EVT_REPORT_SELECTION_CHANGED, wxListEvent);
wxDEFINE_EVENT(EVT_REPORT_ITEM_ACTIVATED, wxListEvent);
wxDEFINE_EVENT(EVT_REPORT_ITEM_RIGHT_CLICK, wxListEvent);
wxDEFINE_EVENT(EVT_REPORT_COLUMN_CLICK, wxListEvent);

namespace {

constexpr int kRowHeight = 22;
// A fill column gets at least this width even when the fixed columns already take up the whole
// view.
constexpr int kMinFillWidth = 20;
// Pixels of one step of the sideways scroll (an arrow of the scroll bar, a
// Left or Right key).
constexpr int kScrollStepX = 10;
// Room around a cell's text and a header's text when a column is sized to
// its content (the cell's own inset plus a margin on either side).
constexpr int kCellTextMargin = 8;
constexpr int kHeaderTextMargin = 18;
// Used both for measuring and for drawing an activity cell, so that a column fitted to its content
// has room for the icon and the text after it.
constexpr int kIconRoom = 24;

// The low byte is red, as wxColour reads such a number: 0x0000FF is pure red. The mask drops
// anything above the 24 colour bits.
wxColour FromColorRef(int colorRef) { return wxColour(static_cast<unsigned long>(colorRef) & 0xFFFFFF); }

// The ground of a striped or weekend row: the settings' colour when the
// user gave one, else the default shade as the theme wants it.
wxColour RowHighlightShade(int highlightMode) {
  const wxColour colour = FromColorRef(GetRowHighlightColour(highlightMode));
  return IsRowHighlightColourSet(highlightMode) ? colour : platform::theme::Shade(colour);
}

}  // namespace

// The height a list starts with; SetRowHeight can give a single list another one.
int GetListRowHeight() { return kRowHeight; }

// ---- the header ---------------------------------------------------------------

CListHeader::CListHeader(COwnerDrawList& list) : wxHeaderCtrl(&list, wxID_ANY), m_list(list) {
  // A header made later for ReplaceHeader finds the list's columns already there and takes them
  // over here.
  SyncColumns();
  // A click sorts (the owner decides); a drag of a divider resizes unless the
  // list is locked. The header's events end here: the list sends its own.
  Bind(wxEVT_HEADER_CLICK, [this](wxHeaderCtrlEvent& event) {
    m_list.SendListEvent(EVT_REPORT_COLUMN_CLICK, -1, event.GetColumn(), wxDefaultPosition);
  });
  Bind(wxEVT_HEADER_BEGIN_RESIZE, [this](wxHeaderCtrlEvent& event) {
    // The veto stops the drag before it starts; the handlers below test again because the lock is
    // asked for anew at each event.
    if (!m_list.CanResizeColumns()) event.Veto();
  });
  Bind(wxEVT_HEADER_RESIZING, [this](wxHeaderCtrlEvent& event) {
    if (!m_list.CanResizeColumns()) {
      event.Veto();
      return;
    }
    m_list.OnColumnResizing(event.GetColumn(), event.GetWidth());
  });
  Bind(wxEVT_HEADER_END_RESIZE, [this](wxHeaderCtrlEvent& event) {
    if (m_list.CanResizeColumns()) m_list.OnColumnResizing(event.GetColumn(), event.GetWidth());
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    event.Skip();
    // The position goes through screen coordinates because OnPointerOver expects the list's own,
    // not the header's.
    m_list.OnPointerOver(m_list.ScreenToClient(ClientToScreen(event.GetPosition())), true);
  });
}

const wxHeaderColumn& CListHeader::GetColumn(unsigned int idx) const {
  // The result is a reference, so an index out of range needs an object that outlives the call.
  static const wxHeaderColumnSimple kNone("");
  return idx < m_columns.size() ? m_columns[idx] : kNone;
}

bool CListHeader::UpdateColumnWidthToFit(unsigned int idx, int /*widthTitle*/) {
  return m_list.FitColumnFromHeader(static_cast<int>(idx));
}

// In header coordinates, shifted by the sideways scroll: with an offset of 30 and widths 100 and
// 80, column 1 starts at 70. An index out of range gives a width of 0.
wxRect CListHeader::ColumnRect(int column) const {
  int x = -m_offset;
  for (int c = 0; c < column && c < m_list.GetColumnCount(); ++c) x += m_list.GetColumnWidth(c);
  return wxRect(x, 0, m_list.GetColumnWidth(column), GetClientSize().GetHeight());
}

// Rebuilds the header's copy of the columns from the list's settings, with fill columns already
// resolved to pixels. It runs at every layout, so it tells the control only about columns whose
// width or title differs.
void CListHeader::SyncColumns() {
  const std::vector<int> widths = m_list.Widths();
  std::vector<wxHeaderColumnSimple> columns;
  for (std::size_t i = 0; i < m_list.m_columns.size(); ++i) {
    const auto& c = m_list.m_columns[i];
    wxHeaderColumnSimple shown(c.header, widths[i], c.align, wxCOL_RESIZABLE);
    // The rebuilt columns start without a sort mark; the old one is carried over by index, or each
    // layout would wipe the arrow.
    if (i < m_columns.size() && m_columns[i].IsSortKey())
      shown.SetSortOrder(m_columns[i].IsSortOrderAscending());
    columns.push_back(shown);
  }
  const bool sameCount = columns.size() == m_columns.size();
  std::vector<unsigned int> changed;
  for (unsigned int i = 0; sameCount && i < columns.size(); ++i)
    if (columns[i].GetWidth() != m_columns[i].GetWidth() || columns[i].GetTitle() != m_columns[i].GetTitle())
      changed.push_back(i);
  // The new columns must be in place before the calls below, since the control reads them back
  // through GetColumn.
  m_columns = std::move(columns);
  if (!sameCount) {
    SetColumnCount(static_cast<unsigned int>(m_columns.size()));
  } else {
    for (unsigned int i : changed) UpdateColumn(i);
  }
}

// The whole header is repainted, as a new width in one column shifts those to its right.
void CListHeader::DoUpdate(unsigned int) { Refresh(); }

void CListHeader::SyncColumn(int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= m_columns.size()) return;
  m_columns[static_cast<std::size_t>(column)].SetWidth(m_list.GetColumnWidth(column));
  UpdateColumn(static_cast<unsigned int>(column));
}

// At most one column keeps the mark. Moving it from column 2 to column 0 updates just these two; a
// column of -1 matches none and so clears it.
void CListHeader::SetSortIndicator(int column, bool ascending) {
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    auto& shown = m_columns[i];
    if (static_cast<int>(i) == column) {
      shown.SetSortOrder(ascending);
    } else if (shown.IsSortKey()) {
      shown.UnsetAsSortKey();
    } else {
      continue;
    }
    UpdateColumn(static_cast<unsigned int>(i));
  }
}

void CListHeader::SyncScroll(int offset) {
  // The early return makes this cheap enough to be called at every paint.
  if (offset == m_offset) return;
  // Going from offset 0 to 40 gives -40: the header's content moves left, as the rows do.
  const int dx = m_offset - offset;
  m_offset = offset;
  ScrollWindow(dx, 0);
}

// ---- the row area ---------------------------------------------------------------

class COwnerDrawList::RowArea : public wxScrolled<wxWindow> {
 public:
  explicit RowArea(COwnerDrawList& list)
      : wxScrolled<wxWindow>(&list, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxBORDER_NONE),
        m_list(list) {
    // With this style nothing is erased beforehand, so PaintRows has to cover the whole update
    // area, including the part below the last row.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // One vertical scroll step is one row. GetTopItem and EnsureVisible rely on this and use
    // scroll positions as row numbers.
    SetScrollRate(kScrollStepX, list.m_rowHeight);
    ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      // Shifts the origin so that rows are drawn at their unscrolled place; the update rectangle
      // is converted below to match.
      DoPrepareDC(dc);
      const wxRect update = GetUpdateClientRect();
      m_list.PaintRows(dc, wxRect(CalcUnscrolledPosition(update.GetTopLeft()), update.GetSize()));
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      event.Skip();
      // Fill columns depend on the width of this area, so they are worked out again at each size.
      m_list.LayoutColumns();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
      SetFocus();
      // The row is -1 for a click below the last row, and the selection is told of that too.
      const long row = m_list.RowAtBodyPoint(event.GetPosition());
      m_list.AfterSelectionInput(
          m_list.m_selection.Click(*m_list.m_source, row, event.ShiftDown(), event.ControlDown()));
    });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
      const long row = m_list.RowAtBodyPoint(event.GetPosition());
      if (row >= 0) m_list.SendListEvent(EVT_REPORT_ITEM_ACTIVATED, row, -1, wxDefaultPosition);
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
      SetFocus();
      const long row = m_list.RowAtBodyPoint(event.GetPosition());
      // The selection is updated before the event goes out, so a handler that opens a menu finds
      // the selection this click left.
      m_list.AfterSelectionInput(m_list.m_selection.RightClick(*m_list.m_source, row));
      const wxPoint point = m_list.ScreenToClient(ClientToScreen(event.GetPosition()));
      // Stays -1 when the click hits no cell, because CellFromPoint writes the column only on a
      // hit.
      int column = -1;
      m_list.CellFromPoint(point, nullptr, &column);
      m_list.SendListEvent(EVT_REPORT_ITEM_RIGHT_CLICK, row, column, point);
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
      event.Skip();
      m_list.OnPointerOver(m_list.ScreenToClient(ClientToScreen(event.GetPosition())), false);
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { m_list.OnKey(event); });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
      event.Skip();
      // The focus frame is drawn only while this window has the focus, so gaining or losing it
      // needs a repaint.
      Refresh();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
      event.Skip();
      Refresh();
    });
  }

  bool AcceptsFocus() const override { return true; }
  bool AcceptsFocusFromKeyboard() const override { return true; }

  // Scrolling the rows passes through here, which lets the header follow sideways at once.
  void ScrollWindow(int dx, int dy, const wxRect* rect) override {
    wxScrolled<wxWindow>::ScrollWindow(dx, dy, rect);
    m_list.m_header->SyncScroll(ScrollX());
  }

  // The view start counts scroll steps, so 4 steps are 40 pixels.
  int ScrollX() const { return GetViewStart().x * kScrollStepX; }

 private:
  COwnerDrawList& m_list;
};

// ---- the list -------------------------------------------------------------------

COwnerDrawList::COwnerDrawList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               SelectionMode mode)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_THEME),
      m_selection(mode),
      m_rowHeight(kRowHeight) {
  // The header comes first because the row area's handlers use it.
  m_header = new CListHeader(*this);
  m_body = new RowArea(*this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_header, 0, wxEXPAND);
  sizer->Add(m_body, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    event.Skip();
    OnPointerOver(wxPoint(-1, -1), false);
  });
}

wxWindow* COwnerDrawList::Body() const { return m_body; }

bool COwnerDrawList::SetFont(const wxFont& font) {
  // False here means that the font did not change, so the children need no new layout.
  if (!wxPanel::SetFont(font)) return false;
  if (m_header) {
    m_header->SetFont(font);
  }
  if (m_body) m_body->SetFont(font);
  // The header's height may depend on the font, so both children are placed again before the
  // columns are laid out.
  Layout();
  LayoutColumns();
  return true;
}

void COwnerDrawList::ReplaceHeader(CListHeader* header) {
  // The new header must have been built for this list and must not be the current one, which is
  // destroyed below.
  wxCHECK_RET(header != nullptr && &header->List() == this && header != m_header,
              "a header made for this list");
  // The sizer lets go of the old header before that is destroyed. The new one then needs the font,
  // the columns and the scroll offset; a sort mark is not copied.
  GetSizer()->Replace(m_header, header);
  m_header->Destroy();
  m_header = header;
  m_header->SetFont(GetFont());
  m_header->SyncColumns();
  m_header->SyncScroll(GetScrollX());
  Layout();
}

// ---- columns ----

int COwnerDrawList::InsertColumn(int index, const wxString& header, wxAlignment align, int width) {
  // An index past the end appends and a negative one inserts at the front; the index really used
  // is returned.
  index = std::clamp(index, 0, GetColumnCount());
  m_columns.insert(m_columns.begin() + index, Column{header, align, width});
  LayoutColumns();
  return index;
}

// Turns settings into pixels. Fill columns share what the fixed ones leave: in a view of 500 with
// settings 100, fill, 150, fill, each fill gets (500 - 250) / 2 = 125. In a view of 200 the rest
// would be negative, so each gets the minimum of 20.
std::vector<int> COwnerDrawList::Widths() const {
  std::vector<int> widths;
  int fixed = 0;
  int fills = 0;
  for (const auto& c : m_columns) {
    widths.push_back(c.setting);
    if (c.setting == kColumnFill) {
      ++fills;
    } else {
      fixed += std::max(c.setting, 0);
    }
  }
  const int client = ClientWidthForColumns();
  const int share = fills > 0 ? std::max((client - fixed) / fills, kMinFillWidth) : 0;
  for (auto& w : widths) {
    if (w == kColumnFill) w = share;
    w = std::max(w, 0);
  }
  return widths;
}

// 0 until the row area exists, which leaves fill columns at their minimum.
int COwnerDrawList::ClientWidthForColumns() const { return m_body ? m_body->GetClientSize().GetWidth() : 0; }

int COwnerDrawList::GetColumnWidth(int column) const {
  if (column < 0 || column >= GetColumnCount()) return 0;
  return Widths()[static_cast<std::size_t>(column)];
}

int COwnerDrawList::GetTotalColumnWidth() const {
  const auto widths = Widths();
  return std::accumulate(widths.begin(), widths.end(), 0);
}

// The stored value, which may be kColumnFill; GetColumnWidth gives the pixels it works out to.
int COwnerDrawList::GetColumnSetting(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].setting : 0;
}

void COwnerDrawList::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  // kColumnFill is itself negative, so it is picked out before other negative widths become 0.
  m_columns[static_cast<std::size_t>(column)].setting =
      width == kColumnFill ? kColumnFill : std::max(width, 0);
  LayoutColumns();
}

wxString COwnerDrawList::GetColumnHeader(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].header
                                                  : wxString();
}

wxAlignment COwnerDrawList::GetColumnAlign(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].align
                                                  : wxALIGN_LEFT;
}

void COwnerDrawList::ShowSortIndicator(int column, bool ascending) {
  m_header->SetSortIndicator(column, ascending);
}

void COwnerDrawList::LayoutColumns() {
  // The constructor makes the children one after the other; until both exist there is nothing to
  // lay out.
  if (!m_header || !m_body) return;
  m_header->SyncColumns();
  m_body->SetVirtualSize(GetTotalColumnWidth(), static_cast<int>(m_count) * m_rowHeight);
  // Setting a smaller virtual size can move the scroll position, so the header's offset is read
  // after it.
  m_header->SyncScroll(GetScrollX());
  m_body->Refresh();
}

void COwnerDrawList::OnColumnResizing(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  // The column follows the divider while it is dragged.
  m_columns[static_cast<std::size_t>(column)].setting = std::max(width, 0);
  // A dragged fill column now has a fixed width and no longer takes up the rest of the view.
  LayoutColumns();
  // Paints at once instead of waiting for the event loop, so the rows keep up with the divider.
  m_body->Update();
}

// The widest cell of all rows, not just those in view. With a text of 60 pixels in a left column
// (60 + 8 = 68) and a title of 55 (55 + 18 = 73, when the header has no extra width), the result
// is 73.
int COwnerDrawList::GetColumnContentWidth(int column, bool includeHeader) const {
  if (column < 0 || column >= GetColumnCount()) return 0;
  // Measured as the rows are drawn: in the list's font (any device will do,
  // and the screen is there before the list is shown).
  wxScreenDC dc;
  dc.SetFont(GetFont());
  // Cached widths hold for one font only.
  if (!(m_measuredFont == GetFont())) {
    m_textWidths.clear();
    m_measuredFont = GetFont();
  }
  // A column without a row in the column table is measured as plain left-aligned text.
  const ColumnKind kind = static_cast<std::size_t>(column) < m_table.size()
                              ? m_table[static_cast<std::size_t>(column)].kind
                              : ColumnKind::Left;
  int width = 0;
  for (std::size_t row = 0; row < m_count; ++row) {
    int w = 0;
    switch (kind) {
      case ColumnKind::ActivityIcon:
        w = kIconRoom + MeasuredWidth(dc, GetActivityCellText(GetItemImage(row))) + kCellTextMargin;
        break;
      case ColumnKind::CentredIcon:
        w = kIconRoom + kCellTextMargin;
        break;
      default:
        w = MeasuredWidth(dc, GetCellText(row, column)) + kCellTextMargin;
        break;
    }
    width = std::max(width, w);
  }
  if (includeHeader) {
    // The header can have a font of its own, which is why the title is measured directly and not
    // through the cache.
    dc.SetFont(m_header->GetFont().IsOk() ? m_header->GetFont() : GetFont());
    int header = dc.GetTextExtent(GetColumnHeader(column)).GetWidth() + kHeaderTextMargin;
    // The header's icon (the activity beside Drive, Work, ...) takes room
    // of its own beside the title, as the column table's width rule says.
    if (static_cast<std::size_t>(column) < m_table.size())
      header += HeaderExtraWidth(m_table[static_cast<std::size_t>(column)]);
    width = std::max(width, header);
  }
  return width;
}

// The cache is keyed by the text alone, so dc must already hold the font in m_measuredFont.
int COwnerDrawList::MeasuredWidth(wxDC& dc, const std::string& text) const {
  // Bounded: a list that shows ever new texts measures some again.
  constexpr std::size_t kMostWidths = 200000;
  if (const auto it = m_textWidths.find(text); it != m_textWidths.end()) return it->second;
  // A full cache is emptied as a whole; texts still in use are simply measured again.
  if (m_textWidths.size() >= kMostWidths) m_textWidths.clear();
  const int width = dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth();
  m_textWidths.emplace(text, width);
  return width;
}

bool COwnerDrawList::FitColumnFromHeader(int column) {
  // A double click on a divider: the column to the left fits its content,
  // unless the columns are locked.
  if (CanResizeColumns()) SetColumnWidth(column, GetColumnContentWidth(column, true));
  // Also true when the columns are locked and nothing was resized.
  return true;
}

// ---- rows ----

void COwnerDrawList::SetSource(ListRows* rows) {
  // Null goes back to the list's own rows. Only the pointer is kept, so the source must live until
  // another one is set.
  m_source = rows ? rows : &m_ownRows;
  RowsChanged();
}

void COwnerDrawList::SetRows(std::vector<Row> rows) {
  m_ownRows.Assign(std::move(rows));
  m_source = &m_ownRows;
  RowsChanged();
}

void COwnerDrawList::RowsChanged() {
  // This count bounds every row access below. The selection is clamped to it before the layout, so
  // that no paint meets a focus row that is gone.
  m_count = m_source->GetItemCount();
  m_selection.Clamp(m_count);
  LayoutColumns();
}

void COwnerDrawList::RefreshRow(std::size_t item) {
  const wxRect r = GetItemRect(static_cast<long>(item));
  // GetItemRect answers in the list's coordinates, while the row area refreshes in its own.
  m_body->RefreshRect(wxRect(m_body->ScreenToClient(ClientToScreen(r.GetTopLeft())), r.GetSize()));
}

std::size_t COwnerDrawList::GetItemCount() const { return m_count; }

std::string COwnerDrawList::GetCellText(std::size_t item, int column) const {
  if (item >= m_count || column < 0) return {};
  // Drawing and measuring both get their text here, so the same limit of 255 applies to both.
  return Utf8Head(m_source->GetItemText(item, static_cast<std::size_t>(column)), 255);
}

int COwnerDrawList::GetItemImage(std::size_t item) const {
  // -1 stands for no image; drawing tests for it.
  return item < m_count ? m_source->GetItemImage(item) : -1;
}

int32_t COwnerDrawList::GetItemParam(std::size_t item) const {
  return item < m_count ? m_source->GetItemParam(item) : 0;
}

// ---- selection ----

void COwnerDrawList::SetSelectionMode(SelectionMode mode) {
  m_selection.SetMode(*m_source, mode);
  m_body->Refresh();
}

// A selection made by the program sends no event, nor do SelectAll and SelectNone; only user input
// reaches AfterSelectionInput.
void COwnerDrawList::Select(std::size_t item) {
  if (item >= m_count) return;
  m_selection.SelectOnly(*m_source, static_cast<long>(item));
  EnsureVisible(item);
  m_body->Refresh();
}

bool COwnerDrawList::IsSelected(std::size_t item) const {
  return item < m_count && m_source->IsSelected(item);
}

// The first selected row in list order, which need not be the focused one.
int COwnerDrawList::GetSelection() const {
  for (std::size_t i = 0; i < m_count; ++i)
    if (m_source->IsSelected(i)) return static_cast<int>(i);
  return wxNOT_FOUND;
}

std::vector<std::size_t> COwnerDrawList::GetSelections() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < m_count; ++i)
    if (m_source->IsSelected(i)) out.push_back(i);
  return out;
}

std::size_t COwnerDrawList::GetSelectedCount() const { return GetSelections().size(); }

void COwnerDrawList::SelectAll() {
  if (m_selection.SelectAll(*m_source)) m_body->Refresh();
}

void COwnerDrawList::SelectNone() {
  if (m_selection.SelectNone(*m_source)) m_body->Refresh();
}

// Every mouse or keyboard selection ends here. It scrolls and repaints even when changed is false,
// since the focus may have moved alone, and sends the event last, so that handlers see the final
// state.
void COwnerDrawList::AfterSelectionInput(bool changed) {
  const long focus = m_selection.Focus();
  if (focus >= 0) EnsureVisible(static_cast<std::size_t>(focus));
  m_body->Refresh();
  if (changed) SendListEvent(EVT_REPORT_SELECTION_CHANGED, focus, -1, wxDefaultPosition);
}

// The handler runs before this returns. An item or column of -1 means that none is involved, as
// for a click on the header.
void COwnerDrawList::SendListEvent(wxEventType type, long item, int column, const wxPoint& point) {
  wxListEvent event(type, GetId());
  event.SetEventObject(this);
  event.SetIndex(item);
  event.SetColumn(column);
  event.SetPoint(point);
  ProcessWindowEvent(event);
}

void COwnerDrawList::OnKey(wxKeyEvent& event) {
  const long count = static_cast<long>(m_count);
  const long focus = m_selection.Focus();
  // At least 1, so that the page keys still move in an area lower than one row.
  const int page = std::max(1, GetCountPerPage());
  const bool shift = event.ShiftDown();
  const bool ctrl = event.ControlDown();
  long target = -2;
  switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
      target = focus < 0 ? 0 : focus - 1;
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      target = focus < 0 ? 0 : focus + 1;
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      target = focus < 0 ? 0 : focus - page;
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      target = focus < 0 ? 0 : focus + page;
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      target = 0;
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      target = count - 1;
      break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      // Four scroll steps, 40 pixels; ScrollToX stops at the left edge.
      ScrollToX(GetScrollX() - kScrollStepX * 4);
      return;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      ScrollToX(GetScrollX() + kScrollStepX * 4);
      return;
    case WXK_SPACE:
      // Ctrl+Space toggles the focused row; without Ctrl the focused row is given to MoveTo as its
      // own target.
      if (ctrl) {
        AfterSelectionInput(m_selection.ToggleFocused(*m_source));
      } else if (focus >= 0) {
        AfterSelectionInput(m_selection.MoveTo(*m_source, focus, shift, false));
      }
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (focus >= 0) SendListEvent(EVT_REPORT_ITEM_ACTIVATED, focus, -1, wxDefaultPosition);
      return;
    case WXK_TAB:
      // The row area asks for all keys with wxWANTS_CHARS, so Tab arrives here and has to be
      // passed on by hand to leave the list.
      m_body->Navigate(shift ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
      return;
    case 'A':
      if (ctrl && !event.AltDown()) {
        const std::size_t before = GetSelectedCount();
        SelectAll();
        // SelectAll sends no event, so the counts before and after decide whether this key press
        // sends one.
        AfterSelectionInput(GetSelectedCount() != before);
        return;
      }
      break;
    default:
      break;
  }
  if (target == -2 || count == 0) {
    event.Skip();
    return;
  }
  // Down on the last of 50 rows asks for row 50 and stays at 49. The count is above 0 here, which
  // the clamp needs for a valid range.
  target = std::clamp(target, 0L, count - 1);
  AfterSelectionInput(m_selection.MoveTo(*m_source, target, shift, ctrl));
}

// ---- geometry ----

void COwnerDrawList::SetRowHeight(int height) {
  // Other methods divide by the row height, so it must not be 0. The scroll rate is set along with
  // it to keep one step equal to one row.
  m_rowHeight = std::max(height, 1);
  m_body->SetScrollRate(kScrollStepX, m_rowHeight);
  RowsChanged();
}

long COwnerDrawList::GetTopItem() const { return m_body->GetViewStart().y; }

// Counts whole rows only: 230 pixels at 22 each give 10. It can be 0, so callers that need a step
// raise it to 1.
int COwnerDrawList::GetCountPerPage() const { return m_body->GetClientSize().GetHeight() / m_rowHeight; }

// Scrolls no further than needed. With row 10 on top and 5 rows in view, row 17 makes row 13 the
// top one, so that 17 comes last; a row already in view moves nothing. The -1 leaves the sideways
// position alone.
void COwnerDrawList::EnsureVisible(std::size_t item) {
  if (item >= m_count) return;
  const long top = GetTopItem();
  const long per = std::max(1, GetCountPerPage());
  const long row = static_cast<long>(item);
  if (row < top) {
    m_body->Scroll(-1, static_cast<int>(row));
  } else if (row >= top + per) {
    m_body->Scroll(-1, static_cast<int>(row - per + 1));
  }
}

int COwnerDrawList::GetScrollX() const { return m_body ? m_body->ScrollX() : 0; }

// Rounded down to a whole step: 37 becomes step 3, which is 30 pixels.
void COwnerDrawList::ScrollToX(int x) { m_body->Scroll(std::max(x, 0) / kScrollStepX, -1); }

// In the list's coordinates, with -1 for the header. For a row area starting at y 24 with row 10
// on top, row 12 lies at 24 + 2 * 22 = 68. The width reaches at least to the right edge of the
// view.
wxRect COwnerDrawList::GetItemRect(long item) const {
  if (item == -1) return m_header->GetRect();
  const wxPoint body = m_body->GetPosition();
  const wxPoint scrolled = m_body->CalcScrolledPosition(wxPoint(0, static_cast<int>(item) * m_rowHeight));
  const int width = std::max(GetTotalColumnWidth(), GetScrollX() + m_body->GetClientSize().GetWidth());
  return wxRect(body.x + scrolled.x, body.y + scrolled.y, width, m_rowHeight);
}

long COwnerDrawList::RowAtBodyPoint(const wxPoint& bodyPoint) const {
  const wxPoint logical = m_body->CalcUnscrolledPosition(bodyPoint);
  // Division rounds towards zero, so without this test a point just above the rows would count as
  // row 0.
  if (logical.y < 0) return -1;
  const long row = logical.y / m_rowHeight;
  return static_cast<std::size_t>(row) < m_count ? row : -1;
}

// Returns the row, -1 for the header or -2 for no cell. Both cell and column may be null and are
// written only on a hit.
long COwnerDrawList::CellFromPoint(const wxPoint& point, wxRect* cell, int* column) const {
  long row = -2;
  wxRect rowRect;
  const wxRect header = m_header->GetRect();
  const wxRect body = m_body->GetRect();
  if (header.Contains(point)) {
    row = -1;
    rowRect = wxRect(header.x - GetScrollX(), header.y, GetTotalColumnWidth(), header.height);
  } else if (wxRect(body.GetPosition(), m_body->GetClientSize()).Contains(point)) {
    const long hit = RowAtBodyPoint(point - body.GetPosition());
    if (hit < 0) return -2;
    row = hit;
    rowRect = GetItemRect(hit);
  } else {
    return -2;
  }
  const int right = GetClientSize().GetWidth();
  int start = rowRect.x;
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int width = GetColumnWidth(c);
    // Both edges count, so a shared edge belongs to the left column: with widths 100 and 80, x 100
    // is still column 0.
    if (point.x >= start && point.x <= start + width) {
      // The cell is cut at the list's right edge but not at its left, so it can start at a
      // negative x after scrolling.
      if (cell) *cell = wxRect(start, rowRect.y, std::min(right, start + width) - start, rowRect.height);
      if (column) *column = c;
      return row;
    }
    start += width;
  }
  return -2;
}

// Does nothing here. It is told of the pointer in the list's coordinates, with (-1, -1) when the
// pointer has left.
void COwnerDrawList::OnPointerOver(const wxPoint& /*point*/, bool /*overHeader*/) {}

// ---- drawing ----

void COwnerDrawList::SetDrawStyle(ColumnTable table, int highlightMode, bool colourFlag) {
  // Table rows belong to columns by index; they decide how a column is drawn and how
  // GetColumnContentWidth measures it.
  m_table = table;
  m_highlightMode = highlightMode;
  m_colourFlag = colourFlag;
  m_body->Refresh();
}

void COwnerDrawList::SetRowPainter(RowPainter painter) {
  // An empty painter brings back the standard drawing of DrawRow.
  m_painter = std::move(painter);
  m_body->Refresh();
}

void COwnerDrawList::PaintRows(wxDC& dc, const wxRect& update) {
  m_header->SyncScroll(GetScrollX());
  const int clientWidth = m_body->GetClientSize().GetWidth();
  // Rows extend past the last column to the edge of the view, so their ground covers the full
  // width.
  const int width = std::max(GetTotalColumnWidth(), GetScrollX() + clientWidth);
  // An update from y 50 to 120 with rows of 22 covers rows 2 to 5; last is one past the end, here
  // 6.
  const long first = std::max(0, update.GetTop() / m_rowHeight);
  const long last =
      std::min(static_cast<long>(m_count), static_cast<long>(update.GetBottom() / m_rowHeight) + 1);
  for (long row = first; row < last; ++row) {
    const wxRect rect(0, static_cast<int>(row) * m_rowHeight, width, m_rowHeight);
    const ListDrawItem item{dc, rect, static_cast<std::size_t>(row),
                            m_source->IsSelected(static_cast<std::size_t>(row))};
    if (m_painter) {
      m_painter(*this, item);
    } else {
      DrawRow(item);
    }
    if (row == m_selection.Focus() && m_body->HasFocus()) {
      // The keyboard's place: a dotted frame over the part of the row in view.
      wxRect shown(GetScrollX(), rect.y, clientWidth, rect.height);
      wxRendererNative::Get().DrawFocusRect(m_body, dc, shown.Deflate(1), 0);
    }
  }
  // Fills the ground below the rows, which nothing else paints. Three rows end at 66, so an update
  // from 50 to 99 fills from 66 with a height of 34; the 1 is added because GetBottom is the last
  // pixel inside.
  const int rowsBottom = static_cast<int>(m_count) * m_rowHeight;
  if (update.GetBottom() >= rowsBottom) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_body->GetBackgroundColour()));
    const int top = std::max(update.GetTop(), rowsBottom);
    dc.DrawRectangle(update.GetLeft(), top, update.GetWidth(), update.GetBottom() - top + 1);
  }
}

void COwnerDrawList::DrawRow(const ListDrawItem& item) {
  DrawListRow(*this, item, m_table, m_highlightMode, m_colourFlag);
}

// Shortens text in place through the UTF-8 function of the same name. It measures with the font dc
// has now, so that must be set first.
void FitTextWithEllipsis(wxDC& dc, const wxRect& rect, wxString& text) {
  const auto measure = [&dc](const std::string& s) {
    return dc.GetTextExtent(wxString::FromUTF8(s)).GetWidth();
  };
  text = wxString::FromUTF8(FitTextWithEllipsis(text.utf8_string(), rect.GetWidth(), measure));
}

void DrawListRow(const COwnerDrawList& list, const ListDrawItem& item, ColumnTable table, int highlightMode,
                 bool colourFlag) {
  wxDC& dc = item.dc;
  const wxRect& row = item.rect;
  if (item.item >= list.GetItemCount()) return;
  const int image = list.GetItemImage(item.item);
  const int32_t param = list.GetItemParam(item.item);
  // A positive mode marks the weekend days of a day list, whose rows carry
  // the weekend mark as their image; a negative mode stripes the odd rows.
  // The text is the theme's, or the row's colour, made to read on the
  // row's ground (a stripe the settings give may be of any colour); a
  // selected row is the theme's own pair.
  wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  if ((highlightMode < 0 && item.item % 2 == 1) || (highlightMode > 0 && image > 0))
    background = RowHighlightShade(highlightMode);
  wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  // -1 is tested before the other negative values, which turn grey; without colourFlag the
  // parameter has no effect on the colour.
  if (colourFlag && param == -1) {
    text = *wxBLUE;
  } else if (colourFlag && param < 0) {
    text = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  }
  // Done before the selection is looked at, so the theme's own highlight pair stays as it is.
  text = platform::theme::Readable(text, background);
  if (item.selected) {
    background = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(background));
  dc.DrawRectangle(row);
  dc.SetTextForeground(text);
  dc.SetFont(list.GetFont());

  wxImageList* images = list.GetStateImageList();
  int x = row.GetLeft();
  for (int column = 0; column < static_cast<int>(table.size()) && column < list.GetColumnCount(); ++column) {
    const ColumnSpec& spec = table[static_cast<std::size_t>(column)];
    const int width = list.GetColumnWidth(column);
    const wxRect cell(x, row.GetTop(), width, row.GetHeight());
    x += width;
    if (width <= 0) continue;
    // Keeps an icon or a text wider than its column out of the next cell.
    wxDCClipper clip(dc, cell);
    wxString value = wxString::FromUTF8(list.GetCellText(item.item, column));
    // Shortens value itself, so a kind that shows another text has to replace value before calling
    // this.
    auto drawText = [&](wxRect area, int align) {
      FitTextWithEllipsis(dc, area, value);
      dc.DrawLabel(value, area, align | wxALIGN_CENTER_VERTICAL);
    };
    switch (spec.kind) {
      case ColumnKind::Right:
        drawText(wxRect(cell.GetLeft(), cell.GetTop(), cell.GetWidth() - 2, cell.GetHeight()), wxALIGN_RIGHT);
        break;
      case ColumnKind::Centre:
        drawText(cell, wxALIGN_CENTER_HORIZONTAL);
        break;
      case ColumnKind::ActivityIcon: {
        // Without an image list or a valid index only the icon is left out; the text keeps its
        // place behind the icon's room.
        if (images != nullptr && image >= 0 && image < images->GetImageCount()) {
          int w = 0;
          int h = 0;
          images->GetSize(image, w, h);
          images->Draw(image, dc, cell.GetLeft(), cell.GetTop() + (cell.GetHeight() - h) / 2,
                       wxIMAGELIST_DRAW_TRANSPARENT);
        }
        // The text comes from the image number, not from the cell, as it does in
        // GetColumnContentWidth.
        value = wxString::FromUTF8(GetActivityCellText(image));
        drawText(
            wxRect(cell.GetLeft() + kIconRoom, cell.GetTop(), cell.GetWidth() - kIconRoom, cell.GetHeight()),
            wxALIGN_LEFT);
        break;
      }
      case ColumnKind::CentredIcon: {
        // The first column shows the row's own image; others hold the image number as text, where
        // atoi reads an empty or non-numeric text as 0.
        const int index = column == 0 ? image : std::atoi(value.utf8_string().c_str());
        if (images != nullptr && index >= 0 && index < images->GetImageCount()) {
          int w = 0;
          int h = 0;
          images->GetSize(index, w, h);
          images->Draw(index, dc, cell.GetLeft() + (cell.GetWidth() - 20) / 2,
                       cell.GetTop() + (cell.GetHeight() - h) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
        }
        break;
      }
      case ColumnKind::Left:
      default:
        drawText(wxRect(cell.GetLeft() + 2, cell.GetTop(), cell.GetWidth() - 2, cell.GetHeight()),
                 wxALIGN_LEFT);
        break;
    }
  }
  // The same dc goes on to the next row, so the row's text colour is not left behind in it.
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

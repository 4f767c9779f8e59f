#include "core/ui/owner_draw_list.h"

#include <algorithm>
#include <numeric>

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "core/layout_rules.h"

namespace {

constexpr int kRowHeight = 22;
constexpr int kMinFillWidth = 20;

wxColour FromColorRef(int colorRef) { return wxColour(static_cast<unsigned long>(colorRef) & 0xFFFFFF); }

}  // namespace

int GetListRowHeight() { return kRowHeight; }

std::string GetActivityCellText(int code) { return StripMenuEscapes(GetActivityName(code)); }

class COwnerDrawList::RowBox : public wxVListBox {
 public:
  explicit RowBox(COwnerDrawList& list) : wxVListBox(&list, wxID_ANY), m_list(list) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  }

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override {
    m_list.DrawRow(ListDrawItem{dc, rect, n, IsSelected(n)});
  }
  // DrawListRow paints the whole row, the selection included.
  void OnDrawBackground(wxDC&, const wxRect&, size_t) const override {}
  wxCoord OnMeasureItem(size_t) const override { return GetListRowHeight(); }

 private:
  COwnerDrawList& m_list;
};

COwnerDrawList::COwnerDrawList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size) {
  m_header = new wxHeaderCtrlSimple(this);
  m_body = new RowBox(*this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_header, 0, wxEXPAND);
  sizer->Add(m_body, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { LayoutColumns(); });
  });
  m_header->Bind(wxEVT_HEADER_END_RESIZE, [this](wxHeaderCtrlEvent& event) {
    const int column = event.GetColumn();
    if (column >= 0 && column < GetColumnCount()) SetColumnWidth(column, event.GetWidth());
  });
}

int COwnerDrawList::InsertColumn(int index, const wxString& header, wxAlignment align, int width) {
  index = std::clamp(index, 0, GetColumnCount());
  m_columns.insert(m_columns.begin() + index, Column{header, align, width});
  LayoutColumns();
  return index;
}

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
  const int client = m_body ? m_body->GetClientSize().GetWidth() : 0;
  const int share = fills > 0 ? std::max((client - fixed) / fills, kMinFillWidth) : 0;
  for (auto& w : widths) {
    if (w == kColumnFill) w = share;
    w = std::max(w, 0);
  }
  return widths;
}

int COwnerDrawList::GetColumnWidth(int column) const {
  const auto widths = Widths();
  return column >= 0 && column < GetColumnCount() ? widths[static_cast<std::size_t>(column)] : 0;
}

int COwnerDrawList::GetColumnSetting(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].setting : 0;
}

void COwnerDrawList::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_columns[static_cast<std::size_t>(column)].setting = width;
  LayoutColumns();
}

wxString COwnerDrawList::GetColumnHeader(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].header : wxString();
}

wxAlignment COwnerDrawList::GetColumnAlign(int column) const {
  return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<std::size_t>(column)].align
                                                  : wxALIGN_LEFT;
}

void COwnerDrawList::LayoutColumns() {
  const auto widths = Widths();
  m_header->DeleteAllColumns();
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    m_header->AppendColumn(
        wxHeaderColumnSimple(m_columns[i].header, widths[i], m_columns[i].align, wxCOL_RESIZABLE));
  }
  m_body->Refresh();
}

void COwnerDrawList::SetRows(std::vector<Row> rows) {
  m_rows = std::move(rows);
  m_body->SetItemCount(m_rows.size());
  m_body->Refresh();
}

std::string COwnerDrawList::GetCellText(std::size_t item, int column) const {
  if (item >= m_rows.size() || column < 0) return {};
  const auto& cells = m_rows[item].cells;
  if (static_cast<std::size_t>(column) >= cells.size()) return {};
  return Utf8Head(cells[static_cast<std::size_t>(column)], 255);
}

void COwnerDrawList::Select(std::size_t item) {
  if (item < m_rows.size()) m_body->SetSelection(static_cast<int>(item));
}

int COwnerDrawList::GetSelection() const { return m_body->GetSelection(); }

bool COwnerDrawList::IsSelected(std::size_t item) const { return m_body->IsSelected(item); }

void COwnerDrawList::SetDrawStyle(ColumnTable table, int highlightMode, bool colourFlag) {
  m_table = table;
  m_highlightMode = highlightMode;
  m_colourFlag = colourFlag;
  m_body->Refresh();
}

void COwnerDrawList::DrawRow(const ListDrawItem& item) {
  DrawListRow(*this, item, m_table, m_highlightMode, m_colourFlag);
}

void FitTextWithEllipsis(wxDC& dc, const wxRect& rect, wxString& text) {
  const auto measure = [&dc](const std::string& s) { return dc.GetTextExtent(wxString::FromUTF8(s)).GetWidth(); };
  text = wxString::FromUTF8(FitTextWithEllipsis(text.utf8_string(), rect.GetWidth(), measure));
}

void DrawListRow(const COwnerDrawList& list, const ListDrawItem& item, ColumnTable table, int highlightMode,
                 bool colourFlag) {
  wxDC& dc = item.dc;
  const wxRect& row = item.rect;
  if (item.item >= list.GetItemCount()) return;
  const COwnerDrawList::Row& data = list.GetRow(item.item);
  const wxColour highlight = FromColorRef(GetRowHighlightColour(highlightMode));

  wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  if (colourFlag && data.param == -1) {
    text = *wxBLUE;
  } else if (colourFlag && data.param < 0) {
    text = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  }

  // A positive mode marks the rows whose parameter is set (the weekend days
  // of a day list); a negative mode stripes the odd rows.
  wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  if (item.selected) {
    background = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  } else if (highlightMode < 0 && item.item % 2 == 1) {
    background = highlight;
  } else if (highlightMode > 0 && data.param != 0) {
    background = highlight;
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
    wxDCClipper clip(dc, cell);
    wxString value = wxString::FromUTF8(list.GetCellText(item.item, column));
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
        if (images != nullptr && data.image >= 0 && data.image < images->GetImageCount()) {
          int w = 0;
          int h = 0;
          images->GetSize(data.image, w, h);
          images->Draw(data.image, dc, cell.GetLeft(), cell.GetTop() + (cell.GetHeight() - h) / 2,
                       wxIMAGELIST_DRAW_TRANSPARENT);
        }
        value = wxString::FromUTF8(GetActivityCellText(data.image));
        drawText(wxRect(cell.GetLeft() + 24, cell.GetTop(), cell.GetWidth() - 24, cell.GetHeight()), wxALIGN_LEFT);
        break;
      }
      case ColumnKind::CentredIcon: {
        const int index = column == 0 ? data.image : std::atoi(value.utf8_string().c_str());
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
        drawText(wxRect(cell.GetLeft() + 2, cell.GetTop(), cell.GetWidth() - 2, cell.GetHeight()), wxALIGN_LEFT);
        break;
    }
  }
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

#include "viewer/ui/my_list_ctrl.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <set>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "platform/ui_theme.h"
#include "support/settings_file.h"
#include "support/ui/input.h"
#include "support/ui/wx_test_env.h"
#include "viewer/document.h"
#include "viewer/ui/activity_chart.h"

using namespace kestrum::testing;

namespace {

// An eight-column list as the vehicle-unit activity list has it.
constexpr ColumnSpec kEightColumns[] = {
    {ColumnKind::Left, 85, 110, 0, 0},          // Shift Date
    {ColumnKind::Left, 172, 90, 0, 0},          // Slot
    {ColumnKind::Left, 86, 80, kColumnUtc, 0},  // Start
    {ColumnKind::Left, 87, 80, kColumnUtc, 0},  // End
    {ColumnKind::Right, 1030, 80, 0, 0},        // Duration
    {ColumnKind::Centre, 1031, 70, 0, 0},       // Special
    {ColumnKind::ActivityIcon, 88, 130, 0, 0},  // Activity
    {ColumnKind::Left, 176, 220, 0, 0},         // Card-holder Name
    {ColumnKind::Left, 0, 0, 0, 0},
};

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    CreateMainFonts(nullptr);
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    Pump(30);
  }
  // A frame holding one list of the given size.
  CMyListCtrl* MakeList(const wxSize& size, CMyListCtrl::SelectionMode mode, ColumnTable table,
                        const char* name = "TESTLIST") {
    m_frame = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(20, 20), size);
    auto* list = new CMyListCtrl(m_frame, wxID_ANY, mode);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    m_frame->SetSizer(sizer);
    list->SetFont(g_MainFont);
    InsertListColumns(list, table, name, false);
    list->SetDrawStyle(table, -1, false);
    list->SetStateImageList(GetActivityImageList());
    list->SetModel(&m_model);
    m_frame->Show();
    Pump(200);
    return list;
  }
  void Fill(std::size_t rows, std::size_t columns) {
    m_model.DeleteAllItems();
    for (std::size_t r = 0; r < rows; ++r) {
      std::vector<std::string> cells;
      for (std::size_t c = 0; c < columns; ++c)
        cells.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
      m_model.AddRow(cells, static_cast<int>(r % 4), static_cast<uint32_t>(r));
    }
  }
  wxPoint ScreenPointOfCell(CMyListCtrl* list, long row, int column, int dx = 10) {
    const wxRect r = list->GetItemRect(row);
    int x = r.x;
    for (int c = 0; c < column; ++c) x += list->GetColumnWidth(c);
    return list->ClientToScreen(wxPoint(x + dx, r.y + r.height / 2));
  }
  // The model's selected flags as 0 and 1 for the first n rows.
  std::string Marks(std::size_t n) const {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += m_model.IsSelected(i) ? '1' : '0';
    return out;
  }

  ScopedSettingsFile m_settings;
  wxFrame* m_frame = nullptr;
  CTableModel m_model;
};

TEST_F(ListTest, MouseAndKeysSelectTheModelsRows) {
  CMyListCtrl* list = MakeList(wxSize(500, 400), CMyListCtrl::SelectionMode::Multiple, kEightColumns);
  Fill(12, 8);
  list->RowsChanged();
  int changes = 0;
  list->Bind(EVT_REPORT_SELECTION_CHANGED, [&](wxListEvent&) { ++changes; });
  long activated = -1;
  list->Bind(EVT_REPORT_ITEM_ACTIVATED, [&](wxListEvent& e) { activated = e.GetIndex(); });

  ClickAt(ScreenPointOfCell(list, 2, 0));
  EXPECT_EQ(Marks(8), "00100000");
  ClickAt(ScreenPointOfCell(list, 5, 1), wxMOD_SHIFT);
  EXPECT_EQ(Marks(8), "00111100");
  ClickAt(ScreenPointOfCell(list, 3, 2), wxMOD_CONTROL);
  EXPECT_EQ(Marks(8), "00101100");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list->GetFocusedItem(), 3);

  wxUIActionSimulator sim;
  sim.Char('a', wxMOD_CONTROL);  // Ctrl+A selects every row
  EXPECT_TRUE(PumpUntil([&] { return list->GetSelectedCount() == 12; }, 3000));
  EXPECT_EQ(changes, 4);
  sim.Char(WXK_DOWN);  // a plain arrow: the next row alone
  EXPECT_TRUE(PumpUntil([&] { return Marks(8) == "00001000"; }, 3000));
  sim.Char(WXK_DOWN, wxMOD_SHIFT);
  EXPECT_TRUE(PumpUntil([&] { return Marks(8) == "00001100"; }, 3000));
  sim.Char(WXK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return activated == 5; }, 3000));

  // A double click activates its row; a right click on a row outside the
  // selection selects it alone first and says where it was.
  wxUIActionSimulator mouse;
  mouse.MouseMove(ScreenPointOfCell(list, 9, 0));
  Pump(50);
  mouse.MouseDblClick();
  EXPECT_TRUE(PumpUntil([&] { return activated == 9; }, 3000));
  long rightRow = -5;
  int rightColumn = -5;
  list->Bind(EVT_REPORT_ITEM_RIGHT_CLICK, [&](wxListEvent& e) {
    rightRow = e.GetIndex();
    rightColumn = e.GetColumn();
  });
  mouse.MouseMove(ScreenPointOfCell(list, 6, 1));
  Pump(50);
  mouse.MouseClick(wxMOUSE_BTN_RIGHT);
  EXPECT_TRUE(PumpUntil([&] { return rightRow == 6; }, 3000));
  EXPECT_EQ(rightColumn, 1);
  EXPECT_EQ(m_model.SelectedRows(), std::vector<std::size_t>{6});

  // A program's own change sends nothing and the owner reads the flags.
  const int before = changes;
  list->SelectNone();
  EXPECT_EQ(list->GetSelectedCount(), 0u);
  list->Select(7);
  EXPECT_EQ(m_model.SelectedRows(), std::vector<std::size_t>{7});
  EXPECT_EQ(changes, before);

  // A single-selection list keeps one row whatever the modifiers.
  list->SetSelectionMode(CMyListCtrl::SelectionMode::Single);
  ClickAt(ScreenPointOfCell(list, 1, 0));
  ClickAt(ScreenPointOfCell(list, 4, 0), wxMOD_SHIFT);
  EXPECT_EQ(Marks(8), "00001000");
  list->SelectAll();
  EXPECT_EQ(list->GetSelectedCount(), 1u);
}

TEST_F(ListTest, EightColumnsScrollSidewaysWithTheirHeader) {
  CMyListCtrl* list = MakeList(wxSize(520, 300), CMyListCtrl::SelectionMode::Single, kEightColumns);
  Fill(30, 8);
  m_model.DeleteAllItems();
  for (int r = 0; r < 30; ++r) {
    const std::string start = FormatMinutes(r * 47 % 1440);
    m_model.AddRow({FormatDateText(static_cast<uint32_t>(1709856000 + (r / 6) * 86400)),
                    r % 3 ? "Driver" : "Co-driver", start, FormatMinutes(r * 47 % 1440 + 45), " 00:45",
                    r == 4 ? "M" : "", "", r % 3 ? "MUSTERMANN, ERIKA" : "(slot empty)"},
                   r % 4, static_cast<uint32_t>(r));
  }
  list->RowsChanged();
  Pump(100);
  ASSERT_GT(list->GetTotalColumnWidth(), list->GetClientSize().GetWidth());
  EXPECT_EQ(list->GetScrollX(), 0);
  const wxPoint probe = list->ScreenToClient(ScreenPointOfCell(list, 2, 1));
  int before = -1;
  ASSERT_EQ(list->CellFromPoint(probe, nullptr, &before), 2);
  EXPECT_EQ(before, 1);

  ClickAt(ScreenPointOfCell(list, 2, 0));
  wxUIActionSimulator sim;
  for (int i = 0; i < 10; ++i) sim.Char(WXK_RIGHT);
  EXPECT_TRUE(PumpUntil([&] { return list->GetScrollX() >= 300; }, 3000));
  // The header follows the rows, and the same point now lies in a later column.
  EXPECT_EQ(list->Header()->ScrollOffset(), list->GetScrollX());
  int after = -1;
  EXPECT_EQ(list->CellFromPoint(probe, nullptr, &after), 2);
  EXPECT_GT(after, before);
  list->Select(4);
  EXPECT_TRUE(SaveScreenshot(m_frame, "list_eight_columns_scrolled"));
}

TEST_F(ListTest, TipsOfCodedTextImageAndHeaderItems) {
  static constexpr ColumnSpec kColumns[] = {
      {ColumnKind::CentredIcon, 77, 60, 0, 0},
      {ColumnKind::Left, 176, 150, 0, 0},
      {ColumnKind::Left, 88, 150, 0, 0},
      {ColumnKind::Left, 0, 0, 0, 0},
  };
  CMyListCtrl* list = MakeList(wxSize(500, 300), CMyListCtrl::SelectionMode::Single, kColumns);
  list->SetHeaderToolTip(1, "not kept: tips are off");
  EXPECT_EQ(list->GetHeaderToolTip(1), "");
  list->m_bToolTips = true;
  list->SetHeaderToolTip(1, "The driver's name");
  list->SetHeaderToolTip(120, "outside the table");  // stores nothing
  list->SetImageToolTip(0, 2, "Download due");
  list->SetImageToolTip(0, 100, "outside the table");
  list->SetCodedTextColumn(2);
  m_model.AddRow({"", "MUSTERMANN", "3 Card inserted"}, 2, 0);
  m_model.AddRow({"", "SCHMIDT", "nocode"}, 1, 1);
  list->RowsChanged();
  Pump(100);

  // Tool ids: (row x 1024 + column) + 1.
  EXPECT_EQ(list->OnToolTipText(CMyListCtrl::CellToolId(0, 2)), "Card inserted");
  EXPECT_EQ(list->OnToolTipText(CMyListCtrl::CellToolId(1, 2)), "");  // no blank, no tip text
  EXPECT_EQ(list->OnToolTipText(CMyListCtrl::CellToolId(0, 0)), "Download due");
  EXPECT_EQ(list->OnToolTipText(CMyListCtrl::CellToolId(1, 0)), "");            // image 1 has no text
  EXPECT_EQ(list->OnToolTipText(CMyListCtrl::CellToolId(0, 1)), std::nullopt);  // an ordinary column
  EXPECT_EQ(list->OnToolTipText(0), std::nullopt);

  auto tipOf = [](wxWindow* w) {
    return w->GetToolTip() ? w->GetToolTipText().utf8_string() : std::string();
  };
  wxUIActionSimulator sim;
  sim.MouseMove(ScreenPointOfCell(list, 0, 2));
  EXPECT_TRUE(PumpUntil([&] { return tipOf(list->Body()) == "Card inserted"; }, 3000));
  sim.MouseMove(ScreenPointOfCell(list, 0, 0, 30));
  EXPECT_TRUE(PumpUntil([&] { return tipOf(list->Body()) == "Download due"; }, 3000));
  sim.MouseMove(ScreenPointOfCell(list, 0, 1));
  EXPECT_TRUE(PumpUntil([&] { return list->Body()->GetToolTip() == nullptr; }, 3000));
  const wxRect header = list->Header()->ColumnRect(1);
  sim.MouseMove(list->Header()->ClientToScreen(header.GetTopLeft() + wxPoint(20, header.height / 2)));
  EXPECT_TRUE(PumpUntil([&] { return tipOf(list->Header()) == "The driver's name"; }, 3000));
  EXPECT_EQ(list->OnToolHitTest(list->ScreenToClient(wxGetMousePosition()), nullptr),
            1);  // a header item: its column
}

TEST_F(ListTest, LockedDividersNeitherDragNorFit) {
  CMyListCtrl* list = MakeList(wxSize(600, 300), CMyListCtrl::SelectionMode::Single, kEightColumns);
  Fill(5, 8);
  list->RowsChanged();
  Pump(100);
  const int width0 = list->GetColumnWidth(0);
  const wxRect header = list->Header()->ColumnRect(0);
  const wxPoint divider = list->Header()->ClientToScreen(wxPoint(header.GetRight(), header.height / 2));
  auto drag = [&](int dx) {
    wxUIActionSimulator sim;
    sim.MouseMove(divider);
    Pump(50);
    sim.MouseDown();
    Pump(50);
    for (int step = 1; step <= 4; ++step) {
      sim.MouseMove(divider + wxPoint(dx * step / 4, 0));
      Pump(40);
    }
    sim.MouseUp();
    Pump(100);
  };
  ASSERT_TRUE(list->m_bLockColumns);  // locked unless the owner says otherwise
  drag(60);
  EXPECT_EQ(list->GetColumnWidth(0), width0);
  wxUIActionSimulator sim;
  sim.MouseMove(divider);
  Pump(50);
  sim.MouseDblClick();
  Pump(100);
  EXPECT_EQ(list->GetColumnWidth(0), width0);

  list->m_bLockColumns = false;
  int live = 0;
  list->Header()->Bind(wxEVT_HEADER_RESIZING, [&](wxHeaderCtrlEvent& e) {
    e.Skip();
    live = list->GetColumnWidth(0);
  });
  drag(60);
  EXPECT_GT(list->GetColumnWidth(0), width0 + 40);
  EXPECT_GT(live, width0);  // the column followed the drag before the button came up
}

TEST_F(ListTest, CellsUnderPointsAndColumnSizing) {
  static constexpr ColumnSpec kColumns[] = {
      {ColumnKind::Left, 85, 100, 0, 0},
      {ColumnKind::Left, 86, 100, 0, 0},
      {ColumnKind::Left, 87, 100, 0, 0},
      {ColumnKind::Left, 0, 0, 0, 0},
  };
  CMyListCtrl* list = MakeList(wxSize(500, 300), CMyListCtrl::SelectionMode::Single, kColumns);
  m_model.AddRow({"a", "b", "c"});
  m_model.AddRow({"d", "e", "f"});
  list->RowsChanged();
  Pump(100);

  // A point on the boundary between columns 1 and 2 belongs to column 1.
  const wxRect row1 = list->GetItemRect(1);
  wxRect cell;
  int column = -1;
  EXPECT_EQ(list->CellFromPoint(wxPoint(row1.x + 200, row1.y + 3), &cell, &column), 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(cell, wxRect(row1.x + 100, row1.y, 100, row1.height));
  EXPECT_EQ(list->CellFromPoint(wxPoint(row1.x + 201, row1.y + 3), nullptr, &column), 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(list->CellFromPoint(list->Header()->GetPosition() + wxPoint(150, 3), nullptr, &column), -1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(list->CellFromPoint(wxPoint(row1.x + 5, row1.y + 3 * row1.height), nullptr, nullptr),
            -2);  // no row
  EXPECT_EQ(list->CellFromPoint(wxPoint(row1.x + 450, row1.y + 3), nullptr, nullptr),
            -2);  // past the columns

  // A click on a header item tells the owner which column (to sort by).
  int clicked = -1;
  list->Bind(EVT_REPORT_COLUMN_CLICK, [&](wxListEvent& e) { clicked = e.GetColumn(); });
  const wxRect item2 = list->Header()->ColumnRect(2);
  ClickAt(list->Header()->ClientToScreen(wxPoint(item2.x + 30, item2.height / 2)));
  EXPECT_TRUE(PumpUntil([&] { return clicked == 2; }, 3000));
  list->ShowSortIndicator(2, false);

  const int client = list->Body()->GetClientSize().GetWidth();
  // Content sizing never goes below 10 pixels; the stretch column fills the rest.
  list->AutoSizeColumns(true, 1, 50, -1, -1);
  EXPECT_GE(list->GetColumnWidth(0), 10);
  EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2), client);
  // keepColumn keeps its width.
  list->SetColumnWidth(2, 333);
  list->AutoSizeColumns(true, 1, 50, -1, 2);
  EXPECT_EQ(list->GetColumnWidth(2), 333);
  // Too narrow for the fixed columns and minWidth: exactly minWidth.
  list->SetColumnWidth(0, 300);
  list->SetColumnWidth(2, 300);
  list->AutoSizeColumns(true, 1, 50, -1, 2);
  EXPECT_EQ(list->GetColumnWidth(1), 50);

  // Without rows the other columns keep their widths and the stretch column
  // still takes the rest.
  m_model.DeleteAllItems();
  list->RowsChanged();
  list->SetColumnWidth(0, 120);
  list->SetColumnWidth(2, 80);
  list->AutoSizeColumns(true, 1, 50, -1, -1);
  EXPECT_EQ(list->GetColumnWidth(0), 120);
  EXPECT_EQ(list->GetColumnWidth(2), 80);
  EXPECT_EQ(list->GetColumnWidth(1), client - 200);

  const int total = list->FitColumnsToContent(false);
  EXPECT_EQ(total, list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2));
  const std::string header = list->GetColumnHeader(2).utf8_string();
  EXPECT_GE(list->GetColumnWidth(2), static_cast<int>(Utf8Length(header)) * 4 + 15);
}

// The colours of a row drawn into a bitmap: the background at its left end,
// and whether any pixel has the given text colour.
struct DrawnRow {
  wxColour background;
  bool hasText(const wxColour& colour) const { return colours.count(colour.GetRGB()) > 0; }
  std::set<wxUint32> colours;
};

DrawnRow DrawRowOf(const CMyListCtrl& list, std::size_t row, ColumnTable table, int mode, bool colour) {
  wxBitmap bitmap(300, GetListRowHeight());
  {
    wxMemoryDC dc(bitmap);
    DrawListRow(list, ListDrawItem{dc, wxRect(0, 0, 300, GetListRowHeight()), row, false}, table, mode,
                colour);
  }
  const wxImage image = bitmap.ConvertToImage();
  DrawnRow out;
  out.background = wxColour(image.GetRed(1, 1), image.GetGreen(1, 1), image.GetBlue(1, 1));
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      out.colours.insert(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetRGB());
  return out;
}

TEST_F(ListTest, WeekendAndWeekRowsTakeTheirColoursFromTheirMarks) {
  static constexpr ColumnSpec kColumns[] = {
      {ColumnKind::Left, 77, 200, 0, 0},
      {ColumnKind::Left, 0, 0, 0, 0},
  };
  CMyListCtrl* list = MakeList(wxSize(400, 300), CMyListCtrl::SelectionMode::Multiple, kColumns);
  // A day list: the row's image is the weekend mark, its item data the day's
  // position. Only the weekend days are tinted.
  m_model.AddRow({"Fri 08/03/24"}, 0, 0);
  m_model.AddRow({"Sat 09/03/24"}, 1, 1);
  m_model.AddRow({"Sun 10/03/24"}, 1, 2);
  m_model.AddRow({"Mon 11/03/24"}, 0, 3);
  list->RowsChanged();
  const wxColour tint(0xF0, 0xF0, 0xFF);
  EXPECT_NE(DrawRowOf(*list, 0, kColumns, 1, false).background, tint);
  EXPECT_EQ(DrawRowOf(*list, 1, kColumns, 1, false).background, tint);
  EXPECT_EQ(DrawRowOf(*list, 2, kColumns, 1, false).background, tint);
  EXPECT_NE(DrawRowOf(*list, 3, kColumns, 1, false).background, tint);

  // The Working Week's item data as signed 32-bit values: the total row
  // (0xFFFFFFFF) blue, a day outside the card's period (bit 31) grey.
  m_model.DeleteAllItems();
  m_model.AddRow({"Mon 04/03/24"}, kNoImage, 1709510400u);
  m_model.AddRow({"Total"}, kNoImage, 0xFFFFFFFFu);
  m_model.AddRow({"Sun 10/03/24"}, kNoImage, 1710028800u | 0x80000000u);
  list->RowsChanged();
  // The grey is the theme's, darkened as far as it takes to read on white.
  const wxColour grey =
      platform::theme::Readable(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), *wxWHITE);
  EXPECT_FALSE(DrawRowOf(*list, 0, kColumns, -1, true).hasText(*wxBLUE));
  EXPECT_TRUE(DrawRowOf(*list, 1, kColumns, -1, true).hasText(*wxBLUE));
  EXPECT_TRUE(DrawRowOf(*list, 2, kColumns, -1, true).hasText(grey));
  EXPECT_FALSE(DrawRowOf(*list, 2, kColumns, -1, true).hasText(*wxBLUE));
}

TEST_F(ListTest, TenThousandRowsShowAtOnce) {
  static constexpr ColumnSpec kColumns[] = {
      {ColumnKind::Left, 77, 200, 0, 0},
      {ColumnKind::Left, 176, -2, 0, 0},
      {ColumnKind::Left, 0, 0, 0, 0},
  };
  CMyListCtrl* list = MakeList(wxSize(500, 300), CMyListCtrl::SelectionMode::Multiple, kColumns);
  Fill(10000, 2);
  list->RowsChanged();
  EXPECT_EQ(list->GetItemCount(), 10000u);
  ClickAt(ScreenPointOfCell(list, 0, 0));
  wxUIActionSimulator sim;
  sim.Char(WXK_END, wxMOD_SHIFT);
  EXPECT_TRUE(PumpUntil([&] { return list->GetSelectedCount() == 10000; }, 5000));
  EXPECT_EQ(list->GetFocusedItem(), 9999);
  EXPECT_GE(list->GetTopItem() + list->GetCountPerPage(), 9999);  // the last row scrolled into view
  // The model changes under the list: it follows without a copy.
  m_model.DeleteAllItems();
  m_model.AddRow({"only"});
  list->RowsChanged();
  EXPECT_EQ(list->GetFocusedItem(), 0);
  EXPECT_EQ(list->GetCellText(0, 0), "only");
}

// The content widths follow the rows the list shows now and its font,
// however often it was measured before (a refill measures only new texts).
TEST_F(ListTest, ContentWidthsFollowTheRowsAndTheFont) {
  static constexpr ColumnSpec kColumns[] = {
      {ColumnKind::Left, 20, 200, 0, 0},
      {ColumnKind::Left, 0, 0, 0, 0},
  };
  CMyListCtrl* list = MakeList(wxSize(500, 300), CMyListCtrl::SelectionMode::Single, kColumns);
  auto textWidth = [&](const std::string& text) {
    wxScreenDC dc;
    dc.SetFont(list->GetFont());
    return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth();
  };
  const std::string shortName = "C_1.esm", longName = "C_20240305_LICHTENSTEIN-HOHENBERG.esm";
  m_model.AddRow({shortName});
  list->RowsChanged();
  const int margin = list->GetColumnContentWidth(0, false) - textWidth(shortName);
  m_model.AddRow({longName});
  list->RowsChanged();
  EXPECT_EQ(list->GetColumnContentWidth(0, false), textWidth(longName) + margin);
  m_model.DeleteAllItems();
  m_model.AddRow({shortName});
  list->RowsChanged();
  EXPECT_EQ(list->GetColumnContentWidth(0, false), textWidth(shortName) + margin) << "the long row went";
  wxFont larger = list->GetFont();
  larger.SetPointSize(larger.GetPointSize() * 2);
  list->SetFont(larger);
  EXPECT_EQ(list->GetColumnContentWidth(0, false), textWidth(shortName) + margin)
      << "measured in the new font";
  EXPECT_GT(textWidth(shortName), 0);
}

}  // namespace

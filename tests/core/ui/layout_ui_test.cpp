/*
 * Checks window placement, tabs, list columns, drawn rows, fonts, pictures and dialogs against
 * real wx widgets on a display. Most tests follow one path: write or save a value in the LAYOUT
 * section of g_SettingsFile, then build a second widget and see what it takes from there. Nothing
 * else links the first widget to the second, so a match shows that the value went through the
 * file. Frames handed to Keep are destroyed in TearDown, and their children go with them. Pump and
 * PumpUntil run the event loop wherever a result depends on events being handled.
 */
#include "core/ui/layout_ui.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fontenum.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <filesystem>

#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/file_dialog.h"
#include "core/ui/fonts.h"
#include "platform/ini.h"
#include "resources/embedded.h"
#include "support/settings_file.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

// Each test on a settings file of its own.
class LayoutUiTest : public ::testing::Test {
 protected:
  // The fonts are made before each test body because the lists measure and draw their text with
  // g_MainFont.
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    CreateMainFonts(nullptr);
  }
  void TearDown() override {
    // Destroy on a top-level window only queues the deletion, which the event loop then carries
    // out. The Pump that follows gives it that chance while m_settings still exists, since members
    // go after TearDown.
    for (wxWindow* w : m_windows) w->Destroy();
    Pump(30);
  }
  // Takes top-level windows. A child belongs to its parent frame, and keeping it as well would
  // destroy it twice. For the same reason a test must not delete a window it has kept.
  template <class W>
  W* Keep(W* window) {
    m_windows.push_back(window);
    return window;
  }
  ScopedSettingsFile m_settings;
  std::vector<wxWindow*> m_windows;
};

// The default size depends on the key: 900 x 700 for DISPWND, 800 x 600 for NAVWND. The last
// argument decides whether the window is shown, hence the IsShown check on the navigator.
TEST_F(LayoutUiTest, WindowsOpenAtTheirDefaultsAndComeBackWhereTheyWereLeft) {
  auto* display = Keep(new wxFrame(nullptr, wxID_ANY, "display"));
  EXPECT_EQ(RestoreWindowPlacement(display, "DISPWND", true), 0);
  Pump(100);
  EXPECT_EQ(display->GetSize(), wxSize(900, 700));
  auto* nav = Keep(new wxFrame(nullptr, wxID_ANY, "navigator"));
  RestoreWindowPlacement(nav, "NAVWND", false);
  EXPECT_EQ(nav->GetSize(), wxSize(800, 600));
  EXPECT_FALSE(nav->IsShown());

  nav->SetSize(30, 40, 700, 500);
  Pump(100);
  ASSERT_TRUE(SaveWindowPlacement(nav, "NAVWND"));
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "NAVWND-W", 0, g_SettingsFile), 700);
  // The fallback of -1 tells a missing key from a saved state of 0.
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "NAVWND-State", -1, g_SettingsFile), 0);
  auto* again = Keep(new wxFrame(nullptr, wxID_ANY, "navigator"));
  RestoreWindowPlacement(again, "NAVWND", false);
  EXPECT_EQ(again->GetSize(), wxSize(700, 500));

  // The height of 500 saved above is still in the file and still valid, yet the expected size is
  // 800 x 600 and not 800 x 500: one unusable value discards the saved size as a whole.
  platform::ini::WriteInt("LAYOUT", "NAVWND-W", 30, g_SettingsFile);  // a width of 30 is no window
  auto* reset = Keep(new wxFrame(nullptr, wxID_ANY, "navigator"));
  RestoreWindowPlacement(reset, "NAVWND", false);
  EXPECT_EQ(reset->GetSize(), wxSize(800, 600));
}

// Pumps until the window's rectangle has stayed the same, a real window's
// size, for a while (the window manager has placed it); that rectangle.
wxRect SettledRect(wxWindow* window) {
  // Counts polls in a row that see the same rectangle. A change, or a side under 50 pixels, puts
  // the count back to 0, and ten in a row end the wait. If the 10 seconds run out first, the last
  // rectangle seen is returned without a failure, so callers that need certainty must check it
  // themselves.
  wxRect last = window->GetRect();
  int steady = 0;
  PumpUntil(
      [&] {
        const wxRect now = window->GetRect();
        steady = now == last && now.width >= 50 && now.height >= 50 ? steady + 1 : 0;
        last = now;
        return steady >= 10;
      },
      10000);
  return last;
}

TEST_F(LayoutUiTest, AMaximisedWindowSavesItsNormalRectangle) {
  // Only a window manager maximises: this test runs one on its own display
  // for as long as it lasts.
  // It tells us when it manages the screen, before any window is shown.
  const std::string ready = m_settings.Folder() / "wm-ready";
  // The startup command creates the ready file, whose appearance is the signal waited for below.
  // The single quotes keep a folder name with spaces in one piece.
  pid_t wm = Spawn({"openbox", "--sm-disable", "--startup", "touch '" + ready + "'"});
  ASSERT_GT(wm, 0) << "openbox is needed for this test";
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(ready); }, 20000)) << "openbox did not start";
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "display"));
  RestoreWindowPlacement(frame, "DISPWND", true);  // 100,100 900 x 700
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 5000));
  // This width is the yardstick for the maximise check, so it must not be read while the window is
  // still being placed.
  const wxRect normal = SettledRect(frame);
  frame->Maximize();
  // Both conditions are needed, as the maximised flag and the new size need not arrive together.
  // Saving between the two would not prove that the larger rectangle was left out.
  ASSERT_TRUE(
      PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().GetWidth() > normal.width; }, 10000))
      << "the window manager did not maximise the window";
  SettledRect(frame);
  ASSERT_TRUE(SaveWindowPlacement(frame, "DISPWND"));
  // State 2 stands for maximised, where the plain window above saved 0. Width and height are still
  // those from before maximising, although the window on screen is now wider.
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "DISPWND-State", -1, g_SettingsFile), 2);
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "DISPWND-W", 0, g_SettingsFile), 900);
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "DISPWND-H", 0, g_SettingsFile), 700);
  Stop(wm);
}

TEST_F(LayoutUiTest, TabsComeBackOnTheSavedTab) {
  // Each row is an item value and a text number. The row after the terminator is there to show
  // that reading stops: {4, 83} must not become a fourth tab.
  static constexpr TabSpec kTabs[] = {{1, 80}, {2, 81}, {3, 82}, {0, 0}, {4, 83}};
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "tabs"));
  auto* tabs = new wxNotebook(frame, wxID_ANY);
  EXPECT_EQ(SetupTabsAndRestoreView(tabs, kTabs, "NAVTAB"), 0);
  ASSERT_EQ(tabs->GetPageCount(), 3u);  // the row with item 0 ends the table
  EXPECT_EQ(tabs->GetPageText(1).utf8_string(), g_TextTable.GetText(81));
  tabs->SetSelection(2);
  EXPECT_EQ(SaveTabView(tabs, "NAVTAB"), 2);

  // Each tab keeps its row's item value as its parameter.
  EXPECT_EQ(GetTabParameter(tabs, 0), 1);
  EXPECT_EQ(GetTabParameter(tabs, 2), 3);
  // 0 can serve as the answer for a missing tab because a row with item 0 ends the table and so
  // cannot belong to a real one.
  EXPECT_EQ(GetTabParameter(tabs, 3), 0);  // no such tab

  auto* frame2 = Keep(new wxFrame(nullptr, wxID_ANY, "tabs"));
  auto* tabs2 = new wxNotebook(frame2, wxID_ANY);
  EXPECT_EQ(SetupTabsAndRestoreView(tabs2, kTabs, "NAVTAB"), 2);
  EXPECT_EQ(tabs2->GetSelection(), 2);
  // With three tabs the valid views are 0 to 2, so a saved 9 falls back to the first tab.
  platform::ini::WriteInt("LAYOUT", "NAVTAB-View", 9, g_SettingsFile);  // beyond the tabs
  auto* tabs3 = new wxNotebook(frame2, wxID_ANY);
  EXPECT_EQ(SetupTabsAndRestoreView(tabs3, kTabs, "NAVTAB"), 0);
}

// An activity list as a display window has it: time, activity, a fill column.
constexpr ColumnSpec kColumns[] = {
    {ColumnKind::Left, 80, 70, kColumnUtc, 0},
    {ColumnKind::ActivityIcon, 81, 120, 0, 0},
    {ColumnKind::Right, 82, 60, 0, 0},
    {ColumnKind::Centre, 83, -2, 0, 0},
    {ColumnKind::Left, 0, 0, 0, 0},
};

// The last argument of InsertListColumns selects widths in characters instead of pixels. The fifth
// row of kColumns, with text 0, ends the table, which leaves four columns. Column 0 shows the
// defaults table taking precedence over the 70 in its own row.
TEST_F(LayoutUiTest, ColumnsFromTheTableWithWidthsInCharacters) {
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "list", wxPoint(10, 10), wxSize(700, 300)));
  auto* list = new COwnerDrawList(frame);
  // "DSPR-CARD3" has its first column at -2 in the defaults table.
  InsertListColumns(list, kColumns, "DSPR-CARD3", true);
  ASSERT_EQ(list->GetColumnCount(), 4);
  EXPECT_EQ(list->GetColumnSetting(0), kColumnFill);
  EXPECT_EQ(list->GetColumnHeader(0).utf8_string(), g_TextTable.GetText(80) + " (UTC)");
  EXPECT_EQ(list->GetColumnAlign(2), wxALIGN_RIGHT);
  // No setting and no table row: 0 characters, so the header decides.
  {
    wxScreenDC dc;
    dc.SetFont(g_MainFont);
    // The header text plus a fixed 50 pixels: a header 40 pixels wide gives 90. The 120 in the
    // column's row is a pixel width and plays no part in this mode.
    EXPECT_EQ(list->GetColumnSetting(1),
              dc.GetTextExtent(wxString::FromUTF8(g_TextTable.GetText(81))).GetWidth() + 30 + 20);
  }

  platform::ini::WriteInt("LAYOUT", "DSPR-CARD9-CH-WIDTH1", 5, g_SettingsFile);
  auto* list2 = new COwnerDrawList(frame);
  InsertListColumns(list2, kColumns, "DSPR-CARD9", true);
  wxScreenDC dc;
  dc.SetFont(g_MainFont);
  const int header = dc.GetTextExtent(wxString::FromUTF8(g_TextTable.GetText(81))).GetWidth();
  const int letters = dc.GetTextExtent("XXXXX").GetWidth();
  // Five characters are measured as five X's in the list's font, and the wider of header and
  // letters counts. With a header of 40 and letters of 55 pixels the column gets 55 + 50 = 105.
  EXPECT_EQ(list2->GetColumnSetting(1), std::max(header, letters) + 30 + 20);
}

TEST_F(LayoutUiTest, PixelWidthsAreSavedAndFillStaysFill) {
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "list", wxPoint(10, 10), wxSize(600, 300)));
  auto* list = new COwnerDrawList(frame);
  list->SetSize(frame->GetClientSize());
  InsertListColumns(list, kColumns, "EXPORTLIST", false);
  list->SetColumnWidth(0, 140);
  Pump(50);
  // What the fixed columns leave over. A body 600 pixels wide leaves 600 - 140 - 120 - 60 = 280
  // for the fill column; one of 330 leaves 10, which is raised to the minimum of 20.
  const int rest = list->Body()->GetClientSize().GetWidth() - 140 - 120 - 60;
  EXPECT_EQ(list->GetColumnWidth(3), std::max(rest, 20));
  ASSERT_TRUE(SaveListColumnWidths(list, "EXPORTLIST"));
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "EXPORTLIST-WIDTH0", 0, g_SettingsFile), 140);
  // The marker is saved, not the width in pixels it had at the moment, so the column goes on
  // filling lists of other sizes.
  EXPECT_EQ(platform::ini::ReadInt("LAYOUT", "EXPORTLIST-WIDTH3", 0, g_SettingsFile), -2);
  auto* again = new COwnerDrawList(frame);
  InsertListColumns(again, kColumns, "EXPORTLIST", false);
  EXPECT_EQ(again->GetColumnSetting(0), 140);
  EXPECT_EQ(again->GetColumnSetting(3), kColumnFill);
}

// The colour of a pixel of a list row drawn into a bitmap.
wxColour PixelOf(const wxBitmap& bitmap, int x, int y) {
  wxImage image = bitmap.ConvertToImage();
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(LayoutUiTest, OwnerDrawnRowsWithHighlightsIconsAndShortenedTexts) {
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "Activities", wxPoint(10, 10), wxSize(560, 260)));
  auto* list = new COwnerDrawList(frame);
  list->SetSize(frame->GetClientSize());
  wxImageList images(20, 20);
  // One plain colour per image, so that a single pixel tells which image was drawn: #cc0000 is
  // index 3, the activity of row 0.
  for (const char* colour :
       {"#3c78d8", "#6aa84f", "#e69138", "#cc0000", "#999999", "#674ea7", "#45818e", "#a61c00"}) {
    wxBitmap b(20, 20);
    wxMemoryDC dc(b);
    dc.SetBackground(wxBrush(wxColour(colour)));
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    images.Add(b);
  }
  list->SetStateImageList(&images);
  InsertListColumns(list, kColumns, "ACTLIST", false);
  list->SetColumnWidth(0, 60);
  list->SetRows({
      {{"08:00 to 12:30, a long time", "", "270", "x"}, 3, 0},
      {{"12:30", "", "45", "y"}, 0, 0},
      {{"13:15", "", "15", "z"}, 7, -1},
      {{"13:30", "", "5", "w"}, 2, -3},
  });
  list->SetDrawStyle(kColumns, -1, true);
  frame->Show();
  Pump(200);

  // Draw the rows into bitmaps to look at their pixels.
  auto draw = [&](std::size_t row, bool selected) {
    // Drawing into a bitmap keeps the check independent of what covers the frame on screen. The
    // bitmap has to be released from its DC before its pixels are read.
    wxBitmap bitmap(500, GetListRowHeight());
    wxMemoryDC dc(bitmap);
    DrawListRow(*list, ListDrawItem{dc, wxRect(0, 0, 500, GetListRowHeight()), row, selected}, kColumns, -1,
                true);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
  };
  // A COLORREF holds blue in its high byte and red in its low one, so 0xFFF0F0 is red F0, green
  // F0, blue FF.
  const wxColour stripe(0xF0, 0xF0, 0xFF);                          // 0xFFF0F0 as a COLORREF
  // The first three columns take 60 + 120 + 60 = 240 pixels, so x = 250 lies just inside the fill
  // column, well clear of its centred letter.
  EXPECT_NE(PixelOf(draw(0, false), 250, 1), stripe);               // even row: plain
  EXPECT_EQ(PixelOf(draw(1, false), 250, 1), stripe);               // odd row: striped
  // The icon column starts at x = 60, after the first column, so x = 62 is two pixels into the
  // icon.
  EXPECT_EQ(PixelOf(draw(0, false), 62, 10), wxColour("#cc0000"));  // the activity icon at the column's left
  EXPECT_NE(PixelOf(draw(1, true), 250, 1), stripe);                // a selected row in the highlight colour

  // Load and unload shows one ampersand, as the cell text it is.
  EXPECT_EQ(GetActivityCellText(7), StripMenuEscapes(g_TextTable.GetText(1982)));
  EXPECT_EQ(GetActivityCellText(7).find("&&"), std::string::npos);
  EXPECT_EQ(GetActivityCellText(4), g_TextTable.GetText(1983));

  wxBitmap cell(60, 20);
  wxMemoryDC dc(cell);
  dc.SetFont(g_MainFont);
  wxString text = "08:00 to 12:30, a long time";
  // Shortens the string in place, measuring with the font set on the DC. The dots count towards
  // the 60 pixels.
  FitTextWithEllipsis(dc, wxRect(0, 0, 60, 20), text);
  EXPECT_TRUE(text.EndsWith("..."));
  EXPECT_LE(dc.GetTextExtent(text).GetWidth(), 60);
  dc.SelectObject(wxNullBitmap);

  list->Select(2);
  Pump(100);
  EXPECT_TRUE(SaveScreenshot(frame, "owner_drawn_list"));
}

TEST_F(LayoutUiTest, FontsFallBackToAFaceThatExists) {
  platform::ini::WriteString("LAYOUT", "Main-FontFace", "No Such Face 123", g_SettingsFile);
  platform::ini::WriteInt("LAYOUT", "Main-FontSize", 11, g_SettingsFile);
  // SetUp has already made the fonts from the settings as they were then, so they must be made
  // again to pick up the new values. The size of 11 is kept even though the face is replaced.
  CreateMainFonts(nullptr);
  ASSERT_TRUE(g_MainFont.IsOk());
  EXPECT_NE(g_MainFont.GetFaceName(), "No Such Face 123");
  EXPECT_TRUE(wxFontEnumerator::IsValidFacename(g_MainFont.GetFaceName()));
  EXPECT_EQ(g_MainFont.GetPointSize(), 11);
  EXPECT_EQ(g_BoldFont.GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(g_BoldFont.GetFaceName(), g_MainFont.GetFaceName());
  EXPECT_EQ(g_SmallFont.GetPixelSize().GetHeight(), 12);

  platform::ini::WriteString("LAYOUT", "Main-FontFace", "DejaVu Serif", g_SettingsFile);
  CreateMainFonts(nullptr);
  // The face may not be installed on the machine, in which case there is nothing to compare.
  if (wxFontEnumerator::IsValidFacename("DejaVu Serif")) {
    EXPECT_EQ(g_MainFont.GetFaceName(), "DejaVu Serif");
  }
}

TEST_F(LayoutUiTest, EmbeddedPicturesAndTheirDeviceIndependentCopies) {
  EXPECT_TRUE(resources::HasEmbedded("bitmaps/splash.png"));
  EXPECT_FALSE(LoadResourceImage("bitmaps/none.png").IsOk());
  for (int size : {16, 32, 48, 24}) {
    const wxIcon icon = LoadProgramIcon(size);
    ASSERT_TRUE(icon.IsOk()) << size;
    EXPECT_EQ(icon.GetWidth(), size);
  }
  const wxBitmap splash = LoadResourceBitmap("bitmaps/splash.png");
  ASSERT_TRUE(splash.IsOk());
  const wxImage dib = BitmapToDib(splash);
  EXPECT_EQ(dib.GetWidth(), splash.GetWidth());
  EXPECT_FALSE(BitmapToDib(wxBitmap()).IsOk());

  wxBitmap target(100, 60);
  wxMemoryDC dc(target);
  const wxRect band(0, 0, 40, 40);  // the blue band of the picture
  EXPECT_TRUE(DrawDib(dc, dib, wxRect(0, 0, 100, 60), &band));
  const wxRect outside(5000, 5000, 10, 10);
  // A source rectangle wholly outside the picture draws nothing and returns false. The pixel read
  // below comes after this call, so it also shows that the band drawn before is still there.
  EXPECT_FALSE(DrawDib(dc, dib, wxRect(0, 0, 100, 60), &outside));
  dc.SelectObject(wxNullBitmap);
  // The 40 x 40 band is stretched over the whole 100 x 60 target, so its middle has the band's
  // colour.
  EXPECT_EQ(PixelOf(target, 50, 30), wxColour(0x1f, 0x5f, 0xa8));

  wxImageList list(16, 16);
  list.Add(wxBitmap(LoadResourceImage("icons/kestrum_16.png")));
  EXPECT_EQ(ImageListImageToDib(list, 0).GetWidth(), 16);
  EXPECT_FALSE(ImageListImageToDib(list, 3).IsOk());
}

TEST_F(LayoutUiTest, FileDialogButtonsCarryTheCallersCaptions) {
  CExtendedFileDialog dialog(false, "csv", "report.csv", wxFD_OVERWRITE_PROMPT, "CSV files (*.csv)|*.csv",
                             nullptr);
  dialog.SetCaptions("Export", "Back");
  EXPECT_TRUE(dialog.ApplyCaptions());
  EXPECT_EQ(dialog.ButtonLabel(1), "Export");
  EXPECT_EQ(dialog.ButtonLabel(2), "Back");
  dialog.Show();
  Pump(400);
  EXPECT_TRUE(SaveScreenRect(wxRect(), ScreenshotPath("extended_file_dialog")));
  dialog.Hide();
}

TEST_F(LayoutUiTest, AnExportTypedWithoutItsExtensionGetsIt) {
  const std::string folder = m_settings.Folder().Path();
  struct Case {
    const char* typed;
    const char* saved;
  };
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "display", wxPoint(10, 10), wxSize(600, 400)));
  frame->Show();
  // The extension is added only where none was typed; a different one, such as .txt, is left as it
  // is.
  for (const Case& c : {Case{"week 12", "week 12.csv"}, Case{"week 12.txt", "week 12.txt"}}) {
    CExtendedFileDialog dialog(false, "csv", c.typed, 0, "CSV files (*.csv)|*.csv", frame);
    dialog.SetDirectory(wxString::FromUTF8(folder));
    dialog.Show();
    Pump(400);
    // The user presses Enter in the name field.
    wxUIActionSimulator sim;
    // The pointer is put inside the dialog before the key is sent, because with no window manager
    // to hand out the focus X can deliver keys to the window under the pointer.
    sim.MouseMove(dialog.GetScreenRect().GetTopLeft() + wxPoint(dialog.GetSize().GetWidth() / 2, 20));
    Pump(100);
    sim.Char(WXK_RETURN);
    // The path stays empty until the dialog has accepted the name, so a filled one marks the end
    // of the wait.
    ASSERT_TRUE(PumpUntil([&] { return !dialog.GetPath().empty(); }, 5000)) << c.typed;
    EXPECT_EQ(dialog.GetPath().utf8_string(), folder + "/" + c.saved);
    EXPECT_EQ(dialog.GetFilename().utf8_string(), c.saved);
    dialog.Hide();
    Pump(100);
  }
}

TEST_F(LayoutUiTest, OnlyWebViewsAreBrowserWindows) {
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "web"));
  EXPECT_FALSE(IsBrowserWindow(frame));
  EXPECT_FALSE(IsBrowserWindow(nullptr));
  // The web backend may be missing at run time; then only the two negative checks above apply.
  if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    wxWebView* web = wxWebView::New(frame, wxID_ANY);
    EXPECT_TRUE(IsBrowserWindow(web));
  }
}

TEST_F(LayoutUiTest, AClickSelectsTheRowUnderTheMouse) {
  auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "Click", wxPoint(30, 30), wxSize(400, 200)));
  auto* list = new COwnerDrawList(frame);
  list->SetSize(frame->GetClientSize());
  InsertListColumns(list, kColumns, "CLICKLIST", false);
  list->SetRows({{{"a"}, 0, 0}, {{"b"}, 1, 0}, {{"c"}, 2, 0}});
  list->SetDrawStyle(kColumns, 0, false);
  frame->Show();
  Pump(300);
  EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
  // Rows count from 0, so the third begins at twice the row height, and 5 more pixels land inside
  // it: with rows of 20 pixels, y = 45 lies between 40 and 60. The point is in the body's own
  // coordinates, so the header's height is not added.
  const wxPoint third = list->Body()->ClientToScreen(wxPoint(30, 2 * GetListRowHeight() + 5));
  wxUIActionSimulator sim;
  sim.MouseMove(third);
  Pump(100);
  sim.MouseClick();
  // The simulated click comes back through the event queue, so the selection changes some time
  // after MouseClick returns.
  EXPECT_TRUE(PumpUntil([&] { return list->GetSelection() == 2; }, 3000));
}

}  // namespace

// The display window's document: opening through its template, the file-new
// command, the chart cache, the rendered chart's pixels, and the Timeline
// list with chart rows under its legend header.

#include "viewer/ui/kestrum_doc.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <fstream>

#include "core/bytes.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "resources/resource_ids.h"
#include "support/card_days.h"
#include "support/settings_file.h"
#include "support/ui/wx_test_env.h"
#include "viewer/ui/activity_chart.h"
#include "viewer/ui/my_header_ctrl.h"
#include "viewer/ui/my_list_ctrl.h"

using namespace kestrum::testing;
using namespace testsupport;

namespace {

// The smallest view a template can make: a frame of its own.
class TestView : public wxView {
 public:
  bool OnCreate(wxDocument* doc, long) override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "display");
    SetFrame(m_frame);
    (void)doc;
    return true;
  }
  bool OnClose(bool deleteWindow) override {
    if (!wxView::OnClose(deleteWindow)) return false;
    if (deleteWindow && m_frame) m_frame->Destroy();
    m_frame = nullptr;
    return true;
  }
  void OnDraw(wxDC*) override {}

 private:
  wxFrame* m_frame = nullptr;
  wxDECLARE_DYNAMIC_CLASS(TestView);
};
wxIMPLEMENT_DYNAMIC_CLASS(TestView, wxView);

// Three days of a driver: two shifts with loads, a short Friday.
CardSpec ThreeDays() {
  CardSpec spec;
  spec.days.push_back({kWed,
                       320,
                       {In(0, 0), In(2, M(6, 0)), In(3, M(6, 30)), In(0, M(10, 30)), In(3, M(11, 15)),
                        In(1, M(14, 0)), In(2, M(14, 30)), In(3, M(15, 0)), In(0, M(17, 30))}});
  spec.days.push_back({kThu,
                       280,
                       {In(0, 0), In(2, M(5, 0)), In(3, M(5, 20)), In(0, M(9, 50)), In(3, M(10, 35)),
                        In(2, M(13, 0)), In(3, M(13, 40)), In(0, M(16, 10)), Out(0, M(20, 0))}});
  spec.days.push_back({kFri, 150, {Out(0, 0), In(2, M(7, 0)), In(3, M(7, 45)), In(0, M(11, 0))}});
  spec.loads = {LoadUnloadRecord(kWed + 6 * kH + 15 * 60, 1), LoadUnloadRecord(kWed + 14 * kH + 40 * 60, 2),
                LoadUnloadRecord(kThu + 13 * kH + 20 * 60, 3), LoadUnloadRecord(kThu + 13 * kH + 25 * 60, 1)};
  return spec;
}

class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    CreateMainFonts(nullptr);
    m_manager = new wxDocManager;
    m_template = CKestrumhDoc::CreateDisplayTemplate(m_manager, CLASSINFO(TestView));
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    if (m_manager) {
      m_manager->CloseDocuments(true);
      delete m_manager;
    }
    Pump(30);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = m_settings.Folder() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  ScopedSettingsFile m_settings;
  wxDocManager* m_manager = nullptr;
  wxDocTemplate* m_template = nullptr;
  wxFrame* m_frame = nullptr;
};

TEST_F(DocTest, OpensTachographFilesOnlyAndTakesFileNew) {
  EXPECT_EQ(m_template->GetDocumentName(), "KestrumDoc");
  EXPECT_EQ(m_template->GetViewName(), "DISPLAY");
  EXPECT_EQ(m_template->GetDefaultExtension(), "kestrum");
  EXPECT_EQ(m_template->GetDescription(), "Kestrum Files (*.esm)");
  EXPECT_FALSE(m_template->IsVisible());  // the manager's own dialogs never offer it

  // Neither model takes it: no document, and its window is gone again.
  const std::string junk = Write("notes.ddd", Bytes(3000, 0x41));
  EXPECT_EQ(CKestrumhDoc::OpenFile(*m_template, junk), nullptr);
  EXPECT_TRUE(m_manager->GetDocuments().empty());
  EXPECT_EQ(CKestrumhDoc::OpenFile(*m_template, m_settings.Folder() / "missing.ddd"), nullptr);
  EXPECT_TRUE(m_manager->GetDocuments().empty());

  CKestrumhDoc* doc = CKestrumhDoc::OpenFile(*m_template, Write("driver.ddd", BuildCard(ThreeDays())));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Core().GetKind(), kDocumentCard);
  EXPECT_EQ(doc->Core().GetFileTitle(), "driver");
  EXPECT_EQ(m_manager->GetDocuments().size(), 1u);
  EXPECT_FALSE(doc->IsModified());
  doc->Modify(true);
  EXPECT_TRUE(doc->IsModified());
  doc->Modify(false);
  EXPECT_FALSE(doc->OnNewDocument());

  // File New (57600) ends at the document and does nothing else.
  wxCommandEvent fileNew(wxEVT_MENU, WxId(ID_FILE_NEW));
  EXPECT_TRUE(doc->ProcessEvent(fileNew));
  EXPECT_EQ(m_manager->GetDocuments().size(), 1u);

  // A document without a window, as File Diagnostics has it.
  CKestrumhDoc alone;
  EXPECT_TRUE(alone.OnOpenDocument(wxString::FromUTF8(m_settings.Folder() / "driver.ddd")));
  EXPECT_GT(alone.Core().GetFileLength(), 0);
}

TEST_F(DocTest, ChartCacheKeepsOneEntryPerKey) {
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(wxString::FromUTF8(Write("driver.ddd", BuildCard(ThreeDays())))));
  const ChartCacheEntry* wed = doc.GetChartBitmap(kWed, 400, 80);
  ASSERT_NE(wed, nullptr);
  EXPECT_EQ(wed->bitmap.GetWidth(), 400);
  EXPECT_EQ(doc.GetChartBitmap(kWed, 400, 80), wed);  // from the cache
  ASSERT_NE(doc.GetChartBitmap(kThu, 400, 80), nullptr);
  EXPECT_EQ(doc.GetChartCacheSize(), 2u);
  // Another size of the same day is drawn again into its entry.
  const ChartCacheEntry* wider = doc.GetChartBitmap(kWed, 640, 100);
  EXPECT_EQ(wider, wed);
  EXPECT_EQ(wider->width, 640);
  EXPECT_EQ(wider->bitmap.GetHeight(), 100);
  EXPECT_EQ(doc.GetChartCacheSize(), 2u);
  // A day without a record has no chart and leaves the cache as it is.
  EXPECT_EQ(doc.GetChartBitmap(kWed + 7 * 86400, 400, 80), nullptr);
  EXPECT_EQ(doc.GetChartCacheSize(), 2u);
  // No bitmap of that size: the cache is emptied for the retry.
  EXPECT_EQ(doc.GetChartBitmap(kFri, 0, 80), nullptr);
  EXPECT_EQ(doc.GetChartCacheSize(), 0u);
  doc.FreeChartCache();
  EXPECT_EQ(doc.GetChartCacheSize(), 0u);
}

wxColour Pixel(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(DocTest, RenderedChartHasItsBarsWhereTheGeometrySays) {
  CardSpec spec;
  spec.days.push_back({kWed, 10, {In(0, 0), In(3, M(8, 0)), In(0, M(9, 0))}});
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(wxString::FromUTF8(Write("one.ddd", BuildCard(spec)))));
  const auto chart = doc.RenderDayChart(kWed, 600, 100);
  ASSERT_NE(chart, nullptr);
  const wxImage image = chart->bitmap.ConvertToImage();
  const wxColour drive = ActivityColour(3);
  const wxColour plot(200, 200, 255);
  // The driving bar (201,56)-(226,84): its edges inside, the plot beside it.
  EXPECT_EQ(Pixel(image, 201, 70), drive);
  EXPECT_EQ(Pixel(image, 225, 70), drive);
  EXPECT_EQ(Pixel(image, 213, 56), drive);
  EXPECT_EQ(Pixel(image, 213, 83), drive);
  EXPECT_EQ(Pixel(image, 226, 60), plot);
  EXPECT_EQ(Pixel(image, 213, 55), plot);
  EXPECT_EQ(Pixel(image, 2, 2), *wxWHITE);
  EXPECT_EQ(Pixel(image, 100, 80), ActivityColour(0));  // the break before it, 10 % high
}

TEST_F(DocTest, PrintedChartsAndLegendOnAPage) {
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(wxString::FromUTF8(Write("driver.ddd", BuildCard(ThreeDays())))));
  // A landscape page's strip as the Timeline report lays it out: the legend,
  // then a chart per day, in the page's own font.
  wxBitmap page(2100, 760);
  {
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxFontInfo(14).FaceName(g_MainFont.GetFaceName()));
    EXPECT_TRUE(doc.DrawChartLegend(dc, 50, 10, 2000, 150));
    int y = 180;
    for (uint32_t day : {kWed, kThu, kFri}) {
      doc.DrawDayChart(day, dc, 50, y, 2000, 180);
      y += 190;
    }
    doc.DrawDayChart(kFri + 86400, dc, 50, y, 2000, 180);  // no record: nothing
  }
  const wxImage image = page.ConvertToImage();
  // Wednesday's drive 06:30-10:30: x(390) = 390 * 1992 / 1440 + 54 = 593;
  // its bar stands on 180 + 176 - 22.
  EXPECT_EQ(Pixel(image, 700, 180 + 176 - 22 - 5), ActivityColour(3));
  EXPECT_TRUE(image.SaveFile(ScreenshotPath("printed_timeline"), wxBITMAP_TYPE_PNG));
}

TEST_F(DocTest, TimelineRowsShowTheirChartsUnderTheLegend) {
  CKestrumhDoc* doc = CKestrumhDoc::OpenFile(*m_template, Write("driver.ddd", BuildCard(ThreeDays())));
  ASSERT_NE(doc, nullptr);
  CDailyActivityList* days = doc->Core().GetDailyActivityList();
  ASSERT_NE(days, nullptr);
  for (uint32_t i = 0; i < days->GetDayCount(); ++i) days->SelectDay(i);
  CTableModel activity, shifts, daysModel, week, timeline;
  CTableModel* lists[] = {&activity, &shifts, &daysModel, &week, &timeline};
  ASSERT_TRUE(doc->Core().FillActivityLists(lists));
  ASSERT_EQ(timeline.GetItemCount(), 3u);

  m_frame = new wxFrame(nullptr, wxID_ANY, "Kestrum - Timeline", wxPoint(10, 10), wxSize(920, 400));
  auto* list = new CMyListCtrl(m_frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list, 1, wxEXPAND);
  m_frame->SetSizer(sizer);
  list->SetFont(g_MainFont);
  list->InsertColumn(0, "", wxALIGN_LEFT, -2);
  CMyHeaderCtrl* header = CMyHeaderCtrl::Attach(*list);
  EXPECT_EQ(list->Header(), header);
  list->SetRowHeight(100);
  list->SetModel(&timeline);
  list->SetRowPainter([doc](COwnerDrawList& l, const ListDrawItem& item) { doc->DrawChartItem(l, item); });
  m_frame->Show();
  Pump(300);
  list->Select(1);
  Pump(100);

  // Each row's chart was made once, as wide as the list's column.
  EXPECT_EQ(doc->GetChartCacheSize(), 3u);
  const ChartCacheEntry* wed = doc->GetChartBitmap(kWed, list->GetColumnWidth(0), 100);
  ASSERT_NE(wed, nullptr);
  EXPECT_EQ(doc->GetChartCacheSize(), 3u);

  // The legend: seven entries side by side inside the band, Break first.
  const std::vector<wxRect> symbols = header->LegendSymbols();
  ASSERT_EQ(symbols.size(), 7u);
  const wxRect band = header->LegendBand();
  const int headerHeight = header->GetClientSize().GetHeight();
  EXPECT_EQ(band.GetTop(), (headerHeight - 16) / 2);  // the middle 16 pixels (17 in an odd header)
  EXPECT_EQ(band.GetHeight(), headerHeight - 2 * band.GetTop());
  for (std::size_t i = 1; i < symbols.size(); ++i) EXPECT_GT(symbols[i].GetLeft(), symbols[i - 1].GetRight());
  EXPECT_LE(symbols.back().GetRight(), band.GetRight());
  EXPECT_TRUE(SaveScreenshot(m_frame, "timeline_with_legend"));
}

}  // namespace

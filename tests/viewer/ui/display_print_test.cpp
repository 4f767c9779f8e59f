// Printing from a display window: the sample files opened in real display
// windows, their days chosen with the select-all bar, Print Preview clicked
// on the window's toolbar: the preview takes the window's place with the
// shown list's report, pages forward and back, zooms, closes and gives the
// window back. Print (toolbar and menu) prints the shown list through the
// printer step, here GTK's printing into a PDF file read back with
// pdftotext; the
// preview's Print prints as previewed, a Timeline turned to portrait
// included; its Print Setup is the application's; a preview that cannot
// start says so; a window closed while it previews takes its preview along.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/gtk/print.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <memory>

#include "core/text_table.h"
#include "resources/resource_ids.h"
#include "tests/viewer/ui/display_fixture.h"
#include "tests/viewer/ui/gtk_dialog_input.h"
#include "viewer/preview_rules.h"
#include "viewer/report_layout.h"
#include "viewer/ui/multi_page_preview.h"
#include "viewer/ui/printer_defaults.h"
#include "viewer/ui/report_pdf.h"
#include "viewer/ui/report_printing.h"
#include "viewer/ui/report_texts.h"
#include "viewer/ui/text_toolbar.h"

namespace {

using namespace displaytest;
using namespace kestrum::testing;

wxPoint Centre(wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// The screen centre of the toolbar's button at position pos (separators
// count), from GTK's own layout of the bar: wx tells no tool's place.
wxPoint ToolPoint(wxToolBar* bar, int pos) {
  GtkToolItem* tool = gtk_toolbar_get_nth_item(bar->GTKGetToolbar(), pos);
  if (tool == nullptr) return {};
  GtkWidget* item = GTK_WIDGET(tool);
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(item, bar->GetHandle(), 0, 0, &x, &y)) return {};
  return bar->GetScreenPosition() +
         wxPoint(x + gtk_widget_get_allocated_width(item) / 2, y + gtk_widget_get_allocated_height(item) / 2);
}

// What one run of the printer step was given, and the pages it printed.
struct PrintRun {
  int calls = 0;
  wxWindow* parent = nullptr;
  wxPrintOrientation orientation = wxPORTRAIT;
  std::unique_ptr<CReportPrintout> printout;
  std::vector<std::string> pages;
};

class DisplayPrintTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    report_test::SetUpReportTexts();
    // The printer dialog and the printer: GTK's printing into a PDF file
    // on A4, read back page by page.
    SetReportPrintRunner([this](wxWindow* parent, const ReportSource& source, wxPrintData& data) {
      ++m_run.calls;
      m_run.parent = parent;
      m_run.orientation = data.GetOrientation();
      m_run.printout = std::make_unique<CReportPrintout>(source);
      wxPrintData a4(data);
      a4.SetPaperId(wxPAPER_A4);
      const std::string pdf = m_tmp / ("print-" + std::to_string(m_run.calls) + ".pdf");
      const bool printed = PrintThroughGtkToPdf(*m_run.printout, a4, pdf);
      m_run.pages = PdfPages(pdf);
      if (!m_printShot.empty()) SavePdfPage(pdf, 1, 70, m_printShot);
      return printed;
    });
  }
  void TearDown() override {
    SetReportPrintRunner({});
    DisplayTest::TearDown();
  }

  CDispFrame* OpenSample(const std::string& sample) {
    const Bytes bytes = Sample(sample);
    if (bytes.empty()) return nullptr;
    const bool vu = sample.rfind("vu-", 0) == 0;
    return Open(vu ? StoreVu(sample + ".ddd", bytes) : StoreCard(sample + ".esm", bytes), vu);
  }
  bool Enabled(CDispFrame* frame, int command) {
    wxUpdateUIEvent e(WxId(command));
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    return e.GetSetEnabled() && e.GetEnabled();
  }
  // Every day of the pane chosen with its select-all bar.
  void ChooseAllDays(CDispFrame* frame, DisplayPane pane) {
    wxCheckBox* box = frame->GetChild()->GetLeftView(pane)->GetSelectAllBar()->GetCheckBox();
    ASSERT_TRUE(box->IsShownOnScreen());
    if (!box->GetValue()) ClickAt(box->ClientToScreen(wxPoint(8, box->GetSize().y / 2)));
    ASSERT_TRUE(box->GetValue());
  }
  void ClickTool(CDispFrame* frame, int command) {
    CTextToolBar* bar = frame->GetTextToolBar();
    for (int pos = 0; pos < static_cast<int>(bar->GetToolsCount()); ++pos) {
      if (bar->GetToolByPos(pos)->GetId() != WxId(command)) continue;
      const wxPoint at = ToolPoint(bar, pos);
      ASSERT_TRUE(bar->GetScreenRect().Contains(at)) << "tool " << pos;
      Pump(200);  // the idle time's update enables the button
      ClickAt(at);
      Pump(200);
      return;
    }
    FAIL() << "no tool " << command;
  }
  void ClickBar(CMultiPagePreviewView* view, int controlId) {
    wxWindow* control = view->GetBar()->FindWindow(controlId < 32767 ? controlId : WxId(controlId));
    ASSERT_NE(control, nullptr) << controlId;
    ClickAt(Centre(control));
    Pump(200);
  }
  // Print Preview on the toolbar; the preview it shows.
  CMultiPagePreviewView* PreviewFromToolbar(CDispFrame* frame) {
    ClickTool(frame, ID_PRINT_PREVIEW);
    PumpUntil([frame] { return frame->IsInPreview(); }, 3000);
    Pump(300);
    return FindPrintPreview(frame);
  }
  // The preview shows the right view's list: its rows and column table.
  void ExpectPreviewOf(CMultiPagePreviewView* view, CDisplayRightView* right) {
    const ReportSource& source = view->GetPrintout()->Source();
    EXPECT_EQ(source.document, right->GetDocument());
    EXPECT_EQ(source.pane, right->GetPane());
    EXPECT_EQ(source.rows.GetItemCount(), right->GetShownRows()->GetItemCount());
    EXPECT_EQ(source.columns.size(), right->GetShownColumns().size());
    EXPECT_EQ(source.columns.data(), right->GetShownColumns().data());
  }
  void ClosePreview(CDispFrame* frame, CMultiPagePreviewView* view) {
    ClickBar(view, IDC_PREVIEW_CLOSE);
    PumpUntil([frame] { return !frame->IsInPreview() && FindPrintPreview(frame) == nullptr; }, 3000);
    Pump(200);
  }
  std::string Counter(CMultiPagePreviewView* view) { return view->GetPageText()->GetLabel().utf8_string(); }

  PrintRun m_run;
  std::string m_printShot;  // a picture of the first printed page when set
};

TEST_F(DisplayPrintTest, CardPreviewFromTheToolbarPagesZoomsAndGivesTheWindowBack) {
  CDispFrame* frame = OpenSample("card-gen1-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayFrame* child = frame->GetChild();
  CDisplayRightView* right = child->GetRightView(DisplayPane::Activities);
  SelectTab(right->GetSubTabs(), 0);
  // Nothing chosen, nothing to print.
  for (const int command : {ID_PRINT_PREVIEW, ID_PRINT_REPORT, ID_FILE_PRINT, ID_FILE_PRINT_SETUP})
    EXPECT_FALSE(Enabled(frame, command)) << command;
  ChooseAllDays(frame, DisplayPane::Activities);
  ASSERT_GT(right->GetShownRows()->GetItemCount(), 0u);
  for (const int command : {ID_PRINT_PREVIEW, ID_PRINT_REPORT, ID_FILE_PRINT, ID_FILE_PRINT_SETUP})
    EXPECT_TRUE(Enabled(frame, command)) << command;

  CMultiPagePreviewView* view = PreviewFromToolbar(frame);
  ASSERT_NE(view, nullptr);
  ExpectPreviewOf(view, right);
  // The preview in the window's place, its menu bar kept; the list
  // commands wait.
  EXPECT_TRUE(view->IsShownOnScreen());
  EXPECT_FALSE(child->IsShown());
  EXPECT_FALSE(frame->GetTextToolBar()->IsShown());
  EXPECT_NE(frame->GetMenuBar(), nullptr);
  EXPECT_EQ(view->GetSize(), frame->GetClientSize());
  for (const int command : {ID_PRINT_PREVIEW, ID_PRINT_REPORT, ID_EXPORT_TO_FILE, ID_FILE_PRINT_SETUP})
    EXPECT_FALSE(Enabled(frame, command)) << command;
  // A list prints portrait.
  EXPECT_TRUE(view->GetPortrait()->GetValue());
  const int pages = view->GetPageCount();
  ASSERT_GE(pages, 3);
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 1, pages));
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_activity"));

  // Forward and back.
  ClickBar(view, IDC_PREVIEW_NEXT);
  ClickBar(view, IDC_PREVIEW_NEXT);
  EXPECT_EQ(view->GetCurrentPage(), 3);
  EXPECT_EQ(Counter(view), g_TextTable.FormatText(1130, 3, pages));
  ClickBar(view, IDC_PREVIEW_PREVIOUS);
  EXPECT_EQ(view->GetCurrentPage(), 2);
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_activity_page2"));

  // Zoom in twice, out once; a click on the page zooms in again.
  ClickBar(view, IDC_PREVIEW_ZOOM_IN);
  ClickBar(view, IDC_PREVIEW_ZOOM_IN);
  EXPECT_EQ(view->GetZoomStep(), 2);
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_activity_zoom2"));
  ClickBar(view, IDC_PREVIEW_ZOOM_OUT);
  EXPECT_EQ(view->GetZoomStep(), 1);
  ClickAt(Centre(view->GetCanvas()));
  Pump(200);
  EXPECT_EQ(view->GetZoomStep(), 2);
  EXPECT_EQ(view->GetCurrentPage(), 2);

  // Up to 400 % from the whole page, each click on the first rows' icons,
  // which stay under the pointer: the icons as sharp as the text.
  while (view->GetZoomStep() > 0) ClickBar(view, IDC_PREVIEW_ZOOM_OUT);
  const CReportPrintout* printout = view->GetPrintout();
  const ReportPageGeometry& g = printout->Geometry();
  ASSERT_GT(g.pageWidth, 0);
  int iconLeft = g.margin;
  for (std::size_t j = 0; j < printout->Source().columns.size() && j < printout->ColumnEdges().size(); ++j)
    if (printout->Source().columns[j].kind == ColumnKind::ActivityIcon) iconLeft = printout->ColumnEdges()[j];
  for (int step = 0; step < kPreviewMaxStep; ++step) {
    const wxRect page = view->GetPageRect();
    const wxPoint at(page.x + page.width * (iconLeft + g.rowHeight) / g.pageWidth,
                     page.y + page.height * (g.bodyTop + 2 * g.rowHeight) / g.pageHeight);
    ClickAt(view->GetCanvas()->ClientToScreen(view->GetCanvas()->CalcScrolledPosition(at)));
    Pump(200);
  }
  EXPECT_EQ(view->GetZoomStep(), kPreviewMaxStep);
  EXPECT_EQ(view->GetPreview()->GetZoom(), 400);
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_activity_zoom400"));

  // Close preview: the window as it was.
  ClosePreview(frame, view);
  EXPECT_FALSE(frame->IsInPreview());
  EXPECT_TRUE(child->IsShownOnScreen());
  EXPECT_TRUE(frame->GetTextToolBar()->IsShown());
  EXPECT_TRUE(right->GetShownList()->IsShownOnScreen());
  EXPECT_TRUE(Enabled(frame, ID_PRINT_PREVIEW));
  EXPECT_TRUE(Enabled(frame, ID_EXPORT_TO_FILE));
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_closed"));
  EXPECT_EQ(m_run.calls, 0);
}

TEST_F(DisplayPrintTest, PrintOnTheToolbarPrintsTheShownList) {
  CDispFrame* frame = OpenSample("card-gen2-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayRightView* right = frame->GetChild()->GetRightView(DisplayPane::Activities);
  ChooseAllDays(frame, DisplayPane::Activities);
  for (const int subTab : {0, 1}) {  // Activity, Shifts
    SCOPED_TRACE(subTab);
    SelectTab(right->GetSubTabs(), subTab);
    const int before = m_run.calls;
    ClickTool(frame, ID_PRINT_REPORT);
    ASSERT_TRUE(PumpUntil([&] { return m_run.calls > before; }, 3000));
    EXPECT_EQ(m_run.parent, frame);
    EXPECT_EQ(m_run.orientation, wxPORTRAIT);
    EXPECT_EQ(m_run.printout->Source().rows.GetItemCount(), right->GetShownRows()->GetItemCount());
    EXPECT_EQ(m_run.printout->Source().subTab, subTab);
    report_test::ExpectReportPages(*m_run.printout, m_run.pages);
  }
  EXPECT_FALSE(frame->IsInPreview());
}

TEST_F(DisplayPrintTest, TimelinePreviewTurnedToPortraitPrintsPortrait) {
  CDispFrame* frame = OpenSample("card-gen1-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayRightView* right = frame->GetChild()->GetRightView(DisplayPane::Activities);
  ChooseAllDays(frame, DisplayPane::Activities);
  SelectTab(right->GetSubTabs(), TimelineSubTab(false));
  CMultiPagePreviewView* view = PreviewFromToolbar(frame);
  ASSERT_NE(view, nullptr);
  ExpectPreviewOf(view, right);
  // The Timeline previews landscape, its legend and charts on the page.
  EXPECT_TRUE(view->GetLandscape()->GetValue());
  EXPECT_EQ(view->GetPrintout()->Shape().form, ReportForm::Timeline);
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_timeline"));
  ClickAt(Centre(view->GetPortrait()));
  Pump(300);
  EXPECT_EQ(view->GetPreviewPrintData().GetOrientation(), wxPORTRAIT);
  EXPECT_TRUE(SaveScreenshot(frame, "display_preview_card_timeline_portrait"));
  // The bar's Print Setup is the application's, on its printer defaults;
  // the pages follow what it chose, and so do the radios.
  CPrinterDefaults& printer = right->GetPrinter();
  int setups = 0;
  printer.m_runSetupDialog = [&](wxWindow* parent, wxPageSetupDialogData& data) {
    ++setups;
    EXPECT_EQ(parent, frame) << "the dialog stands over the display window";
    EXPECT_EQ(data.GetPrintData().GetOrientation(), wxPORTRAIT);
    data.GetPrintData().SetOrientation(wxLANDSCAPE);
    return true;
  };
  ClickBar(view, IDC_PREVIEW_SETUP);
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(view->GetLandscape()->GetValue());
  EXPECT_EQ(view->GetPreviewPrintData().GetOrientation(), wxLANDSCAPE);
  printer.m_runSetupDialog = [](wxWindow*, wxPageSetupDialogData& data) {
    data.GetPrintData().SetOrientation(wxPORTRAIT);
    return true;
  };
  ClickBar(view, IDC_PREVIEW_SETUP);
  EXPECT_TRUE(view->GetPortrait()->GetValue());
  printer.m_runSetupDialog = nullptr;

  // The bar's Print: the preview goes, then the print as previewed; the
  // Timeline's orientation step does not turn it back.
  m_printShot = "display_printed_timeline_portrait";
  ClickBar(view, IDC_PREVIEW_PRINT);
  ASSERT_TRUE(PumpUntil([&] { return m_run.calls == 1; }, 3000));
  EXPECT_FALSE(frame->IsInPreview());
  EXPECT_EQ(m_run.orientation, wxPORTRAIT);
  EXPECT_EQ(m_run.parent, frame);
  EXPECT_EQ(m_run.printout->Shape().form, ReportForm::Timeline);
  report_test::ExpectReportPages(*m_run.printout, m_run.pages);
  EXPECT_EQ(right->GetPrinter().GetPrinterOrientation(), CPrinterDefaults::kPortrait);
}

TEST_F(DisplayPrintTest, VehicleUnitPanesPreviewAndPrintFromTheMenu) {
  CDispFrame* frame = OpenSample("vu-gen1-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayFrame* child = frame->GetChild();
  int printed = 0;
  for (const DisplayPane pane : {DisplayPane::Activities, DisplayPane::EventsFaults, DisplayPane::Overspeed,
                                 DisplayPane::SpeedSessions}) {
    SCOPED_TRACE(static_cast<int>(pane));
    SelectTab(child->GetTabs(), static_cast<int>(pane) - 1);
    ASSERT_EQ(child->GetActivePane(), pane);
    CDisplayRightView* right = child->GetRightView(pane);
    ChooseAllDays(frame, pane);
    if (right->GetShownRows()->GetItemCount() == 0) {
      EXPECT_FALSE(Enabled(frame, ID_PRINT_PREVIEW));
      continue;
    }
    CMultiPagePreviewView* view = PreviewFromToolbar(frame);
    ASSERT_NE(view, nullptr);
    ExpectPreviewOf(view, right);
    EXPECT_TRUE(SaveScreenshot(frame, "display_preview_vu_pane" + std::to_string(static_cast<int>(pane))));
    if (view->GetPageCount() > 1) {
      ClickBar(view, IDC_PREVIEW_NEXT);
      EXPECT_EQ(view->GetCurrentPage(), 2);
    }
    ClosePreview(frame, view);
    EXPECT_TRUE(right->IsShownOnScreen());

    // File > Print.
    const int before = m_run.calls;
    wxCommandEvent print(wxEVT_MENU, WxId(ID_FILE_PRINT));
    print.SetEventObject(frame);
    frame->ProcessWindowEvent(print);
    ASSERT_EQ(m_run.calls, before + 1);
    EXPECT_EQ(m_run.printout->Source().pane, pane);
    report_test::ExpectReportPages(*m_run.printout, m_run.pages);
    ++printed;
  }
  EXPECT_GE(printed, 2);
}

// A preview that cannot start says so and leaves the window as it was
// (here a list without rows, which the disabled commands never offer).
TEST_F(DisplayPrintTest, APreviewThatCannotStartSaysSo) {
  CDispFrame* frame = OpenSample("card-gen1-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayRightView* right = frame->GetChild()->GetRightView(DisplayPane::Activities);
  ASSERT_EQ(right->GetShownRows()->GetItemCount(), 0u);
  m_frame.Clear();
  EXPECT_FALSE(PreviewReport(*right, *frame));
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Command failed."});
  EXPECT_FALSE(frame->IsInPreview());
  EXPECT_EQ(FindPrintPreview(frame), nullptr);
  EXPECT_TRUE(frame->GetChild()->IsShownOnScreen());
  EXPECT_TRUE(frame->GetTextToolBar()->IsShown());
}

TEST_F(DisplayPrintTest, ClosingTheWindowTakesItsPreviewAlong) {
  CDispFrame* frame = OpenSample("card-gen1-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  ChooseAllDays(frame, DisplayPane::Activities);
  CMultiPagePreviewView* view = PreviewFromToolbar(frame);
  ASSERT_NE(view, nullptr);
  wxWeakRef<wxWindow> preview(view);
  frame->Close(true);
  EXPECT_FALSE(preview);  // gone before the document
  Pump(200);
  EXPECT_EQ(m_closed, std::vector<wxFrame*>{frame});
  EXPECT_TRUE(m_windows->Frames().empty());
}

}  // namespace

namespace {

using namespace displaytest;
using namespace kestrum::testing;

// Where the toolkit's printer writes a file: the "Print to File" printer's
// output in the print data's own settings.
void SetOutputFile(wxPrintData& data, const std::string& pdf) {
  data.ConvertToNative();
  auto* native = static_cast<wxGtkPrintNativeData*>(data.GetNativeData());
  auto* settings = static_cast<GtkPrintSettings*>(native->GetPrintConfig());
  gtk_print_settings_set(settings, "output-uri", ("file://" + pdf).c_str());
  gtk_print_settings_set(settings, "output-file-format", "pdf");
}

// A user in GTK's print dialog: picks the "Print to File" printer, raises
// the copies to two with the spin button's plus (unless one copy is asked
// for) and presses Print; or, with choose false, only notes what the dialog
// opened with and presses Print.
class PrintDialogUser {
 public:
  explicit PrintDialogUser(bool choose, bool twoCopies = true)
      : m_step(choose ? 0 : 2), m_choose(choose), m_twoCopies(twoCopies) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    m_timer.Start(250);
  }
  bool Finished() const { return m_step > 3; }
  int CopiesShown() const { return m_copies; }
  bool PrintEnabled() const { return m_printEnabled; }

 private:
  static wxRect PrintButton(void* dialog) {
    const wxRect mnemonic = FindGtkWidget(dialog, "GtkButton", "_Print");
    return mnemonic.IsEmpty() ? FindGtkWidget(dialog, "GtkButton", "Print") : mnemonic;
  }
  void Step() {
    void* dialog = FindGtkTopLevel("GtkPrintUnixDialog");
    if (++m_ticks > 80) {  // 20 s: the dialog goes
      if (dialog != nullptr) Xdotool({"key", "Escape"});
      m_timer.Stop();
      return;
    }
    if (m_step > 2) {
      // Print was pressed: the dialog may be gone already while the pages
      // print.
      m_step = 4;
      m_timer.Stop();
      return;
    }
    if (dialog == nullptr) return;
    auto click = [](const wxPoint& at) {
      return Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    };
    switch (m_step) {
      case 0: {  // the printer list's first row: "Print to File"
        const wxRect printers = FindGtkWidget(dialog, "GtkTreeView");
        if (printers.IsEmpty()) return;
        if (click(wxPoint(printers.x + 60, printers.y + 36))) m_step = m_twoCopies ? 1 : 2;
        return;
      }
      case 1: {  // the plus of the copies
        const wxRect copies = FindGtkWidget(dialog, "GtkSpinButton");
        if (copies.IsEmpty()) return;
        if (click(wxPoint(copies.GetRight() - 14, copies.y + copies.height / 2))) ++m_step;
        return;
      }
      case 2: {
        const wxRect print = PrintButton(dialog);
        if (print.IsEmpty()) return;
        m_copies = SpinValue(dialog);
        m_printEnabled = ButtonSensitive(dialog);
        SaveScreenRect(wxRect(), ScreenshotPath(m_choose ? "print-dialog-chosen" : "print-dialog-reopened"));
        if (click(print.GetPosition() + print.GetSize() / 2)) ++m_step;
        return;
      }
      default:
        return;
    }
  }
  // The copies' spin button and the Print button as GTK has them.
  static int SpinValue(void* dialog) {
    void* spin = FindGtkWidgetHandle(dialog, "GtkSpinButton");
    return spin != nullptr ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) : -1;
  }
  static bool ButtonSensitive(void* dialog) {
    void* button = FindGtkWidgetHandle(dialog, "GtkButton", "_Print");
    if (button == nullptr) button = FindGtkWidgetHandle(dialog, "GtkButton", "Print");
    return button != nullptr && gtk_widget_is_sensitive(GTK_WIDGET(button));
  }
  int m_step;
  bool m_choose;
  bool m_twoCopies;
  int m_ticks = 0;
  int m_copies = -1;
  bool m_printEnabled = false;
  wxTimer m_timer;
};

// The count of each page's "Page p of n" in a printed file.
int PagesNumbered(const std::vector<std::string>& pages, int page, int count) {
  const std::string text = "Page " + std::to_string(page) + " of " + std::to_string(count);
  return static_cast<int>(std::count_if(
      pages.begin(), pages.end(), [&](const std::string& p) { return p.find(text) != std::string::npos; }));
}

TEST_F(DisplayPrintTest, ThePrintDialogsPrinterAndCopiesAreKeptForTheNextPrint) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  SetReportPrintRunner({});  // the toolkit's own printer and dialog
  CDispFrame* frame = OpenSample("card-gen1-a");
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayRightView* right = frame->GetChild()->GetRightView(DisplayPane::Activities);
  // Two days: a report of a few pages.
  CMyListCtrl* days = frame->GetChild()->GetLeftView(DisplayPane::Activities)->GetDayList();
  ClickAt(CellPoint(days, 0));
  ClickAt(CellPoint(days, 1), wxMOD_SHIFT);
  SelectTab(right->GetSubTabs(), 0);
  CPrinterDefaults& printer = m_windows->Printer();
  wxPrintData* defaults = printer.GetPrintData();
  ASSERT_NE(defaults, nullptr);
  EXPECT_NE(defaults->GetPrinterName(), "Print to File");
  const std::string first = m_tmp / "first.pdf";
  SetOutputFile(*defaults, first);

  // Print on the menu, answered in the dialog.
  auto print = [&](PrintDialogUser& user) {
    wxCommandEvent command(wxEVT_MENU, WxId(ID_PRINT_REPORT));
    command.SetEventObject(frame);
    frame->ProcessWindowEvent(command);
    EXPECT_TRUE(PumpUntil([&] { return user.Finished(); }, 25000));
  };
  PrintDialogUser chooser(true);
  print(chooser);
  ASSERT_TRUE(WaitForPdf(first));
  EXPECT_EQ(defaults->GetPrinterName(), "Print to File");
  EXPECT_EQ(defaults->GetNoCopies(), 2);
  const std::vector<std::string> firstPages = PdfPages(first);
  ASSERT_GE(firstPages.size(), 2u);

  // The next print's dialog opens on them: the printer chosen (Print can be
  // pressed at once) and two copies, which it prints.
  const std::string second = m_tmp / "second.pdf";
  SetOutputFile(*defaults, second);
  PrintDialogUser checker(false);
  print(checker);
  EXPECT_EQ(checker.CopiesShown(), 2);
  EXPECT_TRUE(checker.PrintEnabled());
  ASSERT_TRUE(WaitForPdf(second));
  const std::vector<std::string> pages = PdfPages(second);
  ASSERT_EQ(pages.size(), firstPages.size());
  ASSERT_EQ(pages.size() % 2, 0u);
  const int count = static_cast<int>(pages.size() / 2);
  for (int p = 1; p <= count; ++p) EXPECT_EQ(PagesNumbered(pages, p, count), 2) << "page " << p;
}

// The preview and the paper are one layout: for every list of a sample,
// Print Preview on the toolbar counts the pages portrait and landscape, and
// the preview's Print, answered in GTK's own print dialog ("Print to File"),
// prints as many pages into the PDF, the first page ending with the same
// row. One list a test (the n-th list with rows, tab by tab): a sample's
// lists through the dialog take minutes under the sanitizers.
class PreviewAgainstPaperTest : public DisplayPrintTest,
                                public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(PreviewAgainstPaperTest, EveryListPrintsThePagesItPreviews) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  SetReportPrintRunner({});  // the toolkit's own printer and dialog
  const std::string sample = std::get<0>(GetParam());
  const int wanted = std::get<1>(GetParam());
  CDispFrame* frame = OpenSample(sample);
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayFrame* child = frame->GetChild();
  wxPrintData* defaults = m_windows->Printer().GetPrintData();
  ASSERT_NE(defaults, nullptr);
  int listIndex = -1;
  for (int tab = 0; tab < static_cast<int>(child->GetTabs()->GetPageCount()) && listIndex < wanted; ++tab) {
    SelectTab(child->GetTabs(), tab);
    const DisplayPane pane = child->GetActivePane();
    CDisplayRightView* right = child->GetRightView(pane);
    ChooseAllDays(frame, pane);
    const int subTabs =
        pane == DisplayPane::Activities ? static_cast<int>(right->GetSubTabs()->GetPageCount()) : 1;
    for (int subTab = 0; subTab < subTabs && listIndex < wanted; ++subTab) {
      if (pane == DisplayPane::Activities) SelectTab(right->GetSubTabs(), subTab);
      if (right->GetShownRows()->GetItemCount() == 0) continue;
      if (++listIndex < wanted) continue;
      bool chosen = false;
      for (const bool landscape : {false, true}) {
        const std::string name = sample + "-pane" + std::to_string(static_cast<int>(pane)) + "-" +
                                 std::to_string(subTab) + (landscape ? "-landscape" : "-portrait");
        SCOPED_TRACE(name);
        CMultiPagePreviewView* view = PreviewFromToolbar(frame);
        ASSERT_NE(view, nullptr);
        if (view->GetLandscape()->GetValue() != landscape)
          ClickAt(Centre(landscape ? view->GetLandscape() : view->GetPortrait()));
        Pump(300);
        ASSERT_EQ(view->GetPreviewPrintData().GetOrientation(), landscape ? wxLANDSCAPE : wxPORTRAIT);
        const int previewed = view->GetPageCount();
        ASSERT_GT(previewed, 0);
        // The last row of the first page, as the preview shows it.
        const CReportPrintout* shown = view->GetPrintout();
        std::vector<std::string> lastRow;
        if (shown->Shape().form != ReportForm::Timeline)
          for (const ReportItem& item : shown->Plan().pages[0].items)
            if (item.kind == ReportItemKind::Row) lastRow = report_test::RowTokens(*shown, item.row);
        const bool twoLines = shown->Shape().form == ReportForm::TwoLine;
        if (!chosen) {
          EXPECT_TRUE(SaveScreenshot(frame, "preview_against_paper_" + name));
        }

        const std::string pdf = m_tmp / (name + ".pdf");
        SetOutputFile(*defaults, pdf);
        PrintDialogUser user(!chosen, false);
        ClickBar(view, IDC_PREVIEW_PRINT);
        ASSERT_TRUE(PumpUntil([&] { return user.Finished(); }, 25000));
        ASSERT_TRUE(WaitForPdf(pdf));
        const std::vector<std::string> pages = PdfPages(pdf);
        EXPECT_EQ(static_cast<int>(pages.size()), previewed) << "pages printed against pages previewed";
        EXPECT_EQ(PagesNumbered(pages, 1, previewed), 1);
        if (!chosen) SavePdfPage(pdf, 1, 70, "preview_against_paper_" + name + "_pdf");
        chosen = true;
        if (!pages.empty() && !lastRow.empty()) {
          EXPECT_NE(report_test::FindInOrder(report_test::Lines(pages[0]), 0, lastRow, twoLines ? 2 : 1), -1)
              << "the preview's last row of page 1 is not on the printed page 1";
        }
      }
    }
  }
  // Every sample has at least two lists with rows (its activities).
  if (wanted < 2) {
    EXPECT_EQ(listIndex, wanted) << "no list " << wanted << " with rows";
  }
}

// A card shows up to six lists with rows, a unit up to six.
INSTANTIATE_TEST_SUITE_P(Samples, PreviewAgainstPaperTest,
                         ::testing::Combine(::testing::Values("card-gen1-a", "card-gen2-a", "vu-gen1-a",
                                                              "vu-gen2v2-a"),
                                            ::testing::Range(0, 6)),
                         [](const auto& info) {
                           return testsupport::SampleTestName(std::get<0>(info.param)) + "_list" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace

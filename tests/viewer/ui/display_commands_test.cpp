// The display window's commands: Export To File through its save dialog
// (name, folder, filter, format by filter, a write that fails), Print Setup
// with the orientation each kind of tab keeps, the filter bar's switch to a
// related file, the slot panel on the Timeline, the speed graph launcher,
// File Diagnostics, and opening, finding and closing windows (the classic
// layout's one window too).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "core/bytes.h"
#include "core/text_table.h"
#include "core/ui/diagnostic_dlg.h"
#include "core/ui/file_dialog.h"
#include "support/card_days.h"
#include "tests/store/store_fixture.h"
#include "tests/viewer/ui/display_fixture.h"
#include "tests/viewer/ui/gtk_dialog_input.h"
#include "viewer/ui/printer_defaults.h"
#include "viewer/ui/slot_select_dlg.h"
#include "viewer/ui/speed_graph_dialog.h"

namespace {

using namespace displaytest;
using namespace kestrum::testing;
using namespace testsupport;

// One day with a load; the vehicle's registration holds a quote.
CardSpec LoadDay(uint32_t day = kWed) {
  CardSpec spec;
  spec.days.push_back({day, 120, {In(0, 0), In(3, M(6, 0)), In(2, M(10, 0)), In(0, M(11, 0))}});
  spec.vehicles = {VehicleRecord(1000, 1120, day + 5 * kH, day + 12 * kH, "AB\"100")};
  spec.loads = {LoadUnloadRecord(day + 6 * kH + 15 * 60, 1)};
  return spec;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Command(wxWindow* frame, int command) {
  wxCommandEvent e(wxEVT_MENU, WxId(command));
  e.SetEventObject(frame);
  frame->ProcessWindowEvent(e);
  Pump(50);
}

class DisplayCommandTest : public DisplayTest {
 protected:
  CDisplayRightView* OpenLoadDay() {
    m_window = Open(StoreCard("D123.esm", BuildCard(LoadDay())), false);
    if (m_window == nullptr) return nullptr;
    CDisplayLeftView* left = m_window->GetChild()->GetLeftView(DisplayPane::Activities);
    ClickAt(CellPoint(left->GetDayList(), 0));
    return m_window->GetChild()->GetRightView(DisplayPane::Activities);
  }
  CDispFrame* m_window = nullptr;
};

TEST_F(DisplayCommandTest, ExportWritesTheChosenFormatAndRemembersTheFolder) {
  CDisplayRightView* right = OpenLoadDay();
  ASSERT_NE(right, nullptr);
  SelectTab(right->GetSubTabs(), 0);
  const std::string folder = m_tmp.MakeFolder("exports");
  struct Answer {
    std::string name;
    int filter;
  } answer{"activity.xls", 0};
  int shown = 0;
  right->m_runExportDialog = [&](CExtendedFileDialog& dialog, CDisplayRightView::ExportChoice& choice) {
    ++shown;
    EXPECT_EQ(dialog.GetTitle(), "Export to File");
    EXPECT_EQ(dialog.GetFilename(), "D123-Activity");
    EXPECT_EQ(dialog.GetWildcard(), "Excel worksheet (*.xls)|*.xls|Comma separated value file (*.csv)|*.csv");
    EXPECT_EQ(dialog.m_okCaption, "Export");
    EXPECT_EQ(dialog.m_cancelCaption, "Cancel");
    EXPECT_TRUE(dialog.HasFlag(wxFD_OVERWRITE_PROMPT));
    // The remembered folder, or where there is none yet (the default Data
    // folder is not there) the documents or home folder.
    EXPECT_EQ(dialog.GetDirectory().utf8_string(), DialogStartFolder(GetExportDirectory()));
    choice.path = folder + "/" + answer.name;
    choice.filterIndex = answer.filter;
    return true;
  };

  // The worksheet: heading row and tabs.
  Command(m_window, ID_EXPORT_TO_FILE);
  EXPECT_EQ(shown, 1);
  const std::string tab = ReadText(folder + "/activity.xls");
  EXPECT_EQ(tab, right->BuildExportText(ExportFormat::TabSeparated));
  EXPECT_EQ(tab.substr(0, tab.find('\n')),
            "\"Shift Date\"\t\"Start (UTC)\"\t\"End "
            "(UTC)\"\t\"Duration\"\t\"Special\"\t\"Activity\"\t\"Vehicle Reg\"\t");
  EXPECT_NE(tab.find("\"06:15:00\"\t\" -- \"\t\"-\"\t\"\"\t\"Load\"\t\"AB\"\"100\"\t\n"), std::string::npos);
  EXPECT_EQ(ResolveFolder(GetExportDirectory()), folder);

  // The comma filter decides the format of a name whose extension names no
  // format; a name ending in .xls is a worksheet whatever the filter.
  answer = {"commas.txt", 1};
  Command(m_window, ID_EXPORT_TO_FILE);
  const std::string csv = ReadText(folder + "/commas.txt");
  EXPECT_EQ(csv, right->BuildExportText(ExportFormat::CommaSeparated));
  EXPECT_EQ(csv.find("Shift Date"), std::string::npos);
  EXPECT_NE(csv.find("\"06:15:00\",\" -- \",\"-\",\"\",\"Load\",\"AB\"\"100\",\n"), std::string::npos);
  answer = {"sheet.xls", 1};
  Command(m_window, ID_EXPORT_TO_FILE);
  EXPECT_EQ(ReadText(folder + "/sheet.xls"), tab);

  // A file that cannot be written (the name is a folder's) says so.
  std::filesystem::create_directories(folder + "/taken.csv");
  answer = {"taken.csv", 1};
  m_frame.Clear();
  Command(m_window, ID_EXPORT_TO_FILE);
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"Failed to write data to file\n\n" + folder +
                                                         "/taken.csv\nIs a directory"});
  // Over the display window, not the main one.
  EXPECT_EQ(m_frame.CallsOf("ShowMessage").at(0).owner, m_window);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken.csv"));

  // Cancel writes nothing.
  right->m_runExportDialog = [&](CExtendedFileDialog&, CDisplayRightView::ExportChoice&) { return false; };
  std::filesystem::remove(folder + "/activity.xls");
  Command(m_window, ID_EXPORT_TO_FILE);
  EXPECT_FALSE(std::filesystem::exists(folder + "/activity.xls"));

  // The Events pane names its file after "Events & Faults".
  SelectTab(m_window->GetChild()->GetTabs(), 1);
  EXPECT_EQ(m_window->GetChild()->GetActiveRightView()->GetExportDefaultName(), "D123-Events & Faults");
}

// Answers the export's real file chooser while its modal loop runs: clicks
// the filter box open and moves to the wanted filter with the arrow keys,
// types a name over the suggested one where asked, and presses Enter. A
// dialog that does not answer within the limit is closed with Escape.
class ExportDialogUser : public wxModalDialogHook {
 public:
  ExportDialogUser(int filter, std::string typed) : m_filter(filter), m_typed(std::move(typed)) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    m_timer.Start(150);
    Register();
  }
  ~ExportDialogUser() override { Unregister(); }
  bool Finished() const { return m_state >= State::Sent; }
  // The name of the filter shown when Enter was pressed.
  const std::string& FilterSeen() const { return m_filterSeen; }
  // Whether the chooser came back after Enter (it is then closed with
  // Escape), and the name it showed then.
  bool CameBack() const { return m_cameBack; }
  const std::string& NameWhenBack() const { return m_nameWhenBack; }
  const std::string& FolderWhenBack() const { return m_folderWhenBack; }

 private:
  enum class State { Find, ChooseFilter, CheckFilter, Name, Enter, Sent, Done };
  // The chooser runs again (within the same command) after it was answered.
  int Enter(wxDialog* dialog) override {
    if (dynamic_cast<wxFileDialog*>(dialog) != nullptr) ++m_shows;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}
  // The index of the chooser's filter among its filters; -1 when unknown.
  static int FilterIndex(void* chooser) {
    GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    int index = -1, i = 0;
    for (GSList* f = filters; f != nullptr; f = f->next, ++i)
      if (f->data == current) index = i;
    g_slist_free(filters);
    return index;
  }
  static std::string FilterName(void* chooser) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    const char* text = filter != nullptr ? gtk_file_filter_get_name(filter) : nullptr;
    return text != nullptr ? text : "";
  }
  void Step() {
    void* dialog = FindGtkTopLevel("GtkFileChooserDialog");
    if (++m_ticks > 120) {  // 18 s
      if (dialog != nullptr) Xdotool({"key", "Escape"});
      m_timer.Stop();
      return;
    }
    if (m_state == State::Sent && m_shows > m_showsAtEnter && dialog != nullptr) {
      if (gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog))) {
        m_nameWhenBack = name;
        g_free(name);
      }
      if (gchar* name = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) {
        m_folderWhenBack = name;
        g_free(name);
      }
      m_cameBack = true;
      SaveScreenRect(wxRect(), ScreenshotPath("export_dialog_back"));
      Xdotool({"key", "Escape"});
      m_state = State::Done;
      m_timer.Stop();
      return;
    }
    if (dialog == nullptr) return;
    switch (m_state) {
      case State::Find: {
        const wxRect combo = FindGtkWidget(dialog, "GtkComboBox");
        if (combo.IsEmpty()) return;
        if (FilterIndex(dialog) == m_filter) {
          m_state = State::Name;
          return;
        }
        const wxPoint centre = combo.GetPosition() + combo.GetSize() / 2;
        Xdotool({"mousemove", std::to_string(centre.x), std::to_string(centre.y), "click", "1"});
        m_state = State::ChooseFilter;
        return;
      }
      case State::ChooseFilter: {
        const int moves = m_filter - FilterIndex(dialog);
        std::vector<std::string> keys = {"key"};
        for (int i = 0; i < std::abs(moves); ++i) keys.push_back(moves > 0 ? "Down" : "Up");
        keys.push_back("Return");
        Xdotool(keys);
        m_state = State::CheckFilter;
        return;
      }
      case State::CheckFilter:
        if (FilterIndex(dialog) == m_filter) m_state = State::Name;
        return;
      case State::Name:
        if (!m_typed.empty()) Xdotool({"key", "alt+n", "ctrl+a", "type", "--delay", "30", m_typed});
        m_state = State::Enter;
        return;
      case State::Enter:
        m_filterSeen = FilterName(dialog);
        SaveScreenRect(wxRect(), ScreenshotPath("export_dialog_filter_" + std::to_string(m_filter)));
        m_showsAtEnter = m_shows;
        Xdotool({"key", "Return"});
        m_state = State::Sent;
        return;
      case State::Sent:
      case State::Done:
        return;
    }
  }

  int m_filter;
  std::string m_typed;
  State m_state = State::Find;
  int m_ticks = 0;
  std::string m_filterSeen;
  bool m_cameBack = false;
  int m_shows = 0;
  int m_showsAtEnter = 0;
  std::string m_nameWhenBack;
  std::string m_folderWhenBack;
  wxTimer m_timer;
};

TEST_F(DisplayCommandTest, TheRealExportDialogSavesUnderTheChosenFiltersExtension) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  CDisplayRightView* right = OpenLoadDay();
  ASSERT_NE(right, nullptr);
  SelectTab(right->GetSubTabs(), 0);
  const std::string folder = m_tmp.MakeFolder("chosen");
  ASSERT_TRUE(SetExportDirectory(folder));
  constexpr ExportFormat kTab = ExportFormat::TabSeparated;
  constexpr ExportFormat kComma = ExportFormat::CommaSeparated;
  struct Case {
    int filter;         // 0 tab-separated (.xls), 1 comma-separated (.csv)
    const char* typed;  // "": the suggested name as it stands
    const char* saved;
    ExportFormat written;  // a typed extension of a format writes that format
  };
  const Case cases[] = {
      {1, "", "D123-Activity.csv", kComma},
      {1, "week", "week.csv", kComma},
      {0, "", "D123-Activity.xls", kTab},
      {0, "week", "week.xls", kTab},
      {1, "x.txt", "x.txt", kComma},
      {0, "y.txt", "y.txt", kTab},
      {0, "report.csv", "report.csv", kComma},
      {1, "sheet.xls", "sheet.xls", kTab},
      {0, "REPORT2.CSV", "REPORT2.CSV", kComma},
  };
  for (const Case& c : cases) {
    const std::string typed = c.typed;
    SCOPED_TRACE(std::string(c.saved) + " typed '" + typed + "'");
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    ExportDialogUser user(c.filter, typed);
    Command(m_window, ID_EXPORT_TO_FILE);
    ASSERT_TRUE(user.Finished());
    EXPECT_EQ(user.FilterSeen(),
              c.filter == 0 ? "Excel worksheet (*.xls)" : "Comma separated value file (*.csv)");
    const std::string path = folder + "/" + c.saved;
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before + 1);
    EXPECT_EQ(ReadText(path), right->BuildExportText(c.written));
  }
}

TEST_F(DisplayCommandTest, ANameTypedWithoutItsExtensionIsAskedAboutBeforeItsFileIsReplaced) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  CDisplayRightView* right = OpenLoadDay();
  ASSERT_NE(right, nullptr);
  SelectTab(right->GetSubTabs(), 0);
  const std::string folder = m_tmp.MakeFolder("kept");
  ASSERT_TRUE(SetExportDirectory(folder));
  for (const int filter : {0, 1}) {
    const std::string old = folder + (filter == 0 ? "/shifts1.xls" : "/shifts1.csv");
    SCOPED_TRACE(old);
    std::ofstream(old) << "last week's figures";
    const std::string question = g_TextTable.FormatText(184, old);

    // No: the old file stays as it was, and the chooser is back with the
    // name as typed.
    m_frame.Clear();
    m_frame.ScriptAnswers({MessageAnswer::No});
    {
      ExportDialogUser user(filter, "shifts1");
      Command(m_window, ID_EXPORT_TO_FILE);
      ASSERT_TRUE(user.Finished());
      EXPECT_TRUE(user.CameBack());
      EXPECT_EQ(user.NameWhenBack(), "shifts1");
      EXPECT_EQ(user.FolderWhenBack(), folder);
    }
    EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{question});
    EXPECT_EQ(ReadText(old), "last week's figures");
    EXPECT_FALSE(std::filesystem::exists(folder + "/shifts1"));

    // Yes: replaced by the export.
    m_frame.Clear();
    m_frame.ScriptAnswers({MessageAnswer::Yes});
    {
      ExportDialogUser user(filter, "shifts1");
      Command(m_window, ID_EXPORT_TO_FILE);
      ASSERT_TRUE(user.Finished());
      EXPECT_FALSE(user.CameBack());
    }
    EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{question});
    EXPECT_EQ(ReadText(old), right->BuildExportText(filter == 0 ? ExportFormat::TabSeparated
                                                                : ExportFormat::CommaSeparated));
  }
  // A new name is not asked about.
  m_frame.Clear();
  ExportDialogUser user(0, "fresh");
  Command(m_window, ID_EXPORT_TO_FILE);
  EXPECT_TRUE(m_frame.Messages().empty());
  EXPECT_TRUE(std::filesystem::exists(folder + "/fresh.xls"));
}

TEST_F(DisplayCommandTest, PrintSetupKeepsTheOrientationOfEachKindOfTab) {
  CDisplayRightView* right = OpenLoadDay();
  ASSERT_NE(right, nullptr);
  CPrinterDefaults& printer = m_windows->Printer();
  int preselected = 0;
  int choose = CPrinterDefaults::kPortrait;
  printer.m_runSetupDialog = [&](wxWindow*, wxPageSetupDialogData& data) {
    preselected = data.GetPrintData().GetOrientation() == wxLANDSCAPE ? 2 : 1;
    data.GetPrintData().SetOrientation(choose == CPrinterDefaults::kLandscape ? wxLANDSCAPE : wxPORTRAIT);
    return true;
  };
  // Before any setup the Timeline prints landscape and the lists portrait.
  SelectTab(right->GetSubTabs(), 4);
  right->ApplyPrinterOrientation();
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kLandscape);
  SelectTab(right->GetSubTabs(), 0);
  right->ApplyPrinterOrientation();
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kPortrait);

  // Print Setup on the Timeline opens on landscape; portrait is chosen.
  SelectTab(right->GetSubTabs(), 4);
  Command(m_window, ID_FILE_PRINT_SETUP);
  EXPECT_EQ(preselected, CPrinterDefaults::kLandscape);
  EXPECT_TRUE(right->GetPrintSetupMarks().IsMarked(true));
  EXPECT_FALSE(right->GetPrintSetupMarks().IsMarked(false));
  // A list between two Timeline prints goes portrait; the Timeline keeps
  // the choice made for it.
  SelectTab(right->GetSubTabs(), 1);
  right->ApplyPrinterOrientation();
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kPortrait);
  choose = CPrinterDefaults::kLandscape;
  Command(m_window, ID_FILE_PRINT_SETUP);  // the lists now print landscape
  EXPECT_EQ(preselected, CPrinterDefaults::kPortrait);
  SelectTab(right->GetSubTabs(), 4);
  right->ApplyPrinterOrientation();
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kPortrait);
  SelectTab(right->GetSubTabs(), 2);
  right->ApplyPrinterOrientation();
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kLandscape);
}

TEST(PrinterDefaults, OrientationThroughThePrintData) {
  CPrinterDefaults printer;
  ASSERT_NE(printer.GetPrintData(), nullptr);  // GTK always offers printing to a file
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kPortrait);
  printer.SetPrinterOrientation(true);
  EXPECT_EQ(printer.GetPrintData()->GetOrientation(), wxLANDSCAPE);
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kLandscape);
  // Print Setup opens on what the defaults hold and keeps what it chose.
  wxPageSetupDialogData setup = printer.MakeSetupData();
  EXPECT_EQ(setup.GetPrintData().GetOrientation(), wxLANDSCAPE);
  setup.GetPrintData().SetOrientation(wxPORTRAIT);
  printer.AcceptSetupData(setup);
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kPortrait);
  // A cancelled setup changes nothing.
  printer.m_runSetupDialog = [](wxWindow*, wxPageSetupDialogData& data) {
    data.GetPrintData().SetOrientation(wxLANDSCAPE);
    return false;
  };
  EXPECT_FALSE(printer.DoPrintSetup(nullptr));
  EXPECT_EQ(printer.GetPrinterOrientation(), CPrinterDefaults::kPortrait);
}

TEST_F(DisplayCommandTest, TheFilterSwitchesToARelatedFileOfTheSameDriver) {
  const std::string first = StoreCard("SMITH_1.esm", BuildCard(LoadDay(kMon)));
  const std::string second = StoreCard("SMITH_2.esm", BuildCard(LoadDay(kFri)));
  const std::string empty = StoreCard("SMITH_3.esm", BuildCard(CardSpec{}));
  // The same title as the first file's: the switch goes by the path.
  const std::string twin = StoreCard("SMITH_1.ddd", BuildCard(LoadDay(kThu)));
  StoreCard("JONES.esm", storetest::CardFile());
  CDispFrame* window = Open(second, false);
  ASSERT_NE(window, nullptr);
  CDisplayFilter* filter = window->GetChild()->GetFilter();
  wxChoice* combo = filter->GetCombo();
  ASSERT_EQ(combo->GetCount(), 4u);  // the holder's four files, not the other driver's
  ASSERT_EQ(filter->GetEntry(combo->GetSelection())->path, second);
  int toFirst = -1, toEmpty = -1, toTwin = -1;
  for (int i = 0; i < static_cast<int>(combo->GetCount()); ++i) {
    if (filter->GetEntry(i)->path == first) toFirst = i;
    if (filter->GetEntry(i)->path == empty) toEmpty = i;
    if (filter->GetEntry(i)->path == twin) toTwin = i;
  }
  ASSERT_GE(toFirst, 0);
  ASSERT_GE(toEmpty, 0);
  ASSERT_GE(toTwin, 0);
  auto choose = [&](int position) {
    combo->SetSelection(position);
    wxCommandEvent e(wxEVT_CHOICE, combo->GetId());
    e.SetEventObject(combo);
    e.SetInt(position);
    combo->ProcessWindowEvent(e);
    Pump(200);
  };

  // A file without activities says so and keeps the file shown.
  choose(toEmpty);
  EXPECT_EQ(m_frame.Messages(), std::vector<std::string>{"This file contains no activities to report"});
  EXPECT_EQ(m_frame.CallsOf("ShowMessage").at(0).owner, window)
      << "over the display window, not the main one";
  EXPECT_EQ(window->GetPath(), second);
  EXPECT_EQ(filter->GetEntry(combo->GetSelection())->path, second);

  // The related file replaces this window's document; of two files with
  // one title, the one chosen.
  choose(toTwin);
  EXPECT_TRUE(PumpUntil([&] { return window->GetPath() == twin; }, 3000));
  filter = window->GetChild()->GetFilter();
  combo = filter->GetCombo();
  for (int i = 0; i < static_cast<int>(combo->GetCount()); ++i)
    if (filter->GetEntry(i)->path == first) toFirst = i;
  CKestrumhDoc* before = window->GetDocument();
  choose(toFirst);
  EXPECT_TRUE(PumpUntil([&] { return window->GetPath() == first; }, 3000));
  EXPECT_EQ(m_manager->GetDocuments().size(), 1u);
  EXPECT_NE(window->GetDocument(), before);
  EXPECT_EQ(m_windows->Frames().size(), 1u);
  EXPECT_EQ(m_mainWindow, window);
  // The new document's filter bar lists the same files, the new one chosen.
  filter = window->GetChild()->GetFilter();
  EXPECT_EQ(filter->GetCombo()->GetCount(), 4u);
  EXPECT_EQ(filter->GetEntry(filter->GetCombo()->GetSelection())->path, first);
  CDisplayLeftView* left = window->GetChild()->GetLeftView(DisplayPane::Activities);
  ASSERT_EQ(left->GetDayRows().GetItemCount(), 1u);
  EXPECT_EQ(left->GetDayRows().GetItemText(0, 0), FormatDayText(kMon));
  EXPECT_TRUE(SaveScreenshot(window, "display-filter-switched"));
}

TEST_F(DisplayCommandTest, TheSlotPanelFiltersTheVehicleUnitTimeline) {
  CDispFrame* window = Open(StoreVu("AB-123.ddd", storetest::VuFile()), true);
  ASSERT_NE(window, nullptr);
  CDisplayLeftView* left = window->GetChild()->GetLeftView(DisplayPane::Activities);
  CDisplayRightView* right = window->GetChild()->GetRightView(DisplayPane::Activities);
  ClickAt(CellPoint(left->GetDayList(), 0));
  CSlotSelectDlg* slots = right->GetSlotPanel();
  ASSERT_NE(slots, nullptr);
  SelectTab(right->GetSubTabs(), 0);
  EXPECT_FALSE(slots->AreControlsShown());
  SelectTab(right->GetSubTabs(), 1);
  ASSERT_TRUE(slots->AreControlsShown());
  // Both slots in effect and shown so.
  EXPECT_EQ(slots->m_nSlot, kSlotBoth);
  EXPECT_TRUE(slots->GetRadio(kSlotBoth)->GetValue());
  EXPECT_FALSE(slots->GetRadio(kSlotDriver)->GetValue());
  const CTableModel& timeline = *right->GetRows(1);
  ASSERT_EQ(timeline.GetItemCount(), 2u);  // the day's driver and co-driver rows

  auto click = [&](int slot) {
    wxRadioButton* radio = slots->GetRadio(slot);
    ClickAt(radio->ClientToScreen(wxPoint(8, radio->GetSize().y / 2)));
  };
  click(kSlotDriver);
  EXPECT_EQ(slots->m_nSlot, kSlotDriver);
  ASSERT_EQ(timeline.GetItemCount(), 1u);
  EXPECT_EQ(timeline.GetItemData(0) & kDayFlagBit, 0u);
  EXPECT_TRUE(SaveScreenshot(window, "display-vu-timeline-driver-slot"));
  click(kSlotCoDriver);
  ASSERT_EQ(timeline.GetItemCount(), 1u);
  EXPECT_NE(timeline.GetItemData(0) & kDayFlagBit, 0u);
  // The choice stays when other days are chosen.
  ClickAt(CellPoint(left->GetDayList(), 1), wxMOD_SHIFT);
  EXPECT_EQ(timeline.GetItemCount(), 2u);
  click(kSlotBoth);
  EXPECT_EQ(timeline.GetItemCount(), 4u);
}

TEST_F(DisplayCommandTest, TheLauncherGraphsTheChosenSessions) {
  const Bytes bytes = Sample("vu-gen1-a");
  if (bytes.empty()) GTEST_SKIP() << "no sample records";
  CDispFrame* window = Open(StoreVu("vu-gen1-a.ddd", bytes), true);
  ASSERT_NE(window, nullptr);
  SelectTab(window->GetChild()->GetTabs(), 3);
  CDisplayLeftView* left = window->GetChild()->GetLeftView(DisplayPane::SpeedSessions);
  CDisplayRightView* right = window->GetChild()->GetRightView(DisplayPane::SpeedSessions);
  wxButton* button = right->GetLauncher()->GetButton();
  ASSERT_TRUE(button->IsShownOnScreen());
  const wxPoint buttonPoint =
      button->ClientToScreen(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
  // Nothing chosen: the message, over the display window and its own, no
  // graph window.
  ClickAt(buttonPoint);
  ASSERT_TRUE(PumpUntil([&] { return !m_frame.Messages().empty(); }, 10000)) << "no message";
  ASSERT_EQ(m_frame.CallsOf("ShowMessage").size(), 1u);
  EXPECT_EQ(m_frame.Messages()[0],
            "No driving sessions selected. Select one or more driving sessions to generate a speed graph.");
  EXPECT_EQ(m_frame.CallsOf("ShowMessage")[0].owner, window);
  EXPECT_EQ(m_windows->SpeedGraph().GetWindow(), nullptr);
  // A day's sessions, two of them chosen: the graph of those two.
  ClickAt(CellPoint(left->GetDayList(), 0));
  CMyListCtrl* sessions = right->GetShownList();
  ASSERT_GE(sessions->GetItemCount(), 2u);
  ClickAt(CellPoint(sessions, 0));
  ClickAt(CellPoint(sessions, 1), wxMOD_CONTROL);
  ClickAt(buttonPoint);
  ASSERT_NE(m_windows->SpeedGraph().GetWindow(), nullptr);
  const std::string& data = m_windows->SpeedGraph().GetSpeedData();
  EXPECT_EQ(std::count(data.begin(), data.end(), ';'), 2);
  m_windows->SpeedGraph().GetWindow()->Destroy();
  Pump(100);
}

TEST_F(DisplayCommandTest, FileDiagnosticsShowsTheWindowsFile) {
  CDispFrame* window = Open(StoreCard("D123.esm", BuildCard(LoadDay())), false);
  ASSERT_NE(window, nullptr);
  std::size_t items = 0;
  bool seen = false;
  wxTimer closer;
  closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* top : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<CDiagnosticDlg*>(top);
      if (dialog == nullptr || !dialog->IsModal()) continue;
      if (dialog->IsFilling()) return;  // the next turn
      seen = true;
      items = dialog->GetItemCount();
      EXPECT_EQ(dialog->GetParent(), window);
      dialog->EndModal(wxID_OK);
      closer.Stop();
    }
  });
  closer.Start(200);
  Command(window, ID_FILE_DIAGNOSTICS);
  closer.Stop();
  EXPECT_TRUE(seen);
  EXPECT_GT(items, 0u);
}

TEST_F(DisplayCommandTest, WindowsOpenOnceCloseAndReuseOneWindowInTheClassicLayout) {
  const std::string a = StoreCard("A.esm", BuildCard(LoadDay(kMon)));
  const std::string b = StoreCard("B.esm", BuildCard(LoadDay(kWed)));
  const std::string c = StoreCard("C.esm", BuildCard(LoadDay(kFri)));
  CDispFrame* first = Open(a, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m_mainWindow, first);
  // The same file again: the same window, to the front.
  m_mainWindow = nullptr;
  EXPECT_EQ(Open(a, false), first);
  EXPECT_EQ(m_mainWindow, first);
  EXPECT_EQ(m_windows->Frames().size(), 1u);
  CDispFrame* second = Open(b, false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(m_windows->Frames().size(), 2u);
  EXPECT_EQ(m_opened, (std::vector<wxFrame*>{first, second}));
  // Not a tachograph file: no window and no document, and the main frame
  // hears of none.
  const std::string junk = Store(m_card + "/junk.esm", Bytes(2000, 0x41));
  EXPECT_EQ(m_windows->OpenInDisplayFrame(junk, 1), nullptr);
  Pump(100);
  EXPECT_EQ(m_windows->Frames().size(), 2u);
  EXPECT_EQ(m_manager->GetDocuments().size(), 2u);
  EXPECT_EQ(m_opened.size(), 2u);
  EXPECT_TRUE(m_closed.empty());

  // Closing a window closes its document; the main frame is the main window.
  first->Close(true);
  Pump(100);
  EXPECT_EQ(m_closed, std::vector<wxFrame*>{first});
  EXPECT_EQ(m_manager->GetDocuments().size(), 1u);
  EXPECT_EQ(m_mainWindow, nullptr);

  // The classic layout: one window, reused, the others closed.
  SetLayout("CLASSIC", 1);
  CDispFrame* third = Open(a, false);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(m_windows->Frames().size(), 1u);
  CDispFrame* reused = Open(c, false);
  EXPECT_EQ(reused, third);
  EXPECT_EQ(reused->GetPath(), c);
  EXPECT_EQ(m_windows->Frames().size(), 1u);
  EXPECT_EQ(m_manager->GetDocuments().size(), 1u);
  // It hides and comes back with the main window.
  m_windows->ShowDisplayFrames(true);
  EXPECT_FALSE(reused->IsShown());
  m_windows->ShowDisplayFrames(false);
  EXPECT_TRUE(reused->IsShown());
  SetLayout("CLASSIC", 0);
  m_windows->ShowDisplayFrames(true);  // the other layout leaves its windows alone
  EXPECT_TRUE(reused->IsShown());
}

}  // namespace

#pragma once
// The right half of a display pane: the report lists of the days chosen in
// the left view, one per sub-tab (activities pane of a card: Activity,
// Shifts, Days, Working Week, Timeline; of a vehicle unit: All Activities,
// Timeline, Driverless Activities; the other panes one list each), the slot
// panel above them (its choices on the vehicle-unit Timeline) or, on the
// Detailed Speed tab, the speed graph launcher. It refreshes the lists from
// the document, decides what Export and the print commands may do, exports
// the shown list and sets the printer orientation for it.

#include <wx/notebook.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/display_rules.h"
#include "viewer/display_tables.h"
#include "viewer/export_text.h"
#include "viewer/table_model.h"
#include "viewer/ui/speed_graph_launcher.h"

class CDisplayFrame;
class CExtendedFileDialog;
class CKestrumhDoc;
class CMyListCtrl;
class CPrinterDefaults;
class CSlotSelectDlg;

class CDisplayRightView : public wxPanel, public ISpeedGraphSelection {
 public:
  CDisplayRightView(wxWindow* parent, CDisplayFrame& frame, DisplayPane pane);

  // Builds the sub-tabs, lists and panels for the document (once); the
  // lists stay empty until the first Refresh.
  void OnInitialUpdate(CKestrumhDoc& document);
  // Refills the lists of the pane from the document's day selection. It hides
  // wxWindow::Refresh(bool, const wxRect*) on purpose: the views call
  // Refresh() to refill, and a using-declaration would make that call
  // ambiguous; repainting goes through wxWindow::Refresh.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  void Refresh();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  // How much wider the view would have to be for its widest list to show
  // every column at its full width (0 when it is wide enough).
  int GetMissingWidth() const;
  // Shows the panels that belong to the selected sub-tab.
  void UpdatePaneVisibility();

  DisplayPane GetPane() const { return m_pane; }
  bool IsVU() const { return m_bVU; }
  CKestrumhDoc* GetDocument() const { return m_pDocument; }
  CDisplayFrame& GetDisplayFrame() const { return m_frame; }
  wxNotebook* GetSubTabs() const { return m_pTabs; }
  int GetSelectedSubTab() const;
  bool IsTimelineShown() const;

  // ---- the lists ----
  std::size_t GetListCount() const { return m_lists.size(); }
  CMyListCtrl* GetList(std::size_t subTab) const;
  CTableModel* GetRows(std::size_t subTab) const;
  const RightListSpec* GetListSpec(std::size_t subTab) const;
  // The list of the selected sub-tab (the only one outside the activities
  // pane), its rows, column table and title (the export's and printout's).
  CMyListCtrl* GetShownList() const;
  CTableModel* GetShownRows() const;
  ColumnTable GetShownColumns() const;
  std::string GetShownListTitle() const;

  CSlotSelectDlg* GetSlotPanel() const { return m_pSlot; }
  CSpeedGraphLauncher* GetLauncher() const { return m_pLauncher; }

  // ---- commands ----
  bool CanExport() const;  // OnUpdateExportCommand
  bool CanPrint() const;   // OnUpdatePrintCommand
  void OnExportToFile();
  void OnPrintCommand();
  void OnPrintPreviewCommand();
  void OnPrintSetupCommand();

  // The export of the shown list and its default file name.
  std::string BuildExportText(ExportFormat format) const;
  std::string GetExportDefaultName() const;
  // Writes the shown list's export to path; false (and text 193 shown)
  // when the file cannot be written.
  bool ExportToFile(const std::string& path, ExportFormat format);

  // The orientation step of Print, Print Preview and Print Setup.
  void ApplyPrinterOrientation();
  const PrintSetupMarks& GetPrintSetupMarks() const { return m_marks; }
  CPrinterDefaults& GetPrinter() const;
  // Lines per printed page (58 until the printing measures a page).
  int m_nLinesPerPage = 58;

  // What the export's save dialog answered.
  struct ExportChoice {
    std::string path;
    int filterIndex = 0;
  };
  // Runs the export's save dialog and says whether a file was chosen (tests
  // answer it themselves); by default its ShowModal.
  std::function<bool(CExtendedFileDialog& dialog, ExportChoice& choice)> m_runExportDialog;

  // ISpeedGraphSelection
  CKestrumhDocCore* GetSpeedGraphDocument() override;
  const CTableModel& GetSpeedSessionRows() override;

 private:
  struct ListSlot {
    const RightListSpec* spec = nullptr;
    CMyListCtrl* list = nullptr;
    CTableModel rows;
    // The widths the columns were given (characters of the desktop font):
    // the most each takes; empty for lists that size themselves.
    std::vector<int> fullWidths;
  };
  // Each column as wide as its widest cell and heading need, at most its
  // full width.
  void FitColumnsToCells(ListSlot& slot);
  wxWindow* TopPanel() const;
  void OnSubTabChanged();
  void OnSlotChanged();

  CDisplayFrame& m_frame;
  DisplayPane m_pane;
  bool m_bVU = false;
  CKestrumhDoc* m_pDocument = nullptr;
  RightPaneSpec m_spec;
  wxNotebook* m_pTabs = nullptr;
  std::vector<std::unique_ptr<ListSlot>> m_lists;
  CSlotSelectDlg* m_pSlot = nullptr;
  CSpeedGraphLauncher* m_pLauncher = nullptr;
  PrintSetupMarks m_marks;
  CTableModel m_noSessions;
};

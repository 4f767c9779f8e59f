#include "viewer/ui/report_printing.h"

#include <wx/weakref.h>

#include "core/main_frame_services.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_right_view.h"
#include "viewer/ui/multi_page_preview.h"
#include "viewer/ui/printer_defaults.h"

namespace {

// The framework's own message for a command that could not run; it is not
// one of the program's numbered texts.
constexpr const char* kCommandFailed = "Command failed.";

ReportPrintRunner& Runner() {
  static ReportPrintRunner runner;
  return runner;
}

bool RunPrint(wxWindow* parent, const ReportSource& source, wxPrintData& data) {
  if (const ReportPrintRunner& runner = Runner()) return runner(parent, source, data);
  return PrintReport(parent, source, data);
}

// Prints with data and keeps what the printer dialog chose in the
// application's defaults.
void PrintWith(wxWindow* parent, const ReportSource& source, wxPrintData data, CPrinterDefaults& printer) {
  RunPrint(parent, source, data);
  if (wxPrintData* defaults = printer.GetPrintData(); defaults != nullptr && data.IsOk()) *defaults = data;
}

}  // namespace

bool IsReportPrintingAvailable() { return true; }

void SetReportPrintRunner(ReportPrintRunner runner) { Runner() = std::move(runner); }

std::optional<ReportSource> ShownReport(const CDisplayRightView& view) {
  const CTableModel* rows = view.GetShownRows();
  if (view.GetDocument() == nullptr || rows == nullptr) return std::nullopt;
  const DisplayPane pane = view.GetPane();
  return ReportSource{view.GetDocument(), pane,
                      pane == DisplayPane::Activities ? view.GetSelectedSubTab() : 0, view.GetShownColumns(),
                      *rows};
}

void PrintReport(CDisplayRightView& view) {
  std::optional<ReportSource> source = ShownReport(view);
  if (!source) return;
  CPrinterDefaults& printer = view.GetPrinter();
  const wxPrintData* defaults = printer.GetPrintData();
  PrintWith(wxGetTopLevelParent(&view), *source, defaults != nullptr ? *defaults : wxPrintData(), printer);
}

bool PreviewReport(CDisplayRightView& view, CDispFrame& frame) {
  if (frame.IsInPreview()) return true;
  std::optional<ReportSource> source = ShownReport(view);
  CPrinterDefaults& printer = view.GetPrinter();
  wxPrintData* defaults = printer.GetPrintData();
  CMultiPagePreviewView* preview = nullptr;
  if (source && defaults != nullptr) {
    wxWeakRef<CDispFrame> owner(&frame);
    PreviewHooks hooks;
    hooks.place = [owner](wxWindow* window) {
      if (owner) owner->BeginPreview(window);
    };
    hooks.closed = [owner]() {
      if (owner) owner->EndPreview();
    };
    hooks.printSetup = [&printer](wxWindow* parent, wxPrintData&) { return printer.DoPrintSetup(parent); };
    // The pages as previewed, orientation included: no orientation step
    // of the tab in between. It runs once the preview has gone, while the
    // window still shows the document the report was made of.
    hooks.print = [owner, report = *source, &printer](const wxPrintData& asPreviewed) {
      if (!owner || owner->GetDocument() != report.document) return;
      PrintWith(owner.get(), report, asPreviewed, printer);
    };
    preview = DoPrintPreviewInFrame(&frame, std::move(*source), *defaults, std::move(hooks));
  }
  if (preview == nullptr) {
    mainframe::ShowError(kCommandFailed);
    return false;
  }
  return true;
}

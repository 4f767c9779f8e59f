#pragma once
// Where the display window's Print and Print Preview commands go: the
// report of the list the right view shows, printed after the printer dialog
// or previewed inside the display window, from the application's printer
// defaults. The right view has set the orientation of the shown tab on
// those defaults before it calls them (view.GetPrinter()).
//
//   PrintReport(view);                  // the printer dialog, then the print
//   PreviewReport(view, view.GetDisplayFrame().Owner());

#include <wx/cmndata.h>
#include <wx/window.h>

#include <functional>
#include <optional>

#include "viewer/ui/report_printout.h"

class CDispFrame;
class CDisplayRightView;

bool IsReportPrintingAvailable();

// The report of the list the view shows now (its document, pane, sub-tab,
// column table and a copy of its rows); none before the view has a
// document or a list.
std::optional<ReportSource> ShownReport(const CDisplayRightView& view);

// Print: the printer dialog, then the report of the view's shown list; the
// dialog's choices become the printer defaults.
void PrintReport(CDisplayRightView& view);
// Print Preview inside the display window frame (the frame is the one that
// holds view). False when the preview could not start; the user has then
// been told and the window is as it was.
bool PreviewReport(CDisplayRightView& view, CDispFrame& frame);

// How Print and the preview's Print print a report: the printer dialog on
// the print data, then the print; the print data keeps the dialog's
// choices. True when printed. By default PrintReport(parent, source, data);
// tests print into a file instead. An empty runner restores the default.
using ReportPrintRunner =
    std::function<bool(wxWindow* parent, const ReportSource& source, wxPrintData& printData)>;
void SetReportPrintRunner(ReportPrintRunner runner);

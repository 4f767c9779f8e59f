#pragma once
// Where the display window's Print and Print Preview commands go: the report
// printing fills these in with its printout and its multi-page preview. The
// right view has set the printer orientation of the shown tab on the
// application's printer defaults before it calls them (view.GetPrinter()).
//
// Until printing is there, IsReportPrintingAvailable says no and the two
// commands stay disabled; Print Setup works on its own.

class CDispFrame;
class CDisplayRightView;

bool IsReportPrintingAvailable();
// Print: the printer dialog, then the report of the view's shown list.
void PrintReport(CDisplayRightView& view);
// Print Preview inside the display window frame (the frame is the one that
// holds view). False when the preview could not start; the preview has
// then told the user and left the window as it was.
bool PreviewReport(CDisplayRightView& view, CDispFrame& frame);

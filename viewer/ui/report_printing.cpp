#include "viewer/ui/report_printing.h"

// No printout yet: the commands stay disabled.
bool IsReportPrintingAvailable() { return false; }

void PrintReport(CDisplayRightView&) {}

bool PreviewReport(CDisplayRightView&, CDispFrame&) { return false; }

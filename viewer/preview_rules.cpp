/*
 * Turns page and cell sizes into scale ratios and keeps zoom steps and page numbers in range, by
 * plain arithmetic with no state between calls. Wheel and scroll bar both take their upper limit
 * from PreviewLastStartPage, so they stop at the same page.
 */
#include "viewer/preview_rules.h"

#include <algorithm>

double PreviewFitRatio(int cellWidth, int cellHeight, int pageWidth, int pageHeight) {
  if (cellWidth <= 0 || cellHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return 1.0;
  return std::min(static_cast<double>(cellWidth) / pageWidth, static_cast<double>(cellHeight) / pageHeight);
}

double PreviewZoomRatio(int step, double fit) {
  switch (std::clamp(step, 0, kPreviewMaxStep)) {
    case 0:
      return fit;
    case 1:
      // A fit of 0.5 gives 0.75, half way to 1; a fit of 2 gives 2.5, half way to the 3 of step 2.
      return fit < 1.0 ? (1.0 + fit) / 2 : (3 * fit - 1.0) / 2;
    case 2:
      return fit < 1.0 ? 1.0 : 2 * fit - 1.0;
    case 3:
      return 1.5;
    case 4:
      return 2.5;
    default:
      return 4.0;
  }
}

int PreviewStepAfterClick(int step) { return step >= kPreviewMaxStep ? 0 : std::max(step, 0) + 1; }

int PreviewLastStartPage(int firstPage, int lastPage) { return std::max(firstPage, lastPage); }

int PreviewPageAfterWheel(int page, int firstPage, int lastPage, bool up) {
  if (up) return page > firstPage ? page - 1 : page;
  return page < PreviewLastStartPage(firstPage, lastPage) ? page + 1 : page;
}

int PreviewPageAfterScroll(int page, int firstPage, int lastPage, PreviewScroll action) {
  const int last = PreviewLastStartPage(firstPage, lastPage);
  // Pages 1 to 25 lie 24 apart, so a page action moves (24 + 9) / 10 = 3 pages.
  const int tenth = std::max((lastPage - firstPage + 9) / 10, 1);
  int next = page;
  switch (action) {
    case PreviewScroll::LineUp:
      next = page - 1;
      break;
    case PreviewScroll::LineDown:
      next = page + 1;
      break;
    case PreviewScroll::PageUp:
      next = page - tenth;
      break;
    case PreviewScroll::PageDown:
      next = page + tenth;
      break;
    case PreviewScroll::Top:
      next = firstPage;
      break;
    case PreviewScroll::Bottom:
      next = last;
      break;
  }
  // The upper limit is at least firstPage, as std::clamp requires.
  return std::clamp(next, firstPage, last);
}

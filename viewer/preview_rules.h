#pragma once
// The print preview's rules without a window: the six zoom steps and their
// scale ratios, what a click, the wheel and the page scroll bar do to the
// step and the page. The preview window (viewer/ui/multi_page_preview.h)
// measures its cell and the page and follows these.
//
// A ratio scales the page's physical size as the screen shows it (the page's
// inches times the screen's pixels per inch): 1 is the page at its real
// size, the fit ratio the largest that shows the whole page in the cell.

inline constexpr int kPreviewSteps = 6;  // zoom steps 0 (whole page) to 5
inline constexpr int kPreviewMaxStep = kPreviewSteps - 1;

// The ratio that fits a page of pageWidth x pageHeight screen pixels (at its
// real size) into a cell; 1 for an empty page or cell.
double PreviewFitRatio(int cellWidth, int cellHeight, int pageWidth, int pageHeight);

// The ratio of a step: 0 the fit ratio f; 1 half way from f to the real size
// (below it) or (3f - 1) / 2 (above it); 2 the real size or 2f - 1; then
// 1.5, 2.5 and 4. Steps outside 0-5 are taken as the nearest.
double PreviewZoomRatio(int step, double fit);

// The step after a click on the page: one more, and the last wraps to 0.
int PreviewStepAfterClick(int step);

// The last page the whole-page view may start at: one page is shown, so the
// last page itself (at least the first).
int PreviewLastStartPage(int firstPage, int lastPage);

// The page the wheel turns to at step 0: up to the previous page while above
// the first, down to the next while below the last.
int PreviewPageAfterWheel(int page, int firstPage, int lastPage, bool up);

// What the page scroll bar does at step 0.
enum class PreviewScroll { LineUp, LineDown, PageUp, PageDown, Top, Bottom };
// The page a scroll bar action leads to: a line is one page, a page a tenth
// of the document (rounded up), top and bottom the first and last page.
int PreviewPageAfterScroll(int page, int firstPage, int lastPage, PreviewScroll action);

#include "core/ui/sheet_origin.h"

#include <wx/dcprint.h>
#include <wx/gtk/print.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/ui/toolkit.h"

namespace {

// The printer device's cairo matrix.
std::optional<SheetMatrix> DeviceMatrix(wxDC& dc) {
  wxDCImpl* impl = dc.GetImpl();
  if (impl == nullptr || !impl->IsKindOf(wxCLASSINFO(wxGtkPrinterDCImpl))) return std::nullopt;
  const auto m = platform::toolkit::CairoMatrix(impl->GetCairoContext());
  if (!m) return std::nullopt;
  return SheetMatrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
}

bool Near(double value, double expected) { return std::abs(value - expected) <= expected * 0.01; }

}  // namespace

std::optional<wxPoint> SheetOriginFor(const SheetMatrix& m, int width, int height, int dpi) {
  if (width <= 0 || height <= 0 || dpi <= 0) return std::nullopt;
  // A pixel is 72 / dpi points on the sheet, turned by a multiple of a
  // right angle or not at all.
  const double s = 72.0 / dpi;
  const double tiny = s * 0.01;
  const bool straight =
      std::abs(m.xy) <= tiny && std::abs(m.yx) <= tiny && Near(std::abs(m.xx), s) && Near(std::abs(m.yy), s);
  const bool turned =
      std::abs(m.xx) <= tiny && std::abs(m.yy) <= tiny && Near(std::abs(m.xy), s) && Near(std::abs(m.yx), s);
  if (!straight && !turned) return std::nullopt;
  // The page (0, 0) - (width, height) covers the sheet (0, 0) - (W, H) when
  // its nearest corner on the sheet is the sheet's corner: the page is
  // moved by what the matrix leaves between them.
  const double w = width, h = height;
  const double cornerX = std::min({0.0, m.xx * w, m.xy * h, m.xx * w + m.xy * h}) + m.x0;
  const double cornerY = std::min({0.0, m.yx * w, m.yy * h, m.yx * w + m.yy * h}) + m.y0;
  const double det = m.xx * m.yy - m.xy * m.yx;
  // The page point that lands on the sheet's corner.
  const double u = (m.yy * -cornerX - m.xy * -cornerY) / det;
  const double v = (-m.yx * -cornerX + m.xx * -cornerY) / det;
  // A page moved by an inch or more was not moved by margins.
  if (std::abs(u) >= dpi || std::abs(v) >= dpi) return std::nullopt;
  return wxPoint(static_cast<int>(std::lround(u)), static_cast<int>(std::lround(v)));
}

void SetSheetOrigin(wxDC& dc) {
  dc.SetDeviceOrigin(0, 0);
  const std::optional<SheetMatrix> matrix = DeviceMatrix(dc);
  if (!matrix) return;
  int width = 0, height = 0;
  dc.GetSize(&width, &height);
  if (const std::optional<wxPoint> origin = SheetOriginFor(*matrix, width, height, dc.GetPPI().x))
    dc.SetDeviceOrigin(origin->x, origin->y);
}

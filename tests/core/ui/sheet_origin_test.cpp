// The origin that puts a printed page on the sheet's corner, from the
// matrix GTK and wx's printer device leave on the page: a sheet as it is
// exported to PDF (straight) and as a print server gets it (a landscape
// page turned onto a portrait sheet), in place and moved by margins; and
// the matrices of prints GTK lays out itself, which are left alone.

#include "core/ui/sheet_origin.h"

#include <gtest/gtest.h>

namespace {

constexpr int kDpi = 600;
constexpr double kS = 72.0 / kDpi;          // points per pixel
constexpr int kLong = 7016, kShort = 4961;  // A4 at 600 dpi, in pixels
constexpr double kShift = 22.3;             // points

struct Case {
  const char* name;
  SheetMatrix matrix;
  int width, height;
  bool placed;  // an origin is given
  int x, y;     // and it is this one
};

TEST(SheetOrigin, PutsThePageOnTheSheetsCorner) {
  const int shift = static_cast<int>(kShift / kS + 0.5);
  const Case cases[] = {
      {"portrait in place", {kS, 0, 0, kS, 0, 0}, kShort, kLong, true, 0, 0},
      {"landscape in place", {kS, 0, 0, kS, 0, 0}, kLong, kShort, true, 0, 0},
      {"landscape moved right", {kS, 0, 0, kS, kShift, 0}, kLong, kShort, true, -shift, 0},
      {"landscape moved up", {kS, 0, 0, kS, 0, -kShift}, kLong, kShort, true, 0, shift},
      // A turned page: device = (s y, W s - s x) on the portrait sheet.
      {"turned in place", {0, -kS, kS, 0, 0, kLong * kS}, kLong, kShort, true, 0, 0},
      {"turned, moved right", {0, -kS, kS, 0, 0, kLong * kS - kShift}, kLong, kShort, true, -shift, 0},
      {"turned, moved down", {0, -kS, kS, 0, kShift, kLong * kS}, kLong, kShort, true, 0, -shift},
      {"turned the other way", {0, kS, -kS, 0, kShort * kS, 0}, kLong, kShort, true, 0, 0},
      // Two pages on a sheet, a print scaled to fit, a page far from any margin.
      {"two on a sheet", {0, -kS * 0.7, kS * 0.7, 0, 20, 500}, kLong, kShort, false, 0, 0},
      {"scaled", {kS * 0.5, 0, 0, kS * 0.5, 0, 0}, kShort, kLong, false, 0, 0},
      {"an inch away", {kS, 0, 0, kS, 72, 0}, kShort, kLong, false, 0, 0},
      {"no page", {kS, 0, 0, kS, 0, 0}, 0, kLong, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<wxPoint> origin = SheetOriginFor(c.matrix, c.width, c.height, kDpi);
    ASSERT_EQ(origin.has_value(), c.placed);
    if (!origin) continue;
    EXPECT_NEAR(origin->x, c.x, 1);
    EXPECT_NEAR(origin->y, c.y, 1);
  }
}

}  // namespace

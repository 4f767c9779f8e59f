/*
 * Supplies the activity icons in the sizes and colours asked for, and carries out the chart's
 * drawing calls on a wxDC. All pictures live in one shared set, created on first use: a bitmap
 * strip feeds the image list and the shapes at the icons' own size, and vector art feeds the other
 * sizes. The canvas asks for an icon as a one-colour shape, which is made once and then reused.
 * FreeActivityShapes empties the made-up sizes, while the set itself lasts until wxWidgets shuts
 * down.
 */
#include "viewer/ui/activity_chart.h"

#include <wx/bmpbndl.h>
#include <wx/module.h>
#include <wx/settings.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/ui/bitmaps.h"
#include "platform/ui_theme.h"
#include "resources/embedded.h"

namespace {

// The size of one cell in the strip; icon number code starts at x = code * 20.
constexpr int kIconSize = 20;
constexpr int kIconCount = 9;
// Compared exactly, channel by channel, so a background pixel even slightly off this colour counts
// as part of the icon.
const wxColour kMaskColour(255, 0, 255);

struct ActivityIcons {
  wxImage strip;  // the nine icons side by side, on the mask colour
  std::unique_ptr<wxImageList> list;
  std::map<std::tuple<int, unsigned long, int, int>, wxBitmap> shapes;
  std::map<std::pair<int, int>, wxImage> drawn;  // (side, code): from the vector art
};

// Null until LoadedIcons creates the set. The pointer is returned by reference so that the module
// below can delete the set and reset it.
ActivityIcons*& Icons() {
  static ActivityIcons* icons = nullptr;
  return icons;
}

// The icons go with the toolkit, not with the static objects after it.
class ActivityIconsModule : public wxModule {
 public:
  bool OnInit() override { return true; }
  void OnExit() override {
    delete Icons();
    Icons() = nullptr;
  }

 private:
  wxDECLARE_DYNAMIC_CLASS(ActivityIconsModule);
};
// This is what registers the module: wxWidgets finds classes derived from wxModule through their
// runtime class information and calls OnInit and OnExit itself.
wxIMPLEMENT_DYNAMIC_CLASS(ActivityIconsModule, wxModule);

// A pictogram of the strip as the lists show it: drawn in one dark colour,
// which a dark theme's lists could not show; there it takes the theme's
// text colour (the mask stays).
wxImage InkedIcon(wxImage icon) {
  const auto isMask = [&icon](int x, int y) {
    return icon.GetRed(x, y) == kMaskColour.Red() && icon.GetGreen(x, y) == kMaskColour.Green() &&
           icon.GetBlue(x, y) == kMaskColour.Blue();
  };
  for (int y = 0; y < icon.GetHeight(); ++y) {
    for (int x = 0; x < icon.GetWidth(); ++x) {
      // The mask must stay exactly as it is, because the image list makes only that colour
      // transparent.
      if (isMask(x, y)) continue;
      const wxColour drawn(icon.GetRed(x, y), icon.GetGreen(x, y), icon.GetBlue(x, y));
      const wxColour ink = platform::theme::Ink(drawn);
      icon.SetRGB(x, y, ink.Red(), ink.Green(), ink.Blue());
    }
  }
  return icon;
}

ActivityIcons& LoadedIcons() {
  if (!Icons()) Icons() = new ActivityIcons;
  ActivityIcons& icons = *Icons();
  // Each part is checked separately, so a strip that failed to load is tried again on the next
  // call, and the list, empty until then, is filled once it succeeds.
  if (!icons.strip.IsOk()) icons.strip = LoadResourceImage("bitmaps/activity_icons.png");
  if (!icons.list) icons.list = std::make_unique<wxImageList>(kIconSize, kIconSize, true, kIconCount);
  if (icons.list->GetImageCount() == 0 && icons.strip.IsOk()) {
    // Stops at the last whole icon in the strip: a strip 110 pixels wide gives five icons, and no
    // cell reaches past its edge.
    for (int i = 0; i < kIconCount && (i + 1) * kIconSize <= icons.strip.GetWidth(); ++i) {
      const wxImage icon = InkedIcon(icons.strip.GetSubImage(wxRect(i * kIconSize, 0, kIconSize, kIconSize)));
      icons.list->Add(wxBitmap(icon), kMaskColour);
    }
  }
  return icons;
}

wxColour ToWx(ChartColour c) { return wxColour(c.r, c.g, c.b); }

// The nine icons drawn from their vector art, side pixels high, side by
// side, on a transparent ground; an invalid image when there is no art.
wxImage DrawnStrip(int side) {
  const auto bytes = resources::FindEmbedded("art/activity_icons.svg");
  if (bytes.empty() || side <= 0) return {};
  // A writable, terminated copy, since wxWidgets changes the SVG text while parsing it.
  std::string svg(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const wxBitmapBundle art = wxBitmapBundle::FromSVG(svg.data(), wxSize(kIconSize * kIconCount, kIconSize));
  if (!art.IsOk()) return {};
  // Rendered at the wanted size instead of scaled afterwards: a side of 48 gives a strip of 432 x
  // 48.
  const wxBitmap strip = art.GetBitmap(wxSize(side * kIconCount, side));
  return strip.IsOk() ? strip.ConvertToImage() : wxImage();
}

}  // namespace

void InitActivityPalette() { LoadedIcons(); }

wxImage GetActivityIconImage(int code, int side) {
  if (code < 0 || code >= kIconCount || side <= 0) return {};
  ActivityIcons& icons = LoadedIcons();
  const auto key = std::make_pair(side, code);
  if (auto it = icons.drawn.find(key); it != icons.drawn.end()) return it->second;
  const wxImage strip = DrawnStrip(side);
  if (!strip.IsOk() || strip.GetWidth() < side * kIconCount || strip.GetHeight() < side) return {};
  // One rendering contains all nine icons, so all are stored and the other codes at this size need
  // no further drawing.
  for (int i = 0; i < kIconCount; ++i) {
    wxImage icon = strip.GetSubImage(wxRect(i * side, 0, side, side));
    // Calling InitAlpha on an image that already has alpha is an error in wxWidgets, hence the
    // check.
    if (!icon.HasAlpha()) icon.InitAlpha();
    icons.drawn[std::make_pair(side, i)] = icon;
  }
  return icons.drawn[key];
}

// The set keeps ownership: a list control must borrow this pointer and not delete it.
wxImageList* GetActivityImageList() { return LoadedIcons().list.get(); }

// The mask keeps the index within 0 to 7, so code 8 takes the colour of code 0.
wxColour ActivityColour(int code) { return ToWx(ActivityColours[static_cast<std::size_t>(code & 7)]); }

wxBitmap GetActivityShape(int code, const wxColour& colour, int width, int height) {
  ActivityIcons& icons = LoadedIcons();
  if (code < 0 || code >= kIconCount || width <= 0 || height <= 0 || !icons.strip.IsOk()) return {};
  // Colour and both dimensions are part of the key, so the same icon on screen and on paper has
  // separate entries.
  const auto key = std::make_tuple(code, static_cast<unsigned long>(colour.GetRGB()), width, height);
  if (auto it = icons.shapes.find(key); it != icons.shapes.end()) return it->second;
  wxImage shape;
  if (width == kIconSize && height == kIconSize) {
    // The icon's mask at its own size: every pixel that is not the mask
    // colour takes the colour, the rest is transparent.
    const wxImage icon = icons.strip.GetSubImage(wxRect(code * kIconSize, 0, kIconSize, kIconSize));
    shape = wxImage(kIconSize, kIconSize);
    shape.InitAlpha();
    for (int y = 0; y < kIconSize; ++y) {
      for (int x = 0; x < kIconSize; ++x) {
        const bool mask = icon.GetRed(x, y) == kMaskColour.Red() &&
                          icon.GetGreen(x, y) == kMaskColour.Green() &&
                          icon.GetBlue(x, y) == kMaskColour.Blue();
        shape.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
        shape.SetAlpha(x, y, mask ? 0 : 255);
      }
    }
  } else {
    // At any other size (a chart on paper, a zoomed preview) the shape is
    // drawn from the vector art at that size, so that it stays sharp.
    shape = GetActivityIconImage(code, std::max(width, height)).Copy();
    if (!shape.IsOk()) return {};
    // The art was drawn as a square on the longer side: a 30 x 12 shape starts as 30 x 30 and is
    // squeezed to its height.
    if (shape.GetWidth() != width || shape.GetHeight() != height)
      shape.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    // Only the colour is replaced; the alpha of the drawing remains and gives the shape its
    // outline.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) shape.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
  }
  wxBitmap bitmap(shape);
  // Only finished shapes are stored, so a failed one is tried again at the next request.
  icons.shapes.emplace(key, bitmap);
  return bitmap;
}

void FreeActivityShapes() {
  // Does not create the set just to empty it. The strip and the image list stay, so a pointer from
  // GetActivityImageList remains valid.
  if (Icons()) {
    Icons()->shapes.clear();
    Icons()->drawn.clear();
  }
}

void DrawActivityIcon(int code, wxDC& dc, int left, int top, int right, int bottom, int x, int y) {
  CDcChartCanvas canvas(dc);
  DrawActivityIcon(canvas, code, ChartRect{left, top, right, bottom}, x, y);
}

// ---- the canvas ----

CDcChartCanvas::CDcChartCanvas(wxDC& dc) : m_dc(dc), m_oldFont(dc.GetFont()) {
  m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

CDcChartCanvas::~CDcChartCanvas() {
  // The font returns to the one found at construction, but pen and brush are only released, so a
  // caller must select its own again.
  m_dc.SetFont(m_oldFont.IsOk() ? m_oldFont : wxNullFont);
  m_dc.SetPen(wxNullPen);
  m_dc.SetBrush(wxNullBrush);
}

void CDcChartCanvas::Rectangle(const ChartRect& r, ChartColour fill, ChartColour outline) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  m_dc.SetPen(wxPen(ToWx(outline), 1));
  m_dc.SetBrush(wxBrush(ToWx(fill)));
  m_dc.DrawRectangle(r.left, r.top, r.Width(), r.Height());
}

void CDcChartCanvas::Line(int x0, int y0, int x1, int y1, ChartColour colour, int width) {
  m_dc.SetPen(wxPen(ToWx(colour), width));
  m_dc.DrawLine(x0, y0, x1, y1);
}

void CDcChartCanvas::Ellipse(const ChartRect& r, std::optional<ChartColour> fill, ChartColour ring) {
  m_dc.SetPen(wxPen(ToWx(ring), 1));
  // Without a fill, only the ring is drawn and what lies beneath stays visible.
  m_dc.SetBrush(fill ? wxBrush(ToWx(*fill)) : *wxTRANSPARENT_BRUSH);
  m_dc.DrawEllipse(r.left, r.top, r.Width(), r.Height());
}

wxFont CDcChartCanvas::MakeFont(const ChartFont& font) {
  const wxFont message = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const wxString face = font.face.empty() ? message.GetFaceName() : wxString::FromUTF8(font.face);
  // A size in points takes precedence over a pixel height, and with neither the system font's size
  // is used. The width of 0 leaves the character width to the font.
  wxFontInfo info = font.points > 0        ? wxFontInfo(font.points)
                    : font.pixelHeight > 0 ? wxFontInfo(wxSize(0, font.pixelHeight))
                                           : wxFontInfo(message.GetPointSize());
  return wxFont(info.FaceName(face).Family(wxFONTFAMILY_SWISS));
}

bool CDcChartCanvas::SelectFont(const ChartFont& font) {
  const wxFont made = MakeFont(font);
  // On failure the font selected before stays in use.
  if (!made.IsOk()) return false;
  m_dc.SetFont(made);
  return true;
}

ChartSize CDcChartCanvas::TextExtent(std::string_view text) {
  // The length is passed along because a string_view need not end in a zero.
  const wxSize size = m_dc.GetTextExtent(wxString::FromUTF8(text.data(), text.size()));
  return {size.GetWidth(), size.GetHeight()};
}

int CDcChartCanvas::MaxCharWidth() {
  // The widest of the characters a chart's scale could show, and the widest
  // letters of the font.
  int widest = 0;
  // Measured in the current font, so SelectFont has to come first.
  for (const char* c : {"W", "M", "@", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
    widest = std::max(widest, m_dc.GetTextExtent(c).GetWidth());
  return widest;
}

void CDcChartCanvas::Text(int x, int y, std::string_view text, ChartColour colour) {
  m_dc.SetTextForeground(ToWx(colour));
  m_dc.DrawText(wxString::FromUTF8(text.data(), text.size()), x, y);
}

void CDcChartCanvas::TextInRect(const ChartRect& r, std::string_view text, ChartColour colour) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // Cuts off text that is too long for the rectangle; the clipping ends when the function returns.
  wxDCClipper clip(m_dc, wxRect(r.left, r.top, r.Width(), r.Height()));
  Text(r.left, r.top, text, colour);
}

void CDcChartCanvas::IconShape(int code, const ChartRect& r, ChartColour colour) {
  const wxBitmap shape = GetActivityShape(code, ToWx(colour), r.Width(), r.Height());
  if (shape.IsOk()) m_dc.DrawBitmap(shape, r.left, r.top, true);
}

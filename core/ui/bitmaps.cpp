/*
 * Decodes embedded pictures into wxWidgets images, bitmaps and icons, and copies or draws pictures
 * the caller already holds. The bitmap and icon loaders all go through LoadResourceImage, which
 * registers the PNG handler before decoding. Failure passes along as an invalid object, or false
 * from DrawDib, so callers test the result.
 */
#include "core/ui/bitmaps.h"

#include <wx/dcmemory.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <string>

#include "resources/embedded.h"

namespace {

void EnsurePngHandler() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
}

}  // namespace

wxImage LoadResourceImage(std::string_view name) {
  const auto bytes = resources::FindEmbedded(name);
  if (bytes.empty()) return {};
  EnsurePngHandler();
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxLogNull quiet;  // a damaged picture gives an invalid image, not a message
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY)) return {};
  return image;
}

wxBitmap LoadResourceBitmap(std::string_view name) {
  const wxImage image = LoadResourceImage(name);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon LoadProgramIcon(int size) {
  static constexpr int kSizes[] = {16, 32, 48, 64};
  // Stays 64 when no entry is large enough: size 24 picks 32 and shrinks it, size 100 enlarges the
  // 64 picture.
  int source = 64;
  for (int s : kSizes) {
    if (s >= size) {
      source = s;
      break;
    }
  }
  wxImage image = LoadResourceImage("icons/kestrum_" + std::to_string(source) + ".png");
  if (!image.IsOk()) return {};
  if (image.GetWidth() != size) image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

wxIconBundle LoadProgramIcons() {
  wxIconBundle bundle;
  for (int size : {16, 32, 48, 64}) {
    const wxIcon icon = LoadProgramIcon(size);
    if (icon.IsOk()) bundle.AddIcon(icon);
  }
  return bundle;
}

wxImage BitmapToDib(const wxBitmap& bitmap) {
  if (!bitmap.IsOk()) return {};
  return bitmap.ConvertToImage();
}

bool DrawDib(wxDC& dc, const wxImage& dib, const wxRect& destination, const wxRect* source) {
  if (!dib.IsOk() || destination.IsEmpty()) return false;
  wxImage part = dib;
  if (source != nullptr) {
    // Clipping keeps GetSubImage within the picture; the clipped part still fills the whole
    // destination, so its proportions can change.
    const wxRect inside = source->Intersect(wxRect(0, 0, dib.GetWidth(), dib.GetHeight()));
    if (inside.IsEmpty()) return false;
    part = dib.GetSubImage(inside);
  }
  part.Rescale(destination.GetWidth(), destination.GetHeight(), wxIMAGE_QUALITY_HIGH);
  dc.DrawBitmap(wxBitmap(part), destination.GetPosition(), true);
  return true;
}

wxImage ImageListImageToDib(const wxImageList& list, int index) {
  if (index < 0 || index >= list.GetImageCount()) return {};
  int w = 0;
  int h = 0;
  if (!list.GetSize(index, w, h) || w <= 0 || h <= 0) return {};
  // A new bitmap's pixels are undefined, so it is cleared to white first, which then shows through
  // the icon's transparent parts.
  wxBitmap bitmap(w, h);
  {
    // The inner scope ends the memory DC, releasing the bitmap before it is converted.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const_cast<wxImageList&>(list).Draw(index, dc, 0, 0, wxIMAGELIST_DRAW_TRANSPARENT);
  }
  return BitmapToDib(bitmap);
}

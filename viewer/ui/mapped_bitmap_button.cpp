/*
 * Draws a push button from a strip of four equal faces and sends a button event when it is clicked
 * or triggered by key. LoadBitmaps() recolours the strip for the desktop and cuts it up; OnPaint()
 * then draws the face GetCurrentFace() picks from the pressed, focus and enabled state. Mouse
 * handlers share two flags: m_tracking lasts from press to release, while m_pressed follows
 * whether the pointer is over the button. Mouse and keyboard both end in Click().
 */
#include "viewer/ui/mapped_bitmap_button.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kFaces = 4;

const char* BitmapName(int resourceId) {
  switch (resourceId) {
    case IDB_PREVIEW_ZOOM_IN:
      return "bitmaps/preview_zoom_in.png";
    case IDB_PREVIEW_PREVIOUS:
      return "bitmaps/preview_previous.png";
    case IDB_PREVIEW_NEXT:
      return "bitmaps/preview_next.png";
    case IDB_PREVIEW_PRINT:
      return "bitmaps/preview_print.png";
    case IDB_PREVIEW_ZOOM_OUT:
      return "bitmaps/preview_zoom_out.png";
    case IDB_PREVIEW_SETUP:
      return "bitmaps/preview_setup.png";
    default:
      return nullptr;
  }
}

// The strip with the desktop's colours: the classic light, shadow and dark
// frame colours become the desktop's, the transparent face its button face.
wxImage MapColours(wxImage image) {
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
  const bool alpha = image.HasAlpha();
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
      // An image without an alpha channel counts as opaque throughout.
      const unsigned a = alpha ? image.GetAlpha(x, y) : 255;
      wxColour out(r, g, b);
      // Only fully opaque pixels of exactly these four greys are replaced; other opaque colours
      // pass unchanged.
      if (a == 255 && r == g && g == b && (r == 0xFF || r == 0x80 || r == 0x40 || r == 0xC0)) {
        out = r == 0xFF ? light : r == 0x80 ? shadow : r == 0x40 ? dark : face;
      } else if (a < 255) {
        // Weighted mean of pixel and button face: with alpha 128, a channel of 255 over a face of
        // 200 gives (255 * 128 + 200 * 127) / 255 = 227. Alpha 0 gives the face colour itself.
        auto blend = [a](unsigned c, unsigned f) {
          return static_cast<unsigned char>((c * a + f * (255 - a)) / 255);
        };
        out = wxColour(blend(r, face.Red()), blend(g, face.Green()), blend(b, face.Blue()));
      }
      image.SetRGB(x, y, out.Red(), out.Green(), out.Blue());
      // The face colour is already mixed in, so the pixel becomes opaque and is not blended a
      // second time when drawn.
      if (alpha) image.SetAlpha(x, y, 255);
    }
  }
  return image;
}

}  // namespace

CMappedBitmapButton::CMappedBitmapButton(wxWindow* parent, wxWindowID id)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS) {
  // wxAutoBufferedPaintDC needs this style; the background is then left to OnPaint() to fill.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CMappedBitmapButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CMappedBitmapButton::OnLeftDown, this);
  // The second press of a quick pair arrives as a double click; handled as a press, it gives a
  // second click.
  Bind(wxEVT_LEFT_DCLICK, &CMappedBitmapButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CMappedBitmapButton::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CMappedBitmapButton::OnMotion, this);
  Bind(wxEVT_KEY_DOWN, &CMappedBitmapButton::OnKeyDown, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &CMappedBitmapButton::OnSysColourChanged, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  });
  // The release may never arrive once the capture is lost, so the press is dropped without a
  // click.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    m_tracking = m_pressed = false;
    Refresh();
  });
}

bool CMappedBitmapButton::LoadBitmaps(int resourceId) {
  // The old faces go first: after a failed load the button paints only its background.
  m_faces.reset();
  m_resourceId = resourceId;
  const char* name = BitmapName(resourceId);
  const wxImage strip = name != nullptr ? LoadResourceImage(name) : wxImage();
  if (!strip.IsOk() || strip.GetWidth() < kFaces) return false;
  // Integer division: a strip 92 pixels wide gives faces of 23, and up to three leftover columns
  // at the right are ignored.
  const int width = strip.GetWidth() / kFaces;
  const wxImage mapped = MapColours(strip);
  m_faces = std::make_unique<wxImageList>(width, strip.GetHeight(), false, kFaces);
  for (int i = 0; i < kFaces; ++i)
    m_faces->Add(wxBitmap(mapped.GetSubImage(wxRect(i * width, 0, width, strip.GetHeight()))));
  // The button is as large as a face, where it stands.
  SetInitialSize(wxSize(width, strip.GetHeight()));
  SetMinSize(wxSize(width, strip.GetHeight()));
  Refresh();
  return m_faces->GetImageCount() == kFaces;
}

int CMappedBitmapButton::GetCurrentFace() const {
  // Pressed is tested before focus because OnLeftDown() also sets the focus, which would otherwise
  // hide the pressed face.
  if (m_pressed) return 1;
  if (HasFocus()) return 2;
  if (!IsEnabled()) return 3;
  return 0;
}

wxBitmap CMappedBitmapButton::GetFace(int index) const {
  if (!m_faces || index < 0 || index >= m_faces->GetImageCount()) return wxBitmap();
  return m_faces->GetBitmap(index);
}

bool CMappedBitmapButton::Enable(bool enable) {
  if (!enable) m_pressed = m_tracking = false;
  const bool changed = wxControl::Enable(enable);
  Refresh();
  return changed;
}

wxSize CMappedBitmapButton::DoGetBestClientSize() const {
  // The size used until faces are loaded.
  int w = 23, h = 22;
  if (m_faces && m_faces->GetImageCount() > 0) m_faces->GetSize(0, w, h);
  return wxSize(w, h);
}

void CMappedBitmapButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // Filled with the parent's colour, so the area around or without a face blends into the window
  // behind.
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  if (m_faces && GetCurrentFace() < m_faces->GetImageCount())
    m_faces->Draw(GetCurrentFace(), dc, 0, 0, wxIMAGELIST_DRAW_NORMAL);
}

void CMappedBitmapButton::OnLeftDown(wxMouseEvent&) {
  if (!IsEnabled()) return;
  SetFocus();
  m_tracking = m_pressed = true;
  // With the mouse captured, moves and the release are still delivered here when the pointer has
  // left the button.
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void CMappedBitmapButton::OnMotion(wxMouseEvent& event) {
  if (!m_tracking) return;
  const bool inside = GetClientRect().Contains(event.GetPosition());
  // Repaints only when the pointer crosses the edge: dragging out raises the button, dragging back
  // presses it again.
  if (inside != m_pressed) {
    m_pressed = inside;
    Refresh();
  }
}

void CMappedBitmapButton::OnLeftUp(wxMouseEvent& event) {
  if (!m_tracking) return;
  if (HasCapture()) ReleaseMouse();
  const bool inside = GetClientRect().Contains(event.GetPosition());
  // The flags are cleared before Click(), whose handler runs at once and should find the button at
  // rest.
  m_tracking = m_pressed = false;
  Refresh();
  if (inside) Click();
}

void CMappedBitmapButton::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN ||
      event.GetKeyCode() == WXK_NUMPAD_ENTER) {
    Click();
    return;
  }
  // wxWANTS_CHARS brings Tab to this control instead of moving the focus, so the move is made by
  // hand, backward with Shift.
  if (event.GetKeyCode() == WXK_TAB) {
    Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    return;
  }
  event.Skip();
}

void CMappedBitmapButton::OnSysColourChanged(wxSysColourChangedEvent& event) {
  event.Skip();
  // The desktop colours are baked into the faces, so they are made again from the original strip;
  // mapping the finished faces again would not find the old greys.
  if (GetFaceCount() == kFaces) LoadBitmaps(m_resourceId);
  Refresh();
}

void CMappedBitmapButton::Click() {
  // Checked here for the keyboard path, which does not test the enabled state itself.
  if (!IsEnabled()) return;
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

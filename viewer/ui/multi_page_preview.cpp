/*
 * Shows a report's pages inside a frame, under a bar for printing, paging, zooming and
 * orientation. DoPrintPreviewInFrame creates the view and hides the frame's other windows unless a
 * hook places it; MakePreview joins the report, the print data and the canvas in a wx preview and
 * is run again when the print data changes. Page moves meet in GotoPage and zoom changes in
 * SetZoomStep, and both finish in UpdateBar, which brings the controls in line. Step 0 fits the
 * whole page and uses the page scroll bar, while higher steps scroll within the page. Closing
 * brings the hidden windows back and queues the view's destruction, and printing starts only after
 * that.
 */
#include "viewer/ui/multi_page_preview.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/printdlg.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cmath>

#include "core/text_table.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kTextPageXOfY = 1130;   // "Page %u of %u"
constexpr int kTextClose = 1131;      // "Close preview"
constexpr int kTextPortrait = 1132;   // "Portrait"
constexpr int kTextLandscape = 1133;  // "Landscape"
constexpr int kTextPrint = 1134;      // tool tips: "Print" ... "Zoom Out"
constexpr int kTextSetup = 1135;
constexpr int kTextPrevious = 1136;
constexpr int kTextNext = 1137;
constexpr int kTextZoomIn = 1138;
constexpr int kTextZoomOut = 1139;

// Canvas scroll positions count these units, so pixel distances are divided by it before Scroll.
constexpr int kScrollUnit = 10;  // the framework's preview scrolls in 10-pixel units

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

// The framework keeps this much room round the page.
int PageMargin() { return 2 * wxSizerFlags::GetDefaultBorder(); }

}  // namespace

// Sends the canvas's input to the view that owns it. It starts without a preview, which
// MakePreview attaches later.
class CPreviewCanvas : public wxPreviewCanvas {
 public:
  CPreviewCanvas(CMultiPagePreviewView* owner) : wxPreviewCanvas(nullptr, owner) {
    // Bound handlers run before the framework's own, which would treat the
    // parent as a preview frame of its own; they never pass these on.
    Bind(wxEVT_CHAR, &CMultiPagePreviewView::OnCanvasChar, owner);
    Bind(wxEVT_MOUSEWHEEL, &CMultiPagePreviewView::OnCanvasWheel, owner);
    Bind(wxEVT_LEFT_DOWN, &CMultiPagePreviewView::OnCanvasLeftDown, owner);
    // The second press of a fast double click arrives as this event, so it counts as another click
    // on the page.
    Bind(wxEVT_LEFT_DCLICK, &CMultiPagePreviewView::OnCanvasLeftDown, owner);
    Bind(wxEVT_MOTION, &CMultiPagePreviewView::OnCanvasMotion, owner);
    Bind(wxEVT_SIZE, &CMultiPagePreviewView::OnCanvasSize, owner);
  }
};

// MakePreview comes last because it fits the page to the canvas and updates both the bar and the
// page scroll bar, so all three must exist by then.
CMultiPagePreviewView::CMultiPagePreviewView(wxWindow* parent, ReportSource source,
                                             wxPrintData& printerDefaults, PreviewHooks hooks)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE),
      m_source(std::move(source)),
      m_defaults(printerDefaults),
      m_hooks(std::move(hooks)) {
  BuildBar();
  m_canvas = new CPreviewCanvas(this);
  m_pageBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
  m_pageBar->Bind(wxEVT_SCROLL_LINEUP, [this](wxScrollEvent&) { OnPageScroll(PreviewScroll::LineUp); });
  m_pageBar->Bind(wxEVT_SCROLL_LINEDOWN, [this](wxScrollEvent&) { OnPageScroll(PreviewScroll::LineDown); });
  m_pageBar->Bind(wxEVT_SCROLL_PAGEUP, [this](wxScrollEvent&) { OnPageScroll(PreviewScroll::PageUp); });
  m_pageBar->Bind(wxEVT_SCROLL_PAGEDOWN, [this](wxScrollEvent&) { OnPageScroll(PreviewScroll::PageDown); });
  m_pageBar->Bind(wxEVT_SCROLL_TOP, [this](wxScrollEvent&) { OnPageScroll(PreviewScroll::Top); });
  m_pageBar->Bind(wxEVT_SCROLL_BOTTOM, [this](wxScrollEvent&) { OnPageScroll(PreviewScroll::Bottom); });
  m_pageBar->Bind(wxEVT_SCROLL_THUMBRELEASE, &CMultiPagePreviewView::OnPageThumb, this);
  m_pageBar->Bind(wxEVT_SCROLL_CHANGED, &CMultiPagePreviewView::OnPageThumb, this);
  m_pageBar->Bind(wxEVT_SCROLL_THUMBTRACK, [](wxScrollEvent&) {});  // the page follows on release

  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(m_canvas, 1, wxEXPAND);
  body->Add(m_pageBar, 0, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_bar, 0, wxEXPAND);
  sizer->Add(body, 1, wxEXPAND);
  SetSizer(sizer);
  MakePreview();
}

// The child windows outlive this body, so the canvas is detached before the preview it draws from
// is deleted. The frame's handler is removed only when ClosePreview has not already done so; left
// bound, it would call into a destroyed view.
CMultiPagePreviewView::~CMultiPagePreviewView() {
  if (wxFrame* frame = m_frame.get(); frame != nullptr && !m_closing)
    frame->Unbind(wxEVT_SIZE, &CMultiPagePreviewView::OnFrameSize, this);
  if (m_canvas != nullptr) m_canvas->SetPreview(nullptr);
  delete m_preview;
}

void CMultiPagePreviewView::BuildBar() {
  m_bar = new wxPanel(this, wxID_ANY);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const int gap = FromDIP(6);
  // The handler parameter is generic because each lambda passed in has a type of its own.
  auto button = [&](int id, int bitmap, int tip, auto handler) {
    auto* b = new CMappedBitmapButton(m_bar, WxId(id));
    b->LoadBitmaps(bitmap);
    b->SetToolTip(Text(tip));
    b->Bind(wxEVT_BUTTON, handler);
    row->Add(b, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(2));
    return b;
  };
  row->AddSpacer(gap);
  button(IDC_PREVIEW_PRINT, IDB_PREVIEW_PRINT, kTextPrint, [this](wxCommandEvent&) { PrintAsPreviewed(); });
  button(IDC_PREVIEW_SETUP, IDB_PREVIEW_SETUP, kTextSetup, [this](wxCommandEvent&) { RunPrintSetup(); });
  row->AddSpacer(gap * 2);
  // Going below the first page or past the last is harmless, since GotoPage limits the number; the
  // zoom buttons rely on SetZoomStep in the same way.
  button(IDC_PREVIEW_PREVIOUS, IDB_PREVIEW_PREVIOUS, kTextPrevious,
         [this](wxCommandEvent&) { GotoPage(GetCurrentPage() - 1); });
  button(IDC_PREVIEW_NEXT, IDB_PREVIEW_NEXT, kTextNext,
         [this](wxCommandEvent&) { GotoPage(GetCurrentPage() + 1); });
  // The label is created with five-digit numbers to reserve enough width, and the no-autoresize
  // style keeps that width when UpdateBar puts in the real ones.
  m_pageText =
      new wxStaticText(m_bar, IDC_PREVIEW_PAGE, g_TextTable.FormatText(kTextPageXOfY, 99999, 99999),
                       wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  row->Add(m_pageText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, gap);
  button(IDC_PREVIEW_ZOOM_IN, IDB_PREVIEW_ZOOM_IN, kTextZoomIn,
         [this](wxCommandEvent&) { SetZoomStep(m_step + 1); });
  button(IDC_PREVIEW_ZOOM_OUT, IDB_PREVIEW_ZOOM_OUT, kTextZoomOut,
         [this](wxCommandEvent&) { SetZoomStep(m_step - 1); });
  row->AddSpacer(gap * 2);
  // wxRB_GROUP starts the group that the second radio button joins, so that choosing one clears
  // the other.
  m_portrait = new wxRadioButton(m_bar, IDC_PREVIEW_PORTRAIT, Text(kTextPortrait), wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  m_landscape = new wxRadioButton(m_bar, IDC_PREVIEW_LANDSCAPE, Text(kTextLandscape));
  (m_defaults.GetOrientation() == wxLANDSCAPE ? m_landscape : m_portrait)->SetValue(true);
  m_portrait->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChooseOrientation(false); });
  m_landscape->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChooseOrientation(true); });
  row->Add(m_portrait, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  row->Add(m_landscape, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  row->AddStretchSpacer();
  auto* close = new wxButton(m_bar, WxId(IDC_PREVIEW_CLOSE), Text(kTextClose));
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClosePreview(); });
  row->Add(close, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(3));
  m_bar->SetSizer(row);
}

// Replaces the preview with one laid out from the current defaults and stays on the same page
// where possible. Returns false when wx cannot make a preview or the view is not usable
// afterwards.
bool CMultiPagePreviewView::MakePreview() {
  // The copy records what these pages were laid out with, and PrintAsPreviewed prints from it.
  m_printData = m_defaults;
  // The preview owns and deletes the printout. No second printout is given, because printing goes
  // through PrintAsPreviewed and not through the framework's preview.
  auto* preview = new wxPrintPreview(new CReportPrintout(m_source), nullptr, &m_printData);
  // Read from the old preview before it is replaced. It is limited again below, since another
  // orientation can give fewer pages.
  const int page = m_preview != nullptr ? GetCurrentPage() : 1;
  // The canvas is moved to the new preview before the old one is deleted, so it never points at a
  // deleted object.
  m_canvas->SetPreview(preview);
  preview->SetCanvas(m_canvas);
  delete m_preview;
  m_preview = preview;
  if (!m_preview->IsOk()) return false;
  // The zoom is set first so that the first rendering already has the fitted size.
  ApplyZoom();
  // The first drawing prepares the printing and so tells the page count.
  m_preview->RenderPage(1);
  if (GetPageCount() > 0)
    m_preview->SetCurrentPage(std::clamp(page, 1, PreviewLastStartPage(1, GetPageCount())));
  UpdateBar();
  return IsOk();
}

// The cast holds because MakePreview gives the preview no other kind of printout.
CReportPrintout* CMultiPagePreviewView::GetPrintout() const {
  return m_preview != nullptr ? static_cast<CReportPrintout*>(m_preview->GetPrintout()) : nullptr;
}

wxPreviewCanvas* CMultiPagePreviewView::GetCanvas() const { return m_canvas; }

// Stays at 0 until a rendering has prepared the printout; a negative maximum also counts as 0.
int CMultiPagePreviewView::GetPageCount() const {
  return m_preview != nullptr ? std::max(m_preview->GetMaxPage(), 0) : 0;
}

int CMultiPagePreviewView::GetCurrentPage() const {
  return m_preview != nullptr ? m_preview->GetCurrentPage() : 0;
}

// Accepts any number and limits it to the valid pages. The same page is not set again, which saves
// a redraw when several scroll events report one move.
void CMultiPagePreviewView::GotoPage(int page) {
  if (m_preview == nullptr || GetPageCount() == 0) return;
  page = std::clamp(page, 1, PreviewLastStartPage(1, GetPageCount()));
  if (page != GetCurrentPage()) m_preview->SetCurrentPage(page);
  UpdateBar();
}

// Returns null when the bar has no such control or when it is not a bitmap button.
CMappedBitmapButton* CMultiPagePreviewView::GetButton(int controlId) const {
  return dynamic_cast<CMappedBitmapButton*>(m_bar->FindWindow(WxId(controlId)));
}

// The page's size in printer pixels is turned into screen pixels at 100 percent: 2480 pixels at
// 300 per inch on a 96 per inch screen give 2480 * 96 / 300 = 793. The multiplication comes first
// so that the integer division loses less. A resolution of zero would divide by zero, so it gives
// 1.0.
double CMultiPagePreviewView::FitRatio() const {
  const CReportPrintout* printout = GetPrintout();
  if (printout == nullptr) return 1.0;
  int pw = 0, ph = 0, sx = 0, sy = 0, px = 0, py = 0;
  printout->GetPageSizePixels(&pw, &ph);
  printout->GetPPIScreen(&sx, &sy);
  printout->GetPPIPrinter(&px, &py);
  if (px <= 0 || py <= 0) return 1.0;
  const wxSize client = m_canvas->GetClientSize();
  const int room = 2 * PageMargin() + 6;  // the margins, the page's frame and shadow
  return PreviewFitRatio(client.x - room, client.y - room, pw * sx / px, ph * sy / py);
}

void CMultiPagePreviewView::ApplyZoom() {
  if (m_preview == nullptr) return;
  const double ratio = PreviewZoomRatio(m_step, FitRatio());
  // The whole page must fit: its percentage is rounded down.
  const int percent = std::max(
      m_step == 0 ? static_cast<int>(std::floor(ratio * 100)) : static_cast<int>(std::lround(ratio * 100)),
      1);
  // Kept from the rounded percentage, so that it matches what the preview really shows.
  m_ratio = percent / 100.0;
  m_preview->SetZoom(percent);
}

// Works out where the page lies on the canvas: centred, but never closer to the edge than the
// margin. On a canvas 800 wide a page of 500 starts at 150, and a page of 1000 at the margin. The
// result ignores scrolling, so pointer positions must go through CalcUnscrolledPosition before
// they are compared with it.
wxRect CMultiPagePreviewView::GetPageRect() const {
  const CReportPrintout* printout = GetPrintout();
  if (printout == nullptr) return {};
  int pw = 0, ph = 0, sx = 0, sy = 0, px = 0, py = 0;
  printout->GetPageSizePixels(&pw, &ph);
  printout->GetPPIScreen(&sx, &sy);
  printout->GetPPIPrinter(&px, &py);
  if (px <= 0 || py <= 0) return {};
  const double zoom = m_preview->GetZoom() / 100.0;
  const int w = static_cast<int>(zoom * pw * sx / px);
  const int h = static_cast<int>(zoom * ph * sy / py);
  const wxSize canvas = m_canvas->GetSize();
  return wxRect(std::max((canvas.x - w) / 2, PageMargin()), std::max((canvas.y - h) / 2, PageMargin()), w, h);
}

// Changes the zoom while keeping the clicked point of the page under the pointer. Without a click
// the middle of the page goes to the middle of the canvas. The step is limited to the valid range,
// so callers may pass one below or above it.
void CMultiPagePreviewView::SetZoomStep(int step, const wxPoint* clicked) {
  step = std::clamp(step, 0, kPreviewMaxStep);
  if (m_preview == nullptr) return;
  double fx = 0.5, fy = 0.5;
  wxPoint at = clicked != nullptr ? *clicked
                                  : wxPoint(m_canvas->GetClientSize().x / 2, m_canvas->GetClientSize().y / 2);
  // Must be measured before the zoom changes, because the clicked point is remembered as a
  // fraction of the old page.
  const wxRect before = GetPageRect();
  const wxPoint onCanvas = m_canvas->CalcUnscrolledPosition(at);
  if (clicked != nullptr && before.width > 0 && before.height > 0) {
    fx = static_cast<double>(onCanvas.x - before.x) / before.width;
    fy = static_cast<double>(onCanvas.y - before.y) / before.height;
  }
  // Set before UpdateBar, which shows or hides the page scroll bar by it. That changes the
  // canvas's width, so ApplyZoom has to come after both to fit the page to the final room.
  m_step = step;
  // The page scroll bar belongs to the whole-page view.
  UpdateBar();
  ApplyZoom();
  if (m_step > 0) {
    const wxRect after = GetPageRect();
    // The distance to scroll is the point's new place less its place in the window. A page at 10
    // with a width of 1000, clicked in its middle at window position 300, gives 10 + 500 - 300 =
    // 210, which is 21 scroll units.
    const int x = after.x + static_cast<int>(fx * after.width) - at.x;
    const int y = after.y + static_cast<int>(fy * after.height) - at.y;
    m_canvas->Scroll(std::max(x, 0) / kScrollUnit, std::max(y, 0) / kScrollUnit);
  } else {
    GotoPage(GetCurrentPage());
  }
  m_canvas->Refresh();
  UpdateBar();
}

// Sets the page text, the buttons and the page scroll bar from the current page, page count and
// zoom step. Call it after a change to one of these.
void CMultiPagePreviewView::UpdateBar() {
  const int pages = GetPageCount();
  const int page = GetCurrentPage();
  m_pageText->SetLabel(wxString::FromUTF8(g_TextTable.FormatText(kTextPageXOfY, page, pages)));
  if (auto* b = GetButton(IDC_PREVIEW_PREVIOUS)) b->Enable(page > 1);
  if (auto* b = GetButton(IDC_PREVIEW_NEXT)) b->Enable(page < pages);
  if (auto* b = GetButton(IDC_PREVIEW_ZOOM_IN)) b->Enable(m_step < kPreviewMaxStep);
  if (auto* b = GetButton(IDC_PREVIEW_ZOOM_OUT)) b->Enable(m_step > 0);
  if (auto* b = GetButton(IDC_PREVIEW_PRINT)) b->Enable(pages > 0);
  const bool pageBar = m_step == 0 && pages > 1;
  // The bar counts from 0 and pages from 1, hence page - 1 here and + 1 in OnPageThumb. A click
  // beside the thumb moves a tenth of the pages, rounded up: 25 pages give 3.
  if (pageBar) m_pageBar->SetScrollbar(std::max(page - 1, 0), 1, pages, std::max((pages + 9) / 10, 1));
  // Layout runs only when the bar appears or disappears, since it resizes the canvas and so
  // triggers OnCanvasSize.
  if (pageBar != m_pageBar->IsShown()) {
    m_pageBar->Show(pageBar);
    Layout();
  }
}

// Used after the print data changes. The radio buttons are set again because the setup dialog may
// have changed the orientation; setting them from code sends no event, so this does not loop back
// into ChooseOrientation.
void CMultiPagePreviewView::Rebuild() {
  MakePreview();
  (m_defaults.GetOrientation() == wxLANDSCAPE ? m_landscape : m_portrait)->SetValue(true);
  m_canvas->Refresh();
}

// The choice goes into the defaults first, because Rebuild lays the pages out from them.
void CMultiPagePreviewView::ChooseOrientation(bool landscape) {
  m_defaults.SetOrientation(landscape ? wxLANDSCAPE : wxPORTRAIT);
  if (m_hooks.orientationChosen) m_hooks.orientationChosen(landscape);
  Rebuild();
}

// A hook replaces the toolkit's dialog when there is one, and receives the defaults to change in
// place. The dialog works on a copy, which is taken over only on OK.
void CMultiPagePreviewView::RunPrintSetup() {
  bool confirmed = false;
  // The toolkit's page setup dialog stands over a window, not over a part
  // of one.
  wxWindow* owner = wxGetTopLevelParent(this);
  if (m_hooks.printSetup) {
    confirmed = m_hooks.printSetup(owner, m_defaults);
  } else {
    wxPageSetupDialogData data(m_defaults);
    wxPageSetupDialog dialog(owner, &data);
    if (dialog.ShowModal() == wxID_OK) {
      m_defaults = dialog.GetPageSetupDialogData().GetPrintData();
      confirmed = true;
    }
  }
  (void)confirmed;  // a cancelled setup may still have changed nothing: lay out anew either way
  Rebuild();
}

// Closes the preview first and prints from a queued call on the frame or the parent. Does nothing
// when there are no pages.
void CMultiPagePreviewView::PrintAsPreviewed() {
  if (GetPageCount() == 0) return;
  // Printed with the print data the pages were laid out with; no step in
  // between chooses the orientation again.
  const wxPrintData asPreviewed = m_printData;
  // What the queued call needs is copied to locals, because it runs after the view's own
  // destruction and so must not capture this. ClosePreview queues that destruction on the same
  // window beforehand.
  auto print = m_hooks.print;
  ReportSource source = m_source;
  wxPrintData* defaults = &m_defaults;
  wxWeakRef<wxFrame> frame = m_frame;
  wxWindow* owner = m_frame ? static_cast<wxWindow*>(m_frame.get()) : GetParent();
  ClosePreview();
  // After the preview has gone (the printer dialog is modal).
  owner->CallAfter([print, source, asPreviewed, defaults, frame]() {
    if (print) {
      print(asPreviewed);
      return;
    }
    wxPrintData data = asPreviewed;
    // The settings become the new defaults only after a successful print.
    if (PrintReport(frame.get(), source, data)) *defaults = data;
  });
}

// Runs once, however often it is asked. The windows hidden for the preview are shown again, and
// only those, so that windows hidden earlier stay hidden. The weak references cover windows
// destroyed in the meantime.
void CMultiPagePreviewView::ClosePreview() {
  if (m_closing) return;
  m_closing = true;
  if (wxFrame* frame = m_frame.get()) {
    frame->Unbind(wxEVT_SIZE, &CMultiPagePreviewView::OnFrameSize, this);
    Hide();
    for (const wxWeakRef<wxWindow>& window : m_hidden)
      if (window) window->Show();
    m_hidden.clear();
    frame->Layout();
    // Makes the frame arrange its contents again now that its windows are back.
    frame->SendSizeEvent();
  } else {
    Hide();
  }
  auto closed = m_hooks.closed;
  // Destruction waits for the event loop, since the call may come from a handler of the view's own
  // button or canvas. The weak reference covers a frame that destroys the view first.
  wxWeakRef<wxWindow> self(this);
  (m_frame ? static_cast<wxWindow*>(m_frame.get()) : GetParent())->CallAfter([self]() {
    if (self) self->Destroy();
  });
  // Called last, when the frame is already restored but the view still exists.
  if (closed) closed();
}

// Keeps the view over the frame's whole client area; the frame's own handling still runs because
// the event is skipped.
void CMultiPagePreviewView::OnFrameSize(wxSizeEvent& event) {
  event.Skip();
  if (wxFrame* frame = m_frame.get()) SetSize(frame->GetClientSize());
}

void CMultiPagePreviewView::OnCanvasSize(wxSizeEvent& event) {
  event.Skip();
  // Only the fitted page depends on the window's size; higher steps keep their scale.
  if (m_step == 0) ApplyZoom();
}

// Clicks beside the page only give the canvas the focus, which it needs for the keys in
// OnCanvasChar.
void CMultiPagePreviewView::OnCanvasLeftDown(wxMouseEvent& event) {
  m_canvas->SetFocus();
  const wxPoint at = event.GetPosition();
  if (!GetPageRect().Contains(m_canvas->CalcUnscrolledPosition(at))) return;
  SetZoomStep(PreviewStepAfterClick(m_step), &at);
}

void CMultiPagePreviewView::OnCanvasMotion(wxMouseEvent& event) {
  const bool onPage = GetPageRect().Contains(m_canvas->CalcUnscrolledPosition(event.GetPosition()));
  // The magnifier appears only over the page and only while a larger step is left.
  m_canvas->SetCursor(onPage && m_step < kPreviewMaxStep ? wxCursor(wxCURSOR_MAGNIFIER) : *wxSTANDARD_CURSOR);
}

void CMultiPagePreviewView::OnCanvasWheel(wxMouseEvent& event) {
  const int rotation = event.GetWheelRotation();
  if (rotation == 0) return;
  // With the whole page in view only the direction of the wheel counts, not how far it turned.
  if (m_step == 0) {
    GotoPage(PreviewPageAfterWheel(GetCurrentPage(), 1, GetPageCount(), rotation > 0));
    return;
  }
  // Above the whole page the wheel scrolls it.
  const int delta = std::max(event.GetWheelDelta(), 1);
  // One notch of 120 at 3 lines gives 120 * 3 / 120 = 3 lines, and each line moves 2 scroll units:
  // 6 units, or 60 pixels. Vertical turns are subtracted because a positive rotation means up.
  const int lines = rotation * std::max(event.GetLinesPerAction(), 1) / delta;
  int x = 0, y = 0;
  m_canvas->GetViewStart(&x, &y);
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL)
    m_canvas->Scroll(std::max(x + lines * 2, 0), y);
  else
    m_canvas->Scroll(x, std::max(y - lines * 2, 0));
}

// Paging and zoom keys need no range checks, as GotoPage and SetZoomStep limit their arguments.
// The arrow keys move by 2 scroll units, and keys not listed are dropped.
void CMultiPagePreviewView::OnCanvasChar(wxKeyEvent& event) {
  int x = 0, y = 0;
  m_canvas->GetViewStart(&x, &y);
  switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      GotoPage(GetCurrentPage() - 1);
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      GotoPage(GetCurrentPage() + 1);
      break;
    case WXK_HOME:
      GotoPage(1);
      break;
    case WXK_END:
      GotoPage(GetPageCount());
      break;
    case '+':
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
      SetZoomStep(m_step + 1);
      break;
    case '-':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
      SetZoomStep(m_step - 1);
      break;
    case WXK_ESCAPE:
      ClosePreview();
      break;
    case WXK_UP:
      m_canvas->Scroll(x, std::max(y - 2, 0));
      break;
    case WXK_DOWN:
      m_canvas->Scroll(x, y + 2);
      break;
    case WXK_LEFT:
      m_canvas->Scroll(std::max(x - 2, 0), y);
      break;
    case WXK_RIGHT:
      m_canvas->Scroll(x + 2, y);
      break;
    case WXK_TAB:
      // The canvas receives Tab as an ordinary key, so the move to the next or previous control is
      // made by hand.
      Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
      break;
    default:
      break;
  }
}

void CMultiPagePreviewView::OnPageScroll(PreviewScroll action) {
  GotoPage(PreviewPageAfterScroll(GetCurrentPage(), 1, GetPageCount(), action));
}

void CMultiPagePreviewView::OnPageThumb(wxScrollEvent& event) { GotoPage(event.GetPosition() + 1); }

// A closing view stays a child of the frame until its queued destruction, so it is passed over and
// a new preview can open at once.
CMultiPagePreviewView* FindPrintPreview(wxFrame* frame) {
  if (frame == nullptr) return nullptr;
  for (wxWindow* child : frame->GetChildren())
    if (auto* view = dynamic_cast<CMultiPagePreviewView*>(child); view != nullptr && !view->IsClosing())
      return view;
  return nullptr;
}

// Returns the preview already open in the frame, if there is one, and then ignores the new source
// and hooks. Returns null when there is no frame or nothing to preview.
CMultiPagePreviewView* DoPrintPreviewInFrame(wxFrame* frame, ReportSource source,
                                             wxPrintData& printerDefaults, PreviewHooks hooks) {
  if (frame == nullptr) return nullptr;
  if (CMultiPagePreviewView* shown = FindPrintPreview(frame)) return shown;
  auto* view = new CMultiPagePreviewView(frame, std::move(source), printerDefaults, std::move(hooks));
  if (!view->IsOk()) {
    // Nothing to preview: the frame stays as it was, without a message.
    view->Destroy();
    return nullptr;
  }
  // Set only for a usable view, so the destructor of a rejected one does not try to unbind a
  // handler that was never bound.
  view->m_frame = frame;
  if (view->m_hooks.place) {
    view->m_hooks.place(view);
  } else {
    for (wxWindow* child : frame->GetChildren()) {
      // Dialogs, the status bar and the menu bar stay as they are. Windows already hidden are left
      // out of the list, because ClosePreview would otherwise show them.
      if (child == view || child->IsTopLevel() || !child->IsShown() || child == frame->GetStatusBar() ||
          child == static_cast<wxWindow*>(frame->GetMenuBar()))
        continue;
      view->m_hidden.emplace_back(child);
      child->Hide();
    }
  }
  frame->Bind(wxEVT_SIZE, &CMultiPagePreviewView::OnFrameSize, view);
  frame->Layout();
  frame->SendSizeEvent();
  view->SetSize(frame->GetClientSize());
  view->Show();
  view->Layout();
  // The first fit was made before the view had its final size; setting the same step again fits
  // the page to the real canvas.
  view->SetZoomStep(view->GetZoomStep());
  view->m_canvas->SetFocus();
  return view;
}

#pragma once
// The print preview of a display window's report, shown inside the display
// window itself: a bar of bitmap buttons (print, print setup, previous and
// next page, the page counter, zoom in and out, portrait and landscape,
// close) above the page, on the framework's print preview. Six zoom steps
// from the whole page to four times its size; a click on the page zooms in
// where it was clicked; at the whole page the wheel and a page scroll bar
// turn the pages. Portrait and Landscape set the printer defaults'
// orientation and lay the pages out anew; Print prints the report as
// previewed, orientation included.
//
//   PreviewHooks hooks;
//   hooks.printSetup = [app](wxWindow* parent, wxPrintData& data) {
//     return app->DoPrintSetup(parent, data);
//   };
//   if (!DoPrintPreviewInFrame(dispFrame, source, app->PrinterData(), hooks))
//     wxMessageBox("Command failed.");   // the frame is left as it was
//
// While the preview is shown the frame's other windows (its toolbar too,
// but not its menu and status bars) are hidden, by the frame itself when it
// has a preview mode (hooks.place); closing it brings them back. The frame's own print commands may look for
// the preview with FindPrintPreview.

#include <wx/cmndata.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <functional>

#include "viewer/preview_rules.h"
#include "viewer/ui/mapped_bitmap_button.h"
#include "viewer/ui/report_printout.h"

// What the display window may do for the preview; every hook may stay empty.
struct PreviewHooks {
  // Puts the preview (a child of the frame) in place of the frame's windows,
  // for a frame with a preview mode of its own; closed then takes it out.
  // Empty: the preview hides the frame's other windows itself and shows
  // them again when it closes.
  std::function<void(wxWindow* preview)> place;
  // The application's print setup dialog on its printer defaults; true when
  // the user confirmed it. Empty: the page setup dialog on the defaults.
  std::function<bool(wxWindow* parent, wxPrintData& printerDefaults)> printSetup;
  // Prints the report with the print data the preview showed. Empty: the
  // printer dialog, then the print (PrintReport), with the defaults
  // updated from the dialog.
  std::function<void(const wxPrintData& asPreviewed)> print;
  // The user chose portrait or landscape on the bar (the defaults already
  // hold it).
  std::function<void(bool landscape)> orientationChosen;
  // The preview closed and the frame is as before it.
  std::function<void()> closed;
};

// The framework's preview canvas, kept from its own key and wheel handling
// (which expects a preview frame of its own around it).
class CPreviewCanvas;

class CMultiPagePreviewView : public wxPanel {
 public:
  // printerDefaults must outlive the view (the application's defaults).
  CMultiPagePreviewView(wxWindow* parent, ReportSource source, wxPrintData& printerDefaults,
                        PreviewHooks hooks);
  ~CMultiPagePreviewView() override;

  // False when the report could not be laid out (no pages): the view must
  // not be shown.
  bool IsOk() const { return m_preview != nullptr && m_preview->IsOk() && GetPageCount() > 0; }

  int GetPageCount() const;
  int GetCurrentPage() const;
  void GotoPage(int page);
  int GetZoomStep() const { return m_step; }
  // The zoom step; a click point (canvas client coordinates) on the page
  // keeps that point of the page under it.
  void SetZoomStep(int step, const wxPoint* clicked = nullptr);
  // The scale of the page against its real size on this screen.
  double GetZoomRatio() const { return m_ratio; }
  // The page's rectangle on the canvas (its scrolled area), as drawn.
  wxRect GetPageRect() const;

  // Lays the pages out again from the printer defaults (after a change of
  // orientation or print setup); the zoom step stays.
  void Rebuild();
  // The bar's commands.
  void ChooseOrientation(bool landscape);
  void RunPrintSetup();
  void PrintAsPreviewed();
  void ClosePreview();

  const wxPrintData& GetPreviewPrintData() const { return m_printData; }
  bool IsClosing() const { return m_closing; }
  wxPrintPreview* GetPreview() const { return m_preview; }
  CReportPrintout* GetPrintout() const;
  wxPanel* GetBar() const { return m_bar; }
  wxPreviewCanvas* GetCanvas() const;
  wxScrollBar* GetPageScrollBar() const { return m_pageBar; }
  CMappedBitmapButton* GetButton(int controlId) const;
  wxStaticText* GetPageText() const { return m_pageText; }
  wxRadioButton* GetPortrait() const { return m_portrait; }
  wxRadioButton* GetLandscape() const { return m_landscape; }

 private:
  friend class CPreviewCanvas;
  friend CMultiPagePreviewView* DoPrintPreviewInFrame(wxFrame*, ReportSource, wxPrintData&, PreviewHooks);

  void BuildBar();
  bool MakePreview();
  double FitRatio() const;
  void ApplyZoom();
  void UpdateBar();
  void OnCanvasLeftDown(wxMouseEvent& event);
  void OnCanvasMotion(wxMouseEvent& event);
  void OnCanvasWheel(wxMouseEvent& event);
  void OnCanvasChar(wxKeyEvent& event);
  void OnCanvasSize(wxSizeEvent& event);
  void OnFrameSize(wxSizeEvent& event);
  void OnPageScroll(PreviewScroll action);
  void OnPageThumb(wxScrollEvent& event);

  ReportSource m_source;
  wxPrintData& m_defaults;
  PreviewHooks m_hooks;
  wxPrintData m_printData;  // what the shown preview was laid out with
  wxPrintPreview* m_preview = nullptr;
  wxPanel* m_bar = nullptr;
  CPreviewCanvas* m_canvas = nullptr;
  wxScrollBar* m_pageBar = nullptr;
  wxStaticText* m_pageText = nullptr;
  wxRadioButton* m_portrait = nullptr;
  wxRadioButton* m_landscape = nullptr;
  int m_step = 0;
  double m_ratio = 1.0;

  // The frame the view was placed in, and what it hid there.
  wxWeakRef<wxFrame> m_frame;
  std::vector<wxWeakRef<wxWindow>> m_hidden;
  bool m_closing = false;
};

// Shows the report's preview in the frame in place of its windows, with the
// preview's bar at the top; the view, or null when it could not be made
// (the frame is left as it was). A frame shows one preview: asking again
// gives the one it shows.
CMultiPagePreviewView* DoPrintPreviewInFrame(wxFrame* frame, ReportSource source,
                                             wxPrintData& printerDefaults, PreviewHooks hooks = {});
// The preview the frame shows, or null.
CMultiPagePreviewView* FindPrintPreview(wxFrame* frame);

#pragma once
// A button that shows one of four faces from one bitmap strip: normal,
// pressed, focused, disabled (each a quarter of the strip's width). The
// strip's classic button colours and its transparent face are mapped to the
// desktop's button colours when it is loaded, and again when those change.
// The print preview's bar is made of them.
//
//   auto* print = new CMappedBitmapButton(bar, WxId(IDC_PREVIEW_PRINT));
//   print->LoadBitmaps(IDB_PREVIEW_PRINT);
//   print->Bind(wxEVT_BUTTON, ...);

#include <wx/control.h>
#include <wx/imaglist.h>

#include <memory>

class CMappedBitmapButton : public wxControl {
 public:
  CMappedBitmapButton(wxWindow* parent, wxWindowID id);

  // Drops the faces shown so far and loads the strip of bitmap resourceId
  // (one of the IDB_PREVIEW_* bitmaps); the button takes the size of one
  // face. False when there is no such bitmap: the button then draws nothing.
  bool LoadBitmaps(int resourceId);
  int GetFaceCount() const { return m_faces ? m_faces->GetImageCount() : 0; }
  // The face the button shows now: 1 pressed, else 2 focused, else 3
  // disabled, else 0.
  int GetCurrentFace() const;
  // The face image of index, as shown (colours mapped); an invalid bitmap
  // when there is none.
  wxBitmap GetFace(int index) const;

  bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
  bool Enable(bool enable = true) override;

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnSysColourChanged(wxSysColourChangedEvent& event);
  void Click();

  std::unique_ptr<wxImageList> m_faces;
  int m_resourceId = -1;
  bool m_pressed = false;   // the mouse holds it down over the button
  bool m_tracking = false;  // the mouse went down on it and is held
};

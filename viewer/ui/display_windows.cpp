/*
 * Opens stored files in display windows and follows each window until it goes. A request first
 * looks for a window already showing the path, then takes the reusable window or makes one, loads
 * the file and brings the window to the front. The windows enter and leave m_frames by calling
 * Added() and Removed(). Services the application left empty are skipped or replaced by objects
 * owned here.
 */
#include "viewer/ui/display_windows.h"

#include <algorithm>

#include "core/layout.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/printer_defaults.h"
#include "viewer/ui/speed_graph_dialog.h"

CDisplayWindows::CDisplayWindows(wxDocManager& manager, DisplayServices services)
    : m_services(std::move(services)) {
  m_pTemplate = CKestrumhDoc::CreateDisplayTemplate(&manager, CLASSINFO(CDisplayView));
  // A fallback is made exactly when the service is missing, so Printer() and SpeedGraph() can
  // dereference one of the two without a further check.
  if (m_services.printer == nullptr) m_ownPrinter = std::make_unique<CPrinterDefaults>();
  if (m_services.speedGraph == nullptr) m_ownSpeedGraph = std::make_unique<CSpeedGraph>();
}

CDisplayWindows::~CDisplayWindows() { CloseAll(); }

CPrinterDefaults& CDisplayWindows::Printer() {
  return m_services.printer != nullptr ? *m_services.printer : *m_ownPrinter;
}

CSpeedGraph& CDisplayWindows::SpeedGraph() {
  return m_services.speedGraph != nullptr ? *m_services.speedGraph : *m_ownSpeedGraph;
}

CDispFrame* CDisplayWindows::FindFrame(const std::string& path) const {
  for (CDispFrame* frame : m_frames)
    if (frame->GetDocument() != nullptr && frame->GetPath() == path) return frame;
  return nullptr;
}

void CDisplayWindows::BringToFront(CDispFrame* frame) {
  if (frame->IsIconized()) frame->Iconize(false);
  frame->Show();
  frame->Update();
  frame->Raise();
  if (m_services.makeMainWindow) m_services.makeMainWindow(frame);
}

CDispFrame* CDisplayWindows::OpenInDisplayFrame(const std::string& path, int kind) {
  if (CDispFrame* shown = FindFrame(path)) {
    BringToFront(shown);
    return shown;
  }
  const bool classic = IsClassicLayout();
  CDispFrame* frame = classic ? m_pClassicFrame : nullptr;
  if (classic) {
    // One window for every file: the others go.
    const std::vector<CDispFrame*> others = m_frames;
    // The loop runs over a copy because Removed() erases from m_frames. With no reusable window
    // frame is null, and every open window is closed.
    for (CDispFrame* other : others) {
      if (other == frame) continue;
      if (other->IsIconized()) other->Iconize(false);
      other->Close(true);
    }
  }
  const bool made = frame == nullptr;
  if (made) frame = new CDispFrame(*this);
  frame->m_nFileKind = kind;
  // On failure only a window made for this call is closed; a reused one stays open.
  if (!frame->OpenDocument(path)) {
    if (made) frame->Close(true);
    return nullptr;
  }
  if (made) {
    // Remembered in either layout: after A and B opened separately, a switch to classic closes A
    // and reuses B for the next file.
    m_pClassicFrame = frame;
    m_announced.push_back(frame);
    if (m_services.frameOpened) m_services.frameOpened(frame);
  }
  BringToFront(frame);
  return frame;
}

void CDisplayWindows::ShowDisplayFrames(bool hide) {
  if (!IsClassicLayout()) return;
  for (CDispFrame* frame : m_frames) frame->Show(!hide);
}

void CDisplayWindows::CloseAll() {
  const std::vector<CDispFrame*> frames = m_frames;
  for (CDispFrame* frame : frames) frame->Close(true);
}

void CDisplayWindows::Added(CDispFrame* frame) { m_frames.push_back(frame); }

void CDisplayWindows::Removed(CDispFrame* frame) {
  // The count erased from m_announced decides the callback, so a window whose file never opened is
  // not reported as closed.
  std::erase(m_frames, frame);
  if (m_pClassicFrame == frame) m_pClassicFrame = nullptr;
  // The main frame knows only the windows that showed a file.
  if (std::erase(m_announced, frame) > 0 && m_services.frameClosed) m_services.frameClosed(frame);
}

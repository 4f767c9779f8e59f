/*
 * Keeps a list of display windows by the path they show, and reuses an open one before asking the
 * factory for another. A file from outside first passes through the store, and it is the path in
 * the store's record that is opened and remembered. The list holds weak references, so a window
 * may go at any time; lookups drop the dead entries first.
 */
#include "shell/ui/display_windows.h"

#include "core/layout.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "shell/ui/multi_top_app.h"
#include "store/file_store.h"

namespace {

void BringToFront(wxFrame* frame) {
  if (frame->IsIconized()) frame->Iconize(false);
  frame->Show();
  frame->Update();
  frame->Raise();
  // The frame in front is the application's main window for as long as it
  // is active (dialogs it opens belong to it).
  if (auto* app = dynamic_cast<CMultiTopApp*>(wxTheApp)) app->SetMainWindow(frame);
}

}  // namespace

void CDisplayWindows::Forget() {
  // A closed wx frame can live on until the pending deletions are done, so a non-null reference is
  // not enough to count as open.
  std::erase_if(m_open, [](const Open& o) { return o.frame.get() == nullptr || o.frame->IsBeingDeleted(); });
}

wxFrame* CDisplayWindows::Find(const std::string& path) {
  Forget();
  for (const Open& o : m_open) {
    if (o.path == path) return o.frame.get();
  }
  return nullptr;
}

std::vector<wxFrame*> CDisplayWindows::Frames() {
  Forget();
  std::vector<wxFrame*> frames;
  for (const Open& o : m_open) frames.push_back(o.frame.get());
  return frames;
}

void CDisplayWindows::OpenDocumentFile(CFileStore& store, const std::string& path) {
  bool stored = false;
  // The lock lasts only for this statement and is released before the question is shown. If it
  // cannot be had, the file counts as not stored and the user is asked.
  if (CFileStore::IndexLock lock(store); lock) stored = store.FindRecordByPath(path, false) != nullptr;
  if (!stored && mainframe::ShowMessage(g_TextTable.GetText(830), MessageButtons::YesNo, MessageIcon::Question,
                                        false) != MessageAnswer::Yes) {
    return;
  }
  StoredFileRecord record;
  if (store.AddFile(path, false, &record, OverwritePolicy::Ask, kQuietNone) != AddFileOutcome::Imported) return;
  OpenInDisplayFrame(record.m_szPath, record.m_nType);
}

wxFrame* CDisplayWindows::OpenInDisplayFrame(const std::string& path, int kind) {
  if (wxFrame* open = Find(path)) {
    BringToFront(open);
    return open;
  }
  if (IsClassicLayout()) {
    // Frames() returns a copy, so closing windows cannot disturb the loop. A window that refuses
    // to close stays in the list.
    for (wxFrame* other : Frames()) other->Close();
    Forget();
  }
  if (!m_factory) return nullptr;
  wxFrame* frame = m_factory(path, kind);
  if (frame == nullptr) return nullptr;
  m_open.push_back({path, frame});
  BringToFront(frame);
  return frame;
}

void CDisplayWindows::ShowDisplayFrames(bool hide) {
  if (!IsClassicLayout()) return;
  for (wxFrame* frame : Frames()) frame->Show(!hide);
}

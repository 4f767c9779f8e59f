#pragma once
// CNavFrame: the navigator, the one child window of the main frame. A flat
// splitter with the lists (CNavLeftView) on the left and the start page
// (CNavRightView) on the right; the right column keeps 250 pixels while the
// window is wide enough, the left takes the rest (at least 100, or what its
// tab control needs).
//
// How the main frame uses it (user-interface thread):
//
//   CNavFrame* nav = CreateNavigator(this, store);   // child of the frame, filled
//   nav->SetOpenFileHandler([](const std::string& path, uint8_t type) {
//     /* the application's OpenInDisplayFrame(path, type) */ });
//   nav->SetSendFilesHandler([this](const NavSendRequest& r) {
//     /* CMainFrame::SendFiles(r.tab, r.total, r.unsent, r.selectedId,
//        r.selectedSent, r.related, r.relatedUnsent, r.callerId); the busy
//        flag is set when this is called: the wizard clears it */ });
//
//   // Forwarded menu and toolbar commands (numbers of resource_ids.h; the
//   // wx id of a menu item is WxId(number)):
//   nav->SetPrintData(printerDefaults.GetPrintData());
//
//   //   32776 Reports, 57601, 32816 File Diagnostics, 59408-59413 view style,
//   //   57607 or 32813 Print, 57609 or 32814 Print Preview (of the list shown):
//   nav->DoCommand(CommandId(event.GetId()));
//   //   their update rules (32842 too; the view styles' check marks):
//   nav->UpdateCommand(updateEvent);        // false: not the navigator's
//   //   32784 Send Files, after the frame has set m_bBusy:
//   nav->SendFiles(-1);
//   //   after the options dialog: legends, lists and start page afresh:
//   nav->OptionsChanged();
//
// The navigator's own context menu, its Ctrl+O and its start-page links run
// the same commands without the main frame. The store's refreshes reach it
// by StoreRefreshSignal (CFileStore::NotifyNavigator); nothing to forward.
// It cannot be closed by itself: it lives until the main frame destroys it.

#include <wx/panel.h>

#include "shell/ui/nav_left_view.h"

class CFileStore;
class CFlatSplitterWnd;
class CNavRightView;

class CNavFrame : public wxPanel {
 public:
  // The right column's width and the least the left column gets.
  static constexpr int kRightWidth = 250;
  static constexpr int kMinLeftWidth = 100;

  CNavFrame(wxWindow* parent, CFileStore& store);

  // Loads the start page and fills the lists (once).
  void OnInitialUpdate();

  void SetOpenFileHandler(CNavLeftView::OpenFileHandler handler);
  void SetSendFilesHandler(CNavLeftView::SendFilesHandler handler);
  // The print data Print and Print Preview start from and write back (the
  // application's printer defaults); not owned, null: the navigator's own.
  void SetPrintData(wxPrintData* data);

  // A command of the navigator (see above); false for any other number.
  bool DoCommand(int command);
  // Enables and checks the event's command when it is the navigator's;
  // false otherwise (the event is left alone).
  bool UpdateCommand(wxUpdateUIEvent& event) const;
  // The main frame's Send Files (caller id -1) or another caller's.
  void SendFiles(int callerId);
  // The reminder settings or the display options changed.
  void OptionsChanged();

  CNavLeftView* GetLeftView() const { return m_pLeft; }
  CNavRightView* GetRightView() const { return m_pRight; }

 private:
  void OnSize(wxSizeEvent& event);
  void LayoutColumns(int width);

  CFlatSplitterWnd* m_pSplitter = nullptr;
  CNavLeftView* m_pLeft = nullptr;
  CNavRightView* m_pRight = nullptr;
  bool m_bCreated = false;
};

// The navigator for the main frame: created as parent's child, its page
// loading and its lists filled from store. The store must outlive it.
CNavFrame* CreateNavigator(wxWindow* parent, CFileStore& store);

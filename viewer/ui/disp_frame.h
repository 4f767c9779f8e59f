#pragma once
// The display window of one stored file.
//
// CDispFrame is the top-level window: the display menu, the text toolbar,
// its placement ("DISPWND") and the commands. It holds one CDisplayFrame,
// the file's own part (the child of the document's view): the top tabs (one
// per kind of content: Activities, Events & Faults and, for a vehicle unit,
// Overspeed Events and Detailed Speed), the filter bar of related files, and
// per tab a pane (CInnerFrame) split into the day choice (CDisplayLeftView)
// and the report lists (CDisplayRightView). Each file has one window of its
// own, so the child fills the frame: no tab strip of child windows.
//
// The menu and toolbar commands go to the right view of the tab shown:
// Export To File, Print, Print Preview, Print Setup; File Diagnostics shows
// the file's elements; Options, Check for Update and About are the main
// frame's. Switching to a related file in the filter bar replaces this
// window's document.
//
// Windows are opened through CDisplayWindows (viewer/ui/display_windows.h).

#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "viewer/document.h"
#include "viewer/related_files.h"

class CDisplayFilter;
class CDisplayLeftView;
class CDisplayRightView;
class CDisplayWindows;
class CFlatSplitterWnd;
class CKestrumhDoc;
class CTextToolBar;
struct DisplayServices;

// The parent of one pane's splitter.
class CInnerFrame : public wxPanel {
 public:
  explicit CInnerFrame(wxWindow* parent);
  void SetSplitter(CFlatSplitterWnd* splitter);
};

class CDispFrame;

// The file's part of a display window, made by the document's view.
class CDisplayFrame : public wxPanel {
 public:
  CDisplayFrame(CDispFrame& owner, CKestrumhDoc& document);

  // Builds the tabs, panes, views and the filter bar for the opened
  // document and sets the views up; false when it cannot.
  bool BuildClient();

  CDispFrame& Owner() const { return m_owner; }
  CKestrumhDoc& Document() const { return m_document; }
  const DisplayServices& Services() const;
  CDisplayWindows& Windows() const;
  bool IsVU() const;

  wxNotebook* GetTabs() const { return m_pTabs; }
  CDisplayFilter* GetFilter() const { return m_pFilter; }
  // The pane of the selected tab (pane 1 when none is selected).
  DisplayPane GetActivePane() const;
  // The right view of the pane of the selected tab, or null.
  CDisplayRightView* GetActiveRightView() const;
  CDisplayRightView* GetRightView(DisplayPane pane) const;
  CDisplayLeftView* GetLeftView(DisplayPane pane) const;
  CInnerFrame* GetInnerFrame(DisplayPane pane) const;
  // The subject of the file (card holder or registration).
  const std::string& GetSubject() const { return m_subject; }

 private:
  struct Pane {
    DisplayPane pane = DisplayPane::Activities;
    CInnerFrame* inner = nullptr;
    CFlatSplitterWnd* splitter = nullptr;
    CDisplayLeftView* left = nullptr;
    CDisplayRightView* right = nullptr;
  };
  const Pane* FindPane(DisplayPane pane) const;
  void OnTabChanged();

  CDispFrame& m_owner;
  CKestrumhDoc& m_document;
  wxNotebook* m_pTabs = nullptr;
  CDisplayFilter* m_pFilter = nullptr;
  std::vector<Pane> m_panes;
  RelatedFiles m_related;
  std::string m_subject;
  bool m_bBuilt = false;
};

class CDispFrame : public wxFrame {
 public:
  explicit CDispFrame(CDisplayWindows& windows);
  ~CDispFrame() override;

  // Shows the stored file in this window, in place of the one it shows;
  // false, with the window as it was, when it is no tachograph file.
  bool OpenDocument(const std::string& path);
  // The same later, when the caller is a control that the switch destroys
  // (the filter bar's list).
  void OpenDocumentLater(const std::string& path);

  CDisplayFrame* GetChild() const { return m_pChild; }
  CKestrumhDoc* GetDocument() const;
  // Widens the window, up to the screen's work area, until the widest list
  // of the file shows every column.
  void FitToWidestList();
  // Moves the new window off the last open display window's place, kept on
  // the screen.
  void CascadeFromLastWindow();
  // The stored file shown ("" while none).
  std::string GetPath() const;
  CDisplayWindows& Windows() const { return m_windows; }
  CTextToolBar* GetTextToolBar() const { return m_pToolBar; }

  // The print preview inside this window: window (a child of this frame,
  // made by the preview) takes the place of the file's part and the
  // toolbar, and the list commands are disabled; EndPreview puts the file's
  // part back and destroys nothing. IsInPreview while it is shown.
  void BeginPreview(wxWindow* window);
  void EndPreview();
  bool IsInPreview() const { return m_pPreview != nullptr; }

  // The kind of stored file the opener announced (6 a vehicle unit); the
  // tabs follow the document's own kind.
  int m_nFileKind = 0;

  // The frame a document's view builds its part in while OpenDocument runs.
  static CDispFrame* s_pOpening;
  void AdoptChild(CDisplayFrame* child);
  // A document's part is going (its view closes).
  void ChildClosing(CDisplayFrame* child);

 private:
  void BuildMenu();
  void BuildToolBar();
  void BindCommands();
  void OnCloseWindow(wxCloseEvent& event);
  void CloseDocument();

  CDisplayWindows& m_windows;
  CDisplayFrame* m_pChild = nullptr;
  CDisplayFrame* m_pPendingChild = nullptr;
  CTextToolBar* m_pToolBar = nullptr;
  wxWindow* m_pPreview = nullptr;
  bool m_bToolBarShown = true;
  bool m_bClosing = false;
  bool m_bFitToFirstFile = false;
};

// The document's view: its window is the CDisplayFrame it makes in the
// display window being filled.
class CDisplayView : public wxView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  bool OnClose(bool deleteWindow) override;
  void OnDraw(wxDC*) override {}
  CDisplayFrame* GetDisplayFrame() const;

 private:
  wxDECLARE_DYNAMIC_CLASS(CDisplayView);
};

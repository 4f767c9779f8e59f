#include "viewer/ui/disp_frame.h"

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/diagnostic_dlg.h"
#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "platform/ini.h"
#include "resources/resource_ids.h"
#include "viewer/display_tables.h"
#include "viewer/ui/display_filter.h"
#include "viewer/ui/display_left_view.h"
#include "viewer/ui/display_right_view.h"
#include "viewer/ui/display_windows.h"
#include "viewer/ui/flat_splitter.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/report_printing.h"
#include "viewer/ui/tab_pages.h"
#include "viewer/ui/text_toolbar.h"

namespace {

constexpr const char* kPlacementName = "DISPWND";
// The least client area of a display window.
constexpr int kMinClientWidth = 760;
constexpr int kMinClientHeight = 480;
// How far each further display window opens from the last one: about a
// title bar.
constexpr int kCascadeStep = 28;

// Toolbar 164: Print Preview, Print Report, Export Data, User Guide.
constexpr TextToolButton kToolButtons[] = {
    {ID_PRINT_PREVIEW, 0}, {ID_PRINT_REPORT, 1}, {ID_EXPORT_TO_FILE, 2}, {0, 0}, {ID_USER_GUIDE, 3}};
constexpr int kToolTexts[] = {300, 134, 138, 0, 301};

wxString Text(int number) { return wxString::FromUTF8(g_TextTable.GetText(number)); }

}  // namespace

// ---- CInnerFrame ------------------------------------------------------------------

CInnerFrame::CInnerFrame(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}

void CInnerFrame::SetSplitter(CFlatSplitterWnd* splitter) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(splitter, 1, wxEXPAND);
  SetSizer(sizer);
}

// ---- CDisplayFrame ----------------------------------------------------------------

CDisplayFrame::CDisplayFrame(CDispFrame& owner, CKestrumhDoc& document)
    : wxPanel(&owner, wxID_ANY, wxDefaultPosition, owner.GetClientSize()),
      m_owner(owner),
      m_document(document) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

const DisplayServices& CDisplayFrame::Services() const { return m_owner.Windows().Services(); }

CDisplayWindows& CDisplayFrame::Windows() const { return m_owner.Windows(); }

bool CDisplayFrame::IsVU() const { return m_document.Core().IsVU(); }

bool CDisplayFrame::BuildClient() {
  if (m_bBuilt) return true;
  CKestrumhDocCore& core = m_document.Core();
  if (core.GetKind() == kDocumentNone) return false;
  const bool vu = core.IsVU();

  if (CFileStore* store = Services().store)
    m_related = FindRelatedFiles(*store, core.GetPathName(), core.GetFileTitle());
  core.GetSubjectText(m_subject);

  m_pTabs = CreateTabControl(this, TopTabTable(vu), TopTabKey(vu), 8);

  for (std::size_t i = 0; i < m_pTabs->GetPageCount(); ++i) {
    Pane p;
    p.pane = PaneOfTopTab(vu, static_cast<int>(i));
    wxWindow* page = m_pTabs->GetPage(i);
    p.inner = new CInnerFrame(page);
    p.splitter = new CFlatSplitterWnd(p.inner);
    p.splitter->m_nPane = static_cast<int>(p.pane);
    p.left = new CDisplayLeftView(p.splitter, *this, p.pane);
    p.right = new CDisplayRightView(p.splitter, *this, p.pane);
    if (!p.splitter->SplitVertically(p.left, p.right)) {
      p.inner->Destroy();
      return false;
    }
    p.inner->SetSplitter(p.splitter);
    AddPageContent(page, p.inner);
    m_panes.push_back(p);
  }

  m_pFilter = new CDisplayFilter(m_pTabs->GetPage(0), *this);
  m_pFilter->Fill(m_related);
  if (wxWindow* page = SelectedPage(m_pTabs)) MoveBarToPage(m_pFilter, page);
  // The views set themselves up inside the sizes they will have.
  Layout();
  for (std::size_t i = 0; i < m_pTabs->GetPageCount(); ++i) m_pTabs->GetPage(i)->Layout();

  // Until the left views know the width their lists need, each view gets a
  // share of the pane to set up in: neither is built squeezed to nothing.
  for (const Pane& p : m_panes) {
    p.splitter->SetColumnWidth(0, p.splitter->GetClientSize().GetWidth() / 3);
    p.splitter->RecalcLayout();
  }
  // One width of the left view for every tab: it stays put when the user
  // goes from tab to tab.
  int leftWidth = 0;
  for (const Pane& p : m_panes) {
    p.right->OnInitialUpdate(m_document);
    p.left->OnInitialUpdate(m_document, m_related);
    leftWidth = std::max(leftWidth, p.left->GetIdealWidth());
  }
  for (const Pane& p : m_panes) {
    p.splitter->SetColumnWidth(0, leftWidth);
    p.splitter->RecalcLayout();
  }
  m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    if (event.GetEventObject() == m_pTabs) OnTabChanged();
    event.Skip();
  });
  Layout();
  m_bBuilt = true;
  return true;
}

void CDisplayFrame::OnTabChanged() {
  if (wxWindow* page = SelectedPage(m_pTabs)) MoveBarToPage(m_pFilter, page);
  SaveTabView(m_pTabs, TopTabKey(IsVU()));
}

DisplayPane CDisplayFrame::GetActivePane() const {
  return PaneOfTopTab(IsVU(), m_pTabs != nullptr ? m_pTabs->GetSelection() : -1);
}

const CDisplayFrame::Pane* CDisplayFrame::FindPane(DisplayPane pane) const {
  for (const Pane& p : m_panes)
    if (p.pane == pane) return &p;
  return nullptr;
}

CDisplayRightView* CDisplayFrame::GetActiveRightView() const { return GetRightView(GetActivePane()); }

CDisplayRightView* CDisplayFrame::GetRightView(DisplayPane pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->right : nullptr;
}

CDisplayLeftView* CDisplayFrame::GetLeftView(DisplayPane pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->left : nullptr;
}

CInnerFrame* CDisplayFrame::GetInnerFrame(DisplayPane pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->inner : nullptr;
}

// ---- CDispFrame -------------------------------------------------------------------

CDispFrame* CDispFrame::s_pOpening = nullptr;

CDispFrame::CDispFrame(CDisplayWindows& windows)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(g_MessageCaption), wxDefaultPosition, wxSize(900, 700)),
      m_windows(windows) {
  SetIcons(LoadProgramIcons());
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetSizer(new wxBoxSizer(wxVERTICAL));
  BuildMenu();
  BuildToolBar();
  BindCommands();
  // Without a placement of the user's (only the table's default size) the
  // first file decides the width.
  m_bFitToFirstFile =
      platform::ini::ReadInt("LAYOUT", std::string(kPlacementName) + "-W", 0, g_SettingsFile) <= 0;
  // Smaller, the toolbar, the tabs and the file selector would take the
  // whole height and the right view would shrink to a strip: the window
  // keeps room for the left view's list and five rows of each list.
  SetMinClientSize(FromDIP(wxSize(kMinClientWidth, kMinClientHeight)));
  RestoreWindowPlacement(this, kPlacementName, false);
  CascadeFromLastWindow();
  Bind(wxEVT_CLOSE_WINDOW, &CDispFrame::OnCloseWindow, this);
  m_windows.Added(this);
}

CDispFrame::~CDispFrame() = default;

void CDispFrame::CascadeFromLastWindow() {
  // Every display window restores the one saved placement: each further one
  // would hide the ones before it exactly. It opens a title bar lower and to
  // the right of the last one open instead, and back at the screen's corner
  // where that would reach past the screen.
  const auto& frames = m_windows.Frames();
  const auto last = std::find_if(frames.rbegin(), frames.rend(), [](const CDispFrame* f) {
    return f->IsShown() && !f->IsIconized() && !f->IsMaximized();
  });
  if (last == frames.rend()) return;
  const int index = wxDisplay::GetFromWindow(*last);
  const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  const int step = FromDIP(kCascadeStep);
  wxRect rect(GetPosition(), GetSize());
  rect.SetPosition((*last)->GetPosition() + wxPoint(step, step));
  if (!area.Contains(rect.GetBottomRight())) rect.SetPosition(area.GetPosition());
  SetPosition(rect.GetPosition());
}

void CDispFrame::BuildMenu() {
  auto* file = new wxMenu;
  file->Append(WxId(ID_EXPORT_TO_FILE), Text(613));
  file->AppendSeparator();
  file->Append(WxId(ID_PRINT_REPORT), Text(614));
  file->Append(WxId(ID_PRINT_PREVIEW), Text(615));
  file->Append(WxId(ID_FILE_PRINT_SETUP), Text(616));
  file->AppendSeparator();
  file->Append(WxId(ID_APP_EXIT), Text(617));
  auto* view = new wxMenu;
  view->AppendCheckItem(WxId(ID_VIEW_TOOLBAR), Text(618));
  view->AppendSeparator();
  view->Append(WxId(ID_FILE_DIAGNOSTICS), Text(619));
  view->AppendSeparator();
  view->Append(WxId(ID_OPTIONS), Text(620));
  auto* help = new wxMenu;
  help->Append(WxId(ID_USER_GUIDE), Text(621));
  help->Append(WxId(ID_CHECK_UPDATE), Text(622));
  help->AppendSeparator();
  help->Append(WxId(ID_APP_ABOUT), Text(624));
  auto* bar = new wxMenuBar;
  bar->Append(file, Text(610));
  bar->Append(view, Text(611));
  bar->Append(help, Text(612));
  SetMenuBar(bar);
}

void CDispFrame::BuildToolBar() {
  m_pToolBar = new CTextToolBar(this);
  if (g_MainFont.IsOk()) m_pToolBar->SetFont(g_MainFont);
  m_pToolBar->LoadToolBar(kToolButtons, LoadResourceBitmap("bitmaps/display_toolbar.png"),
                          LoadResourceBitmap("bitmaps/display_toolbar_disabled.png"), wxSize(48, 32));
  for (int i = 0; i < static_cast<int>(std::size(kToolTexts)); ++i)
    if (kToolTexts[i] != 0) m_pToolBar->SetButtonText(i, Text(kToolTexts[i]));
  m_pToolBar->FitButtonSize();
  SetToolBar(m_pToolBar);
}

void CDispFrame::BindCommands() {
  // No view takes the commands while a preview is shown.
  auto right = [this]() -> CDisplayRightView* {
    return m_pChild != nullptr && m_pPreview == nullptr ? m_pChild->GetActiveRightView() : nullptr;
  };
  auto onRight = [this, right](int command, void (CDisplayRightView::*handler)()) {
    Bind(
        wxEVT_MENU,
        [right, handler](wxCommandEvent&) {
          if (CDisplayRightView* view = right()) (view->*handler)();
        },
        WxId(command));
  };
  onRight(ID_EXPORT_TO_FILE, &CDisplayRightView::OnExportToFile);
  onRight(ID_PRINT_REPORT, &CDisplayRightView::OnPrintCommand);
  onRight(ID_FILE_PRINT, &CDisplayRightView::OnPrintCommand);
  onRight(ID_PRINT_PREVIEW, &CDisplayRightView::OnPrintPreviewCommand);
  onRight(ID_FILE_PRINT_SETUP, &CDisplayRightView::OnPrintSetupCommand);

  Bind(
      wxEVT_UPDATE_UI, [right](wxUpdateUIEvent& e) { e.Enable(right() && right()->CanExport()); },
      WxId(ID_EXPORT_TO_FILE));
  for (const int command : {ID_PRINT_REPORT, ID_FILE_PRINT, ID_PRINT_PREVIEW}) {
    Bind(
        wxEVT_UPDATE_UI,
        [right](wxUpdateUIEvent& e) {
          e.Enable(IsReportPrintingAvailable() && right() && right()->CanPrint());
        },
        WxId(command));
  }
  Bind(
      wxEVT_UPDATE_UI, [right](wxUpdateUIEvent& e) { e.Enable(right() && right()->CanPrint()); },
      WxId(ID_FILE_PRINT_SETUP));

  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, WxId(ID_APP_EXIT));
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        m_pToolBar->Show(!m_pToolBar->IsShown());
        // The frame gives the room of a hidden bar to its client area.
        SendSizeEvent();
      },
      WxId(ID_VIEW_TOOLBAR));
  Bind(
      wxEVT_UPDATE_UI,
      [this](wxUpdateUIEvent& e) {
        e.Check(m_pToolBar->IsShown());
        e.Enable(m_pPreview == nullptr);
      },
      WxId(ID_VIEW_TOOLBAR));

  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        const CKestrumhDoc* doc = GetDocument();
        if (doc == nullptr) return;
        const CKestrumhDocCore& core = doc->Core();
        ShowFileDiagnostics(this, core.GetFileBytes(), static_cast<std::size_t>(core.GetFileLength()));
      },
      WxId(ID_FILE_DIAGNOSTICS));
  Bind(
      wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, WxId(ID_FILE_DIAGNOSTICS));

  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { mainframe::OpenUserGuide("Reports"); }, WxId(ID_USER_GUIDE));
  Bind(
      wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, WxId(ID_USER_GUIDE));

  for (const int command : {ID_OPTIONS, ID_CHECK_UPDATE, ID_APP_ABOUT}) {
    Bind(
        wxEVT_MENU,
        [this, command](wxCommandEvent&) {
          if (m_windows.Services().mainFrameCommand) m_windows.Services().mainFrameCommand(command);
        },
        WxId(command));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) { e.Enable(bool(m_windows.Services().mainFrameCommand)); }, WxId(command));
  }
}

CKestrumhDoc* CDispFrame::GetDocument() const {
  return m_pChild != nullptr ? &m_pChild->Document() : nullptr;
}

std::string CDispFrame::GetPath() const {
  const CKestrumhDoc* doc = GetDocument();
  return doc != nullptr ? doc->Core().GetPathName() : std::string();
}

void CDispFrame::AdoptChild(CDisplayFrame* child) { m_pPendingChild = child; }

void CDispFrame::ChildClosing(CDisplayFrame* child) {
  if (m_pPendingChild == child) m_pPendingChild = nullptr;
  if (m_pChild == child) {
    GetSizer()->Detach(child);
    m_pChild = nullptr;
  }
}

bool CDispFrame::OpenDocument(const std::string& path) {
  if (m_bClosing) return false;
  m_pPendingChild = nullptr;
  s_pOpening = this;
  CKestrumhDoc* doc = CKestrumhDoc::OpenFile(m_windows.Template(), path);
  s_pOpening = nullptr;
  CDisplayFrame* child = m_pPendingChild;
  m_pPendingChild = nullptr;
  if (doc == nullptr) return false;  // its part is gone with it
  if (child == nullptr || !child->BuildClient()) {
    doc->DeleteAllViews();
    return false;
  }
  // The new document in, this window's old one out.
  CDisplayFrame* old = m_pChild;
  Freeze();
  if (old != nullptr) {
    GetSizer()->Detach(old);
    old->Hide();
  }
  m_pChild = child;
  GetSizer()->Add(child, 1, wxEXPAND);
  child->Show();
  // Each tab page took the keyboard as its tab control selected it while
  // the panes were built, the last one in a pane that is not shown: the
  // toolkit never makes the widgets of a page it does not show, and every
  // key typed in the window would go to one of them. The shown pane's day
  // list takes the keyboard instead.
  if (CDisplayLeftView* left = child->GetLeftView(child->GetActivePane())) {
    if (wxWindow* page = SelectedPage(left->GetTabs())) page->SetFocus();
  }
  Layout();
  Thaw();
  if (old != nullptr) old->Document().DeleteAllViews();
  if (m_bFitToFirstFile) {
    m_bFitToFirstFile = false;
    FitToWidestList();
  }
  // The window manager draws the title: control characters of a holder's
  // name would show as nothing or empty boxes there, so they show as the
  // lists draw them.
  const std::string subject = pages::ShownText(child->GetSubject());
  SetTitle(wxString::FromUTF8(subject.empty() ? g_MessageCaption : g_MessageCaption + " - " + subject));
  return true;
}

void CDispFrame::FitToWidestList() {
  if (m_pChild == nullptr) return;
  int missing = 0;
  for (const DisplayPane pane : {DisplayPane::Activities, DisplayPane::EventsFaults, DisplayPane::Overspeed,
                                 DisplayPane::SpeedSessions})
    if (const CDisplayRightView* right = m_pChild->GetRightView(pane))
      missing = std::max(missing, right->GetMissingWidth());
  if (missing <= 0) return;
  const int index = wxDisplay::GetFromWindow(this);
  const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  wxRect rect = GetRect();
  rect.width = std::min(rect.width + missing, area.width);
  if (rect.GetRight() > area.GetRight()) rect.x = std::max(area.x, area.GetRight() + 1 - rect.width);
  SetSize(rect);
  Layout();
}

void CDispFrame::BeginPreview(wxWindow* window) {
  wxCHECK_RET(window && window->GetParent() == this && m_pPreview == nullptr,
              "a preview window of this frame");
  m_pPreview = window;
  m_bToolBarShown = m_pToolBar->IsShown();
  Freeze();
  if (m_pChild != nullptr) {
    GetSizer()->Detach(m_pChild);
    m_pChild->Hide();
  }
  m_pToolBar->Hide();
  GetSizer()->Add(window, 1, wxEXPAND);
  window->Show();
  SendSizeEvent();
  Layout();
  Thaw();
}

void CDispFrame::EndPreview() {
  if (m_pPreview == nullptr) return;
  Freeze();
  GetSizer()->Detach(m_pPreview);
  m_pPreview->Hide();
  m_pPreview = nullptr;
  m_pToolBar->Show(m_bToolBarShown);
  if (m_pChild != nullptr) {
    GetSizer()->Add(m_pChild, 1, wxEXPAND);
    m_pChild->Show();
  }
  SendSizeEvent();
  Layout();
  Thaw();
}

void CDispFrame::OpenDocumentLater(const std::string& path) {
  CallAfter([this, path] {
    // A window closed meanwhile opens nothing.
    if (!m_bClosing && OpenDocument(path)) m_windows.BringToFront(this);
  });
}

void CDispFrame::CloseDocument() {
  if (m_pChild == nullptr) return;
  CKestrumhDoc& doc = m_pChild->Document();
  doc.DeleteAllViews();
}

void CDispFrame::OnCloseWindow(wxCloseEvent&) {
  if (m_bClosing) return;
  m_bClosing = true;
  SaveWindowPlacement(this, kPlacementName);
  if (m_windows.Services().restoreMainWindow) m_windows.Services().restoreMainWindow();
  // A preview draws its pages from the document: it goes first.
  if (wxWindow* preview = m_pPreview) {
    EndPreview();
    preview->Destroy();
  }
  CloseDocument();
  m_windows.Removed(this);
  Destroy();
}

// ---- CDisplayView -----------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CDisplayView, wxView);

bool CDisplayView::OnCreate(wxDocument* doc, long) {
  CDispFrame* host = CDispFrame::s_pOpening;
  auto* document = dynamic_cast<CKestrumhDoc*>(doc);
  if (host == nullptr || document == nullptr) return false;
  auto* child = new CDisplayFrame(*host, *document);
  child->Hide();
  host->AdoptChild(child);
  SetFrame(child);
  return true;
}

CDisplayFrame* CDisplayView::GetDisplayFrame() const { return dynamic_cast<CDisplayFrame*>(GetFrame()); }

bool CDisplayView::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  if (deleteWindow) {
    if (CDisplayFrame* child = GetDisplayFrame()) {
      child->Owner().ChildClosing(child);
      child->Destroy();
    }
    SetFrame(nullptr);
  }
  return true;
}

#include "shell/ui/nav_frame.h"

#include <wx/accel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "resources/resource_ids.h"
#include "shell/ui/nav_right_view.h"
#include "viewer/ui/flat_splitter.h"

CNavFrame::CNavFrame(wxWindow* parent, CFileStore& store) {
  // Made hidden, at the size it will have: in a window already on screen
  // the toolkit would otherwise lay the lists and their scroll bars out in
  // the default 20 x 20 before the frame's layout sizes the navigator, below
  // their least size. It shows once it is laid out (CreateNavigator).
  Hide();
  Create(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize());
  m_pSplitter = new CFlatSplitterWnd(this);
  m_pSplitter->m_nPane = 0;
  m_pLeft = new CNavLeftView(m_pSplitter, store);
  m_pRight = new CNavRightView(m_pSplitter, store);
  m_pLeft->SetRightView(m_pRight);
  m_pRight->SetLatestQuery([this] { return IsNavLatestTab(m_pLeft->GetCurrentTab()); });
  m_pRight->SetTaskHandler([this](const std::string& task) {
    if (task == "task1") m_pLeft->OpenSelectedFile();
    if (task == "task2") m_pLeft->StartSend();
    if (task == "task3") m_pLeft->RemoveFiles();
  });
  m_pSplitter->SplitVertically(m_pLeft, m_pRight);
  LayoutColumns(GetClientSize().GetWidth());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pSplitter, 1, wxEXPAND);
  SetSizer(sizer);

  // The navigator's commands from its context menu and its own keys.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (!DoCommand(CommandId(event.GetId()))) event.Skip();
  });
  wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'O', WxId(ID_FILE_OPEN)}};
  SetAcceleratorTable(wxAcceleratorTable(1, keys));
  Bind(wxEVT_SIZE, &CNavFrame::OnSize, this);
  m_bCreated = true;
}

void CNavFrame::OnInitialUpdate() {
  m_pRight->OnInitialUpdate();
  m_pLeft->OnInitialUpdate();
  // The lists' least width is known once their tabs are made.
  m_pLeft->SetLeastWidthHandler([this] { LayoutColumns(GetClientSize().GetWidth()); });
  LayoutColumns(GetClientSize().GetWidth());
}

void CNavFrame::SetOpenFileHandler(CNavLeftView::OpenFileHandler handler) {
  m_pLeft->SetOpenFileHandler(std::move(handler));
}

void CNavFrame::SetSendFilesHandler(CNavLeftView::SendFilesHandler handler) {
  m_pLeft->SetSendFilesHandler(std::move(handler));
}

void CNavFrame::SetPrintData(wxPrintData* data) { m_pLeft->SetPrintData(data); }

bool CNavFrame::DoCommand(int command) { return m_pLeft->DoCommand(command); }

bool CNavFrame::UpdateCommand(wxUpdateUIEvent& event) const {
  bool enabled = false;
  bool checked = false;
  const int command = CommandId(event.GetId());
  if (!m_pLeft->GetCommandState(command, enabled, checked)) return false;
  event.Enable(enabled);
  if (command >= ID_VIEW_SMALLICON && command <= ID_VIEW_DETAILS) event.Check(checked);
  return true;
}

void CNavFrame::SendFiles(int callerId) { m_pLeft->SendFiles(callerId); }

void CNavFrame::OptionsChanged() {
  m_pLeft->SetVuLegend();
  m_pLeft->SetCardLegend();
  m_pLeft->SelectList();
}

void CNavFrame::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (m_bCreated) LayoutColumns(event.GetSize().GetWidth());
}

void CNavFrame::LayoutColumns(int width) {
  // The start page keeps its width while the lists get at least their
  // least; below that the lists keep their least and the page gets the rest.
  // The lists' least is 100 pixels, or what their tab control needs where
  // the toolkit cannot draw it narrower (its scroll arrows and widest tab).
  const int right = FromDIP(kRightWidth);
  const int least = std::max(FromDIP(kMinLeftWidth), m_pLeft->GetLeastWidth());
  const int left = std::max(least, width - right - CFlatSplitterWnd::kGap);
  m_pSplitter->SetColumnWidth(0, left);
  m_pSplitter->SetColumnWidth(1, right);
  m_pSplitter->RecalcLayout();
}

CNavFrame* CreateNavigator(wxWindow* parent, CFileStore& store) {
  auto* navigator = new CNavFrame(parent, store);
  navigator->OnInitialUpdate();
  navigator->Layout();
  navigator->Show();
  return navigator;
}

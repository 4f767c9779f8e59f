#include "shell/ui/nav_right_view.h"

#include <wx/sizer.h>

#include <optional>

#include "core/ui/page_host.h"
#include "shell/nav_start_page.h"
#include "store/file_store.h"

CNavRightView::CNavRightView(wxWindow* parent, CFileStore& store)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 600), wxCLIP_CHILDREN), m_store(store) {
  m_host = new CPageHost(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_host, 1, wxEXPAND);
  SetSizer(sizer);
  m_host->SetEventHandler([this](const std::string& event) { OnPageEvent(event); });
  // Once loaded, the page shows what was asked for meanwhile (the hint
  // when nothing was).
  m_host->SetLoadedHandler([this] { ShowItemDetails(m_nShownId, m_bStoreEmpty); });
}

void CNavRightView::OnInitialUpdate() { m_host->LoadPage("start.htm"); }

bool CNavRightView::IsPageLoaded() const { return m_host->IsLoaded(); }

void CNavRightView::ShowItemDetails(int32_t id, bool storeEmpty) {
  m_bStoreEmpty = storeEmpty;
  m_nShownId = id;
  if (!m_host->IsLoaded()) return;
  const std::optional<StoredFileRecord> record = id >= 0 ? m_store.GetRecordCopy(id) : std::nullopt;
  StartPageContent content;
  if (record) {
    m_nType = record->m_nType;
    StartPageSendState send;
    send.action = m_store.GetSendAction(id, 0);
    send.actionTime = m_store.GetSendActionTime(id, 0);
    content = MakeStartPageContent(&*record, m_isLatest && m_isLatest(), storeEmpty, send);
  } else {
    m_nShownId = -1;
    content = MakeStartPageHint(storeEmpty);
  }
  m_host->CallFunction("showDetails", {StartPageJson(content)});
}

void CNavRightView::OnPageEvent(const std::string& event) {
  if (m_onTask && (event == "task1" || event == "task2" || event == "task3")) m_onTask(event);
}

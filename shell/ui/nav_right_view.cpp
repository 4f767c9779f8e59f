#include "shell/ui/nav_right_view.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>

#include <optional>

#include "core/ui/page_host.h"
#include "shell/nav_start_page.h"
#include "store/file_store.h"

namespace {

// The start page's own background (its colour and the blue fade at its
// top), drawn over the page until WebKit has painted the page once: a web
// view paints only while it is mapped, so the page drawn while the window was
// hidden reaches the screen a moment after the window shows, and until then
// the view would show the toolkit's grey.
class PagePlaceholder : public wxWindow {
 public:
  explicit PagePlaceholder(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      const wxSize size = GetClientSize();
      const wxColour top(0xa9, 0xc4, 0xea), middle(0xd3, 0xe1, 0xf6), page(0xeb, 0xf1, 0xfb);
      dc.SetBackground(wxBrush(page));
      dc.Clear();
      dc.GradientFillLinear(wxRect(0, 0, size.GetWidth(), 99), top, middle, wxSOUTH);
      dc.GradientFillLinear(wxRect(0, 99, size.GetWidth(), 81), middle, page, wxSOUTH);
    });
  }
};

// Answers "event:painted" once the page has been painted on the screen: a
// page's animation frames run only while its view is shown, and the second
// one runs after the first frame was drawn.
constexpr const char* kPaintedProbe =
    "requestAnimationFrame(function () {"
    "  requestAnimationFrame(function () { location.href = 'event:painted'; });"
    "});";

}  // namespace

CNavRightView::CNavRightView(wxWindow* parent, CFileStore& store)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 600), wxCLIP_CHILDREN), m_store(store) {
  m_host = new CPageHost(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_host, 1, wxEXPAND);
  SetSizer(sizer);
  m_placeholder = new PagePlaceholder(this);
  m_placeholder->Raise();
  Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
    Layout();
    if (m_placeholder != nullptr) m_placeholder->SetSize(GetClientSize());
  });
  m_host->SetEventHandler([this](const std::string& event) { OnPageEvent(event); });
  // Once loaded, the page shows what was asked for meanwhile (the hint
  // when nothing was).
  m_host->SetLoadedHandler([this] {
    ShowItemDetails(m_nShownId, m_bStoreEmpty);
    if (m_placeholder != nullptr) m_host->RunScript(kPaintedProbe);
  });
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
  if (event == "painted" && m_placeholder != nullptr) {
    m_placeholder->Destroy();
    m_placeholder = nullptr;
    return;
  }
  if (m_onTask && (event == "task1" || event == "task2" || event == "task3")) m_onTask(event);
}

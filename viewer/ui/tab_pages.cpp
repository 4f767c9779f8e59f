/*
 * Builds a tab control and manages the vertical sizer inside its pages. Content and bar both go
 * through PageSizer, which makes the sizer on first use, so either may be added first: content is
 * appended and stretches, while the bar is inserted at index 0 and keeps its own height.
 */
#include "viewer/ui/tab_pages.h"

#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "resources/resource_ids.h"

wxNotebook* CreateTabControl(wxWindow* owner, TabTable table, const std::string& key, int margin) {
  auto* tabs = new wxNotebook(owner, IDC_DISPLAY_TABS);
  if (g_MainFont.IsOk()) tabs->SetFont(g_MainFont);
  SetupTabsAndRestoreView(tabs, table, key);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs, 1, wxEXPAND | wxALL, owner->FromDIP(margin));
  owner->SetSizer(sizer);
  // The pages take the size they will have at once, from the owner's.
  owner->Layout();
  return tabs;
}

wxSizer* PageSizer(wxWindow* page) {
  wxCHECK_MSG(page, nullptr, "no page");
  if (page->GetSizer() == nullptr) page->SetSizer(new wxBoxSizer(wxVERTICAL));
  return page->GetSizer();
}

void AddPageContent(wxWindow* page, wxWindow* content) {
  wxCHECK_RET(content && content->GetParent() == page, "content must be a child of its page");
  PageSizer(page)->Add(content, 1, wxEXPAND);
  page->Layout();
}

void MoveBarToPage(wxWindow* bar, wxWindow* page) {
  wxCHECK_RET(bar && page, "no bar or page");
  wxWindow* old = bar->GetParent();
  // Being a child of the page is not enough: a bar that its sizer does not hold yet still has to
  // be inserted.
  if (old == page && PageSizer(page)->GetItem(bar) != nullptr) return;
  if (old != nullptr && old->GetSizer() != nullptr) {
    // Detach takes the bar out of the sizer without destroying it, so the old page stops placing a
    // window that is about to leave.
    old->GetSizer()->Detach(bar);
    old->Layout();
  }
  if (old != page) bar->Reparent(page);
  PageSizer(page)->Insert(0, bar, 0, wxEXPAND);
  page->Layout();
}

// At a scale of 1, two titles 50 and 70 pixels wide give 8 + (50 + 34) + (70 + 34) = 196.
int TabStripWidth(const wxBookCtrlBase* tabs) {
  // Each tab: its title, the padding GTK gives a tab, and the gap between.
  const int padding = tabs->FromDIP(34);
  int width = tabs->FromDIP(8);
  for (std::size_t i = 0; i < tabs->GetPageCount(); ++i)
    width += tabs->GetTextExtent(tabs->GetPageText(i)).GetWidth() + padding;
  return width;
}

wxWindow* SelectedPage(const wxBookCtrlBase* tabs) {
  if (tabs == nullptr) return nullptr;
  const int selection = tabs->GetSelection();
  return selection == wxNOT_FOUND ? nullptr : tabs->GetPage(static_cast<std::size_t>(selection));
}

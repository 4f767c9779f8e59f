#include "core/ui/layout_ui.h"

#include <wx/app.h>
#include <wx/clntdata.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/panel.h>
#include <wx/webview.h>

#include <map>
#include <memory>

#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "platform/ini.h"
#include "platform/linux/ui/toolkit.h"

namespace {
constexpr const char* kLayout = "LAYOUT";

// A tab's parameter (the item value of its tab table row), kept on its page.
class TabParameter : public wxClientData {
 public:
  explicit TabParameter(int32_t item) : m_item(item) {}
  int32_t m_item;
};

bool IsRealWindowRect(const wxRect& r) { return r.width >= 50 && r.height >= 50; }

// The last normal (neither maximised nor minimised) rectangle of each window
// whose placement was restored: saved when the window manager does not give
// a maximised window's normal size back in time.
std::map<const wxWindow*, wxRect>& NormalRects() {
  static std::map<const wxWindow*, wxRect> rects;
  return rects;
}

void TrackNormalRect(wxTopLevelWindow* window) {
  if (NormalRects().count(window)) return;
  NormalRects()[window] = wxRect();
  // Read once the toolkit has also taken the window's new state.
  auto note = [window] {
    window->CallAfter([window] {
      const wxRect r = window->GetRect();
      if (!window->IsMaximized() && !window->IsIconized() && IsRealWindowRect(r)) NormalRects()[window] = r;
    });
  };
  window->Bind(wxEVT_SIZE, [note](wxSizeEvent& event) {
    event.Skip();
    note();
  });
  window->Bind(wxEVT_MOVE, [note](wxMoveEvent& event) {
    event.Skip();
    note();
  });
  window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() == window) NormalRects().erase(window);
  });
}

// The toolkit places a window by its outer size, taking the frame around it
// from the last frame it has seen; when the window manager tells this
// window's own frame only once the window is up, or tells another frame
// while it is open, the toolkit keeps the inside and lets the outer size
// grow or shrink by the difference (for a frame told while the window is
// open, without any size event), and the window would open a little larger
// or smaller each time. While its inside is the one it had at the restored
// outer size, the window has only been framed anew: the restored outer size
// (as the window's least size let it be) is applied again, and it is the
// size saved. The toolkit also sizes a window it shows for a moment at its
// outer size taken as inside; such a passing size is not a resize.
struct KeptSize {
  wxSize outer;
  wxSize inside;
};

std::map<const wxWindow*, KeptSize>& KeptSizes() {
  static std::map<const wxWindow*, KeptSize> kept;
  return kept;
}

void KeepRestoredSize(wxTopLevelWindow* window) {
  const bool known = KeptSizes().count(window) != 0;
  KeptSizes()[window] = KeptSize{window->GetSize(), window->GetClientSize()};
  if (known) return;
  window->Bind(wxEVT_SIZE, [window](wxSizeEvent& event) {
    event.Skip();
    const auto found = KeptSizes().find(window);
    if (found == KeptSizes().end()) return;
    KeptSize& kept = found->second;
    if (window->IsMaximized() || window->IsIconized() || window->IsFullScreen()) return;
    const wxSize outer = window->GetSize(), inside = window->GetClientSize();
    if (outer == kept.outer) {
      kept.inside = inside;
    } else if (inside == kept.inside) {
      window->CallAfter([window] {
        const auto again = KeptSizes().find(window);
        if (again != KeptSizes().end() && !window->IsMaximized() && !window->IsIconized() &&
            window->GetClientSize() == again->second.inside && window->GetSize() != again->second.outer)
          window->SetSize(again->second.outer);
      });
    }
  });
  window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() == window) KeptSizes().erase(window);
  });
}

// The size to save of a window in its normal state: the restored one while
// only its frame has changed since.
wxSize SizeToSave(const wxTopLevelWindow* window) {
  const auto found = KeptSizes().find(window);
  if (found != KeptSizes().end() && window->GetClientSize() == found->second.inside)
    return found->second.outer;
  return window->GetSize();
}

// The window manager un-maximises a window when it gets to it: wait (two
// seconds at most, handling only window events) until the window is
// restored and its rectangle has settled on a real window size away from the
// maximised one. False when that did not happen in time.
bool WaitUntilRestored(wxTopLevelWindow* window, const wxRect& maximised) {
  wxEventLoopGuarantor loop;
  wxRect last;
  int steady = 0;
  for (int i = 0; i < 200; ++i) {
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
    const wxRect now = window->GetRect();
    const bool restored = !window->IsMaximized() && now != maximised && IsRealWindowRect(now);
    steady = restored && now == last ? steady + 1 : 0;
    if (steady >= 3) return true;
    last = now;
    wxMilliSleep(10);
  }
  return false;
}
}  // namespace

int RestoreWindowPlacement(wxTopLevelWindow* window, const std::string& name, bool show) {
  const WindowPlacement saved = ReadWindowPlacement(name);
  wxSize parent(0, 0);
  if (wxWindow* p = window->GetParent()) parent = p->GetClientSize();
  const WindowPlacement p = FitWindowPlacement(saved, parent.GetWidth(), parent.GetHeight());
  if (p.width != 0 && p.height != 0) {
    window->SetSize(p.x, p.y, p.width, p.height);
    KeepRestoredSize(window);
    if (show) window->Show();
  }
  TrackNormalRect(window);
  if (saved.state == WindowState::Maximised) {
    window->CallAfter([window] { window->Maximize(); });
  }
  return static_cast<int>(saved.state);
}

bool SaveWindowPlacement(wxTopLevelWindow* window, const std::string& name) {
  WindowPlacement p;
  if (window->IsIconized()) {
    p.state = WindowState::Minimised;
    window->Iconize(false);
  } else if (window->IsMaximized()) {
    p.state = WindowState::Maximised;
    const wxRect maximised = window->GetRect();
    window->Maximize(false);
    if (!WaitUntilRestored(window, maximised)) {
      const auto known = NormalRects().find(window);
      if (known != NormalRects().end() && IsRealWindowRect(known->second)) {
        const wxRect& r = known->second;
        p.x = r.x;
        p.y = r.y;
        p.width = r.width;
        p.height = r.height;
        return WriteWindowPlacement(name, p);
      }
    }
  }
  const wxPoint at = window->GetPosition();
  const wxSize size = SizeToSave(window);
  p.x = at.x;
  p.y = at.y;
  p.width = size.x;
  p.height = size.y;
  return WriteWindowPlacement(name, p);
}

int SetupTabsAndRestoreView(wxBookCtrlBase* tabs, TabTable table, const std::string& name) {
  // The toolkit gives the pages their size only when it first lays out the
  // shown window; until then each page keeps the default 20 x 20, and what
  // is laid out inside it is squeezed below its least size (the toolkit
  // warns of each widget at the first show, and lays it all out again from
  // there). Until the window shows, the pages take the size they will have
  // whenever the tab control is sized.
  tabs->Bind(wxEVT_SIZE, [tabs](wxSizeEvent& event) {
    event.Skip();
    if (tabs->IsShownOnScreen()) return;
    const wxSize page = tabs->GetSize() - tabs->CalcSizeFromPage(wxSize(0, 0));
    if (page.x <= 0 || page.y <= 0) return;
    for (std::size_t i = 0; i < tabs->GetPageCount(); ++i) tabs->GetPage(i)->SetSize(page);
  });
  for (const TabSpec& tab : table) {
    if (tab.item == 0) break;
    auto* page = new wxPanel(tabs);
    page->SetClientObject(new TabParameter(tab.item));
    tabs->AddPage(page, wxString::FromUTF8(g_TextTable.GetText(tab.textNumber)));
  }
  int view = platform::ini::ReadInt(kLayout, LayoutKey(name, "View"), 0, g_SettingsFile);
  if (view < 0 || static_cast<std::size_t>(view) >= tabs->GetPageCount()) view = 0;
  if (tabs->GetPageCount() > 0) tabs->ChangeSelection(static_cast<std::size_t>(view));
  return view;
}

int GetTabsLeastWidth(wxBookCtrlBase* tabs, bool wholeTabs) {
  return platform::toolkit::TabsLeastWidth(tabs != nullptr ? tabs->GetHandle() : nullptr, wholeTabs);
}

int32_t GetTabParameter(const wxBookCtrlBase* tabs, std::size_t index) {
  if (tabs == nullptr || index >= tabs->GetPageCount()) return 0;
  const auto* parameter = dynamic_cast<const TabParameter*>(tabs->GetPage(index)->GetClientObject());
  return parameter ? parameter->m_item : 0;
}

int SaveTabView(wxBookCtrlBase* tabs, const std::string& name) {
  const int view = tabs->GetSelection();
  platform::ini::WriteInt(kLayout, LayoutKey(name, "View"), view, g_SettingsFile);
  return view;
}

int GetColumnWidthForChars(const std::string& key, const std::string& header, const ColumnSpec& column) {
  const int chars = GetProfileIntWithDefault(kLayout, key, 0, g_SettingsFile);
  // Measured as the main window would draw it: the screen with g_MainFont.
  wxScreenDC screen;
  wxDC& dc = screen;
  dc.SetFont(g_MainFont.IsOk() ? g_MainFont : *wxNORMAL_FONT);
  const auto measure = [&dc](const std::string& s) {
    return dc.GetTextExtent(wxString::FromUTF8(s)).GetWidth();
  };
  return ColumnWidthForChars(chars, column, header, measure);
}

void InsertListColumns(COwnerDrawList* list, ColumnTable table, const std::string& name, bool characters) {
  int index = 0;
  for (const ColumnSpec& column : table) {
    if (column.textNumber == 0) break;
    wxAlignment align = wxALIGN_LEFT;
    if (column.kind == ColumnKind::Right) align = wxALIGN_RIGHT;
    if (column.kind == ColumnKind::Centre) align = wxALIGN_CENTER_HORIZONTAL;
    const std::string header = ColumnHeaderText(column);
    int width = 0;
    if (characters) {
      width = GetColumnWidthForChars(ColumnWidthKey(name, index, true), header, column);
    } else {
      width = GetProfileIntWithDefault(kLayout, ColumnWidthKey(name, index, false), 0, g_SettingsFile);
    }
    list->InsertColumn(index, wxString::FromUTF8(header), align,
                       ResolveColumnWidth(width, column.defaultWidth));
    ++index;
  }
}

bool SaveListColumnWidths(const COwnerDrawList* list, const std::string& name) {
  bool ok = true;
  for (int i = 0; i < list->GetColumnCount(); ++i) {
    const int setting = list->GetColumnSetting(i);
    const int width = setting == kColumnFill ? kColumnFill : list->GetColumnWidth(i);
    ok = platform::ini::WriteInt(kLayout, ColumnWidthKey(name, i, false), width, g_SettingsFile) && ok;
  }
  return ok;
}

bool IsBrowserWindow(const wxWindow* window) {
  return window != nullptr && dynamic_cast<const wxWebView*>(window) != nullptr;
}

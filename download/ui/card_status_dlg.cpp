#include "download/ui/card_status_dlg.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <climits>

#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {

// The background of the window and its texts (RGB 247, 247, 245).

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

}  // namespace

CCardStatusDlgBase::CCardStatusDlgBase(wxWindow* parent)
    : wxDialog(parent, IDD_CARD_STATUS, Text(270), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
  SetBackgroundColour(StorePanelColour());
  // 259 x 60 dialog units, as the dialog was designed; the text wraps in it.
  const wxSize designed = ConvertDialogToPixels(wxSize(259, 60));
  const int margin = FromDIP(10);
  const wxIcon icon = LoadProgramIcon(32);

  m_icon =
      new wxStaticBitmap(this, wxID_ANY, icon.IsOk() ? wxBitmap(icon) : wxBitmap(FromDIP(wxSize(32, 32))));
  m_text = new wxStaticText(this, IDC_CARD_STATUS_TEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL);
  m_progress = new wxGauge(this, IDC_CARD_STATUS_PROGRESS, 100, wxDefaultPosition, wxDefaultSize,
                           wxGA_HORIZONTAL | wxGA_SMOOTH);
  m_cancel = new wxButton(this, IDC_CARD_STATUS_CANCEL, Text(271));
  m_hide = new wxButton(this, IDC_CARD_STATUS_HIDE, Text(272));
  m_dismiss = new wxButton(this, IDC_CARD_STATUS_DISMISS, Text(465));

  // The text wraps at this width; two lines fit without the window
  // growing, and fewer stand in the middle of that room.
  m_textWidth = designed.GetWidth() - 3 * margin - icon.GetWidth();
  auto* textBox = new wxBoxSizer(wxVERTICAL);
  textBox->SetMinSize(wxSize(m_textWidth, 2 * GetCharHeight() + FromDIP(4)));
  textBox->AddStretchSpacer();
  textBox->Add(m_text, 0, wxEXPAND);
  textBox->AddStretchSpacer();

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(m_icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, margin);
  top->Add(textBox, 1, wxEXPAND);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_hide, 0, wxLEFT, margin / 2);
  buttons->Add(m_cancel, 0, wxLEFT, margin / 2);
  buttons->Add(m_dismiss, 0, wxLEFT, margin / 2);
  buttons->AddStretchSpacer();

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(top, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
  all->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
  all->Add(buttons, 0, wxEXPAND | wxALL, margin);
  all->SetMinSize(designed);
  SetSizer(all);

  // As the window opens: Hide, Cancel and the progress bar hidden.
  m_hide->Hide();
  m_cancel->Hide();
  m_progress->Hide();
  Fit();
  CentreOnScreen();
}

CCardStatusDlg::CCardStatusDlg(wxWindow* parent, CCardMonitor& monitor)
    : CCardStatusDlgBase(parent), m_status(monitor.StatusPtr()) {
  // Escape does nothing; the buttons and the close box say what happens.
  SetEscapeId(wxID_NONE);
  SetAffirmativeId(wxID_NONE);
  m_progress->SetRange(100);
  m_progress->SetValue(0);
  m_status->SetContinue(true);
  m_status->Create();

  Bind(wxEVT_CLOSE_WINDOW, &CCardStatusDlg::OnClose, this);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { m_status->OnUserHide(); }, IDC_CARD_STATUS_HIDE);
  for (int id : {IDC_CARD_STATUS_CANCEL, IDC_CARD_STATUS_DISMISS})
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_status->OnUserCancel(); }, id);

  // Each change schedules one redraw; changes that come meanwhile are drawn
  // with it.
  std::weak_ptr<bool> alive = m_alive;
  auto pending = std::make_shared<std::atomic<bool>>(false);
  m_status->SetObserver([this, alive, pending] {
    if (pending->exchange(true)) return;
    platform::ui::PostToUi([this, alive, pending] {
      if (!alive.lock()) return;
      pending->store(false);
      ApplyState();
    });
  });
  ApplyState();
}

CCardStatusDlg::~CCardStatusDlg() {
  m_status->SetObserver({});
  m_alive.reset();
  m_status->Destroyed();
}

void CCardStatusDlg::OnClose(wxCloseEvent& event) {
  // Only hidden: the window lives as long as the main frame.
  if (event.CanVeto()) event.Veto();
  m_status->OnUserHide();
}

void CCardStatusDlg::ApplyState() {
  const CCardStatus::View view = m_status->GetView();
  bool relayout = false;

  if (view.statusText != m_shownText) {
    // Wrapping puts line breaks into the label: the text itself is kept.
    m_shownText = view.statusText;
    m_text->SetLabel(wxString::FromUTF8(m_shownText));
    m_text->Wrap(m_textWidth);
    relayout = true;
  }
  const wxString button = wxString::FromUTF8(view.buttonText);
  if (m_dismiss->GetLabel() != button) {
    m_dismiss->SetLabel(button);
    relayout = true;
  }

  if (view.progressShown) {
    const long range = std::clamp(view.range, 1L, static_cast<long>(INT_MAX));
    if (range != m_nRange) {
      m_progress->SetRange(static_cast<int>(range));
      m_nRange = range;
    }
    m_progress->SetValue(static_cast<int>(std::clamp(view.position, 0L, range)));
  }
  bool dismissAppeared = false;
  if (m_progress->IsShown() != view.progressShown || m_dismiss->IsShown() == view.progressShown) {
    m_progress->Show(view.progressShown);
    m_cancel->Show(view.progressShown);
    m_dismiss->Show(!view.progressShown);
    dismissAppeared = !view.progressShown;
    relayout = true;
  }
  if (relayout) {
    Layout();
    // A text of more than two lines makes the window taller, never narrower.
    const wxSize best = GetSizer()->ComputeFittingClientSize(this);
    if (best.GetHeight() > GetClientSize().GetHeight()) {
      SetClientSize(GetClientSize().GetWidth(), best.GetHeight());
      // Grown downwards: it may now reach the status bar.
      if (IsShown()) PlaceClearOfStatusBar();
    }
  }

  const bool shown = view.created && view.shown;
  if (shown != IsShown()) {
    // The first time it is placed before it shows, so it does not jump. A
    // window manager maps a window shown again where it was before, and the
    // toolkit sends no move to where it believes the window already stands:
    // after that it is placed once it is shown.
    if (shown && !m_bShownBefore) PlaceClearOfStatusBar();
    Show(shown);
    if (shown) {
      if (m_bShownBefore) PlaceClearOfStatusBar();
      m_bShownBefore = true;
      Raise();
      dismissAppeared = m_dismiss->IsShown();
    }
  }
  // Enter and Space answer the dismiss button ("OK" after a read) once it
  // is there: the Cancel that had the keys during the read is hidden at its
  // end, and they would otherwise go nowhere.
  if (shown && dismissAppeared) {
    m_dismiss->SetDefault();
    m_dismiss->SetFocus();
  }
  if (shown) Refresh();
}

void CCardStatusDlg::PlaceClearOfStatusBar() {
  auto* frame = wxDynamicCast(GetParent(), wxFrame);
  if (frame == nullptr || !frame->IsShown() || frame->IsIconized()) {
    CentreOnScreen();
    return;
  }
  const wxRect window = frame->GetScreenRect();
  const wxStatusBar* bar = frame->GetStatusBar();
  const wxRect barRect = bar != nullptr && bar->IsShown()
                             ? bar->GetScreenRect()
                             : wxRect(window.GetLeft(), window.GetBottom() + 1, window.GetWidth(), 0);
  int index = wxDisplay::GetFromWindow(frame);
  if (index == wxNOT_FOUND) index = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  // Positions here are those of the client area (the toolkit's), with the
  // window manager's caption above it. Right after a window is mapped again
  // the toolkit may report its size without the frame it then takes off:
  // the height is the larger of what it reports and what the contents need.
  const wxSize client = GetClientSize();
  const int width = std::max(GetSize().GetWidth(), client.GetWidth());
  const int height = std::max(
      {GetSize().GetHeight(), client.GetHeight(), GetSizer()->ComputeFittingClientSize(this).GetHeight()});
  const int caption = std::max(GetSize().GetHeight() - client.GetHeight(), FromDIP(28));
  const int gap = FromDIP(8);

  int x = window.GetLeft() + (window.GetWidth() - width) / 2;
  int y = window.GetTop() + (barRect.GetTop() - window.GetTop() - height) / 2;
  if (y + height > barRect.GetTop() - gap) y = barRect.GetTop() - gap - height;
  if (y - caption < area.GetTop()) {
    // No room above the bar on the screen: below the main window, or at
    // the top of the screen when it reaches the screen's foot.
    y = std::max(window.GetBottom(), barRect.GetBottom()) + 1 + gap + caption;
    if (y + height > area.GetBottom() + 1) y = area.GetTop() + caption;
  }
  x = std::clamp(x, area.GetLeft(), std::max(area.GetLeft(), area.GetRight() + 1 - width));
  Move(x, y);
}

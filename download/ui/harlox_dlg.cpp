#include "download/ui/harlox_dlg.h"

#include <wx/sizer.h>

#include <algorithm>
#include <atomic>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/page_host.h"
#include "download/vok_device.h"
#include "platform/d2xx.h"
#include "platform/ini.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {

// The background of the window and its texts (RGB 247, 247, 245).
constexpr const char* kStatusPage = "HARLOX.HTM";
// The worker's end is waited for this long when the window goes; a
// cancelled worker tells the unit and ends well within it.
constexpr auto kStopWait = std::chrono::seconds(2);

enum : int {
  kTextCaption = 1181,
  kTextGroup = 1199,
  kTextLatest = 1200,
  kTextAll = 1201,
  kTextProgress = 1202,
  kTextDownloadVu = 1203,
  kTextDownloadCard = 1204,
  kTextCancel = 1205,
  kTextDiagnostics = 1207,
  kTextNoLibrary = 1240,
  kTextMissingLibrary = 1964,
  kTextDetails = 1278,
  kTextStart = 1280,
};

std::string Text(int n) { return g_TextTable.GetText(n); }
wxString WxText(int n) { return wxString::FromUTF8(Text(n)); }

}  // namespace

// ---- controls ------------------------------------------------------------------

CHarloxDlgBase::CHarloxDlgBase(wxWindow* parent)
    : wxDialog(parent, IDD_VU_DOWNLOAD, WxText(kTextCaption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX) {
  SetBackgroundColour(StorePanelColour());
  const int margin = FromDIP(10);
  const int gap = FromDIP(6);

  auto* choice = new wxStaticBoxSizer(wxVERTICAL, this, WxText(kTextGroup));
  m_group = choice->GetStaticBox();
  m_group->SetId(IDC_VU_GROUP);
  const int days = platform::ini::ReadInt("VUDOWNLOAD", "LatestDownloadDays", 92, g_SettingsFile);
  m_latest =
      new wxRadioButton(m_group, IDC_VU_LATEST, wxString::FromUTF8(g_TextTable.FormatText(kTextLatest, days)),
                        wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_all = new wxRadioButton(m_group, IDC_VU_ALL, WxText(kTextAll));
  m_overview = new wxRadioButton(m_group, IDC_VU_OVERVIEW_ONLY, wxString());
  choice->Add(m_latest, 0, wxALL, gap);
  choice->Add(m_all, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
  choice->Add(m_overview, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);

  m_download = new wxButton(this, IDC_VU_DOWNLOAD, WxText(kTextDownloadVu));
  m_downloadCard = new wxButton(this, IDC_VU_DOWNLOAD_CARD, WxText(kTextDownloadCard));
  m_cancel = new wxButton(this, IDC_VU_CANCEL, WxText(kTextCancel));
  m_progressLabel = new wxStaticText(this, IDC_VU_PROGRESS_LABEL, WxText(kTextProgress));
  m_progress = new wxGauge(this, IDC_VU_PROGRESS, 100, wxDefaultPosition, wxDefaultSize,
                           wxGA_HORIZONTAL | wxGA_SMOOTH);
  m_diagnostics = new wxCheckBox(this, IDC_VU_DIAGNOSTICS, WxText(kTextDiagnostics));
  m_diagnosticText = new wxTextCtrl(this, IDC_VU_DIAGNOSTIC_TEXT, wxString(), wxDefaultPosition,
                                    wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
  m_page = new CPageHost(this, IDC_VU_STATUS_PAGE);
  m_page->SetMinSize(ConvertDialogToPixels(wxSize(176, 140)));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(m_download, 1, wxRIGHT, gap);
  buttons->Add(m_downloadCard, 1);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->Add(m_diagnostics, 0, wxALIGN_CENTER_VERTICAL);
  bottom->AddStretchSpacer();
  bottom->Add(m_cancel, 0);

  // The bar and its label show only during a download; their place stays.
  auto* bar = new wxBoxSizer(wxVERTICAL);
  bar->Add(m_progressLabel, 0);
  bar->Add(m_progress, 0, wxEXPAND | wxTOP, gap / 2);
  auto* barPlace = new wxBoxSizer(wxHORIZONTAL);
  barPlace->Add(0,
                m_progressLabel->GetBestSize().GetHeight() + gap / 2 + m_progress->GetBestSize().GetHeight());
  barPlace->Add(bar, 1);

  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(choice, 0, wxEXPAND);
  left->Add(buttons, 0, wxEXPAND | wxTOP, margin);
  left->Add(barPlace, 0, wxEXPAND | wxTOP, margin);
  left->Add(m_diagnosticText, 0, wxEXPAND | wxTOP, gap);
  left->AddStretchSpacer();
  left->Add(bottom, 0, wxEXPAND | wxTOP, margin);

  auto* all = new wxBoxSizer(wxHORIZONTAL);
  all->Add(left, 0, wxEXPAND | wxALL, margin);
  all->Add(m_page, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, margin);
  all->SetMinSize(ConvertDialogToPixels(wxSize(322, 154)));
  SetSizer(all);

  // Never shown: the overview choice, the diagnostic box and its lines.
  m_overview->Hide();
  m_overview->Disable();
  m_diagnostics->Hide();
  m_diagnostics->Disable();
  m_diagnosticText->Hide();
  Fit();
  CentreOnParent();
}

// ---- behaviour -------------------------------------------------------------------

CHarloxDlg* CHarloxDlg::Open(wxWindow* parent, CHarloxDlg* dialog) {
  if (dialog == nullptr) dialog = new CHarloxDlg(parent);
  dialog->LoadInterfaceLibrary();
  dialog->ShowDialog(true);
  return dialog;
}

CHarloxDlg::CHarloxDlg(wxWindow* parent) : CHarloxDlgBase(parent), m_worker(CVuDownloadWorker::Create()) {
  const wxIcon icon = LoadProgramIcon(32);
  if (icon.IsOk()) SetIcon(icon);
  m_download->SetDefault();
  // [VUDOWNLOAD] Type: 0 all activities, 1 the latest days, else the overview choice.
  switch (platform::ini::ReadInt("VUDOWNLOAD", "Type", 0, g_SettingsFile)) {
    case 0:
      m_all->SetValue(true);
      break;
    case 1:
      m_latest->SetValue(true);
      break;
    default:
      m_overview->SetValue(true);
      break;
  }
  m_diagnostics->SetValue(false);

  Bind(wxEVT_CLOSE_WINDOW, &CHarloxDlg::OnClose, this);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownloadVU(); }, IDC_VU_DOWNLOAD);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownloadCard(); }, IDC_VU_DOWNLOAD_CARD);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelDownload(); }, IDC_VU_CANCEL);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDiagnosticToggle(); }, IDC_VU_DIAGNOSTICS);

  // Each change of the worker's state schedules one redraw; changes that
  // come meanwhile are drawn with it.
  std::weak_ptr<bool> alive = m_alive;
  auto pending = std::make_shared<std::atomic<bool>>(false);
  m_worker->SetObserver([this, alive, pending] {
    if (pending->exchange(true)) return;
    platform::ui::PostToUi([this, alive, pending] {
      if (!alive.lock()) return;
      pending->store(false);
      ApplyView();
    });
  });
  m_page->SetLoadedHandler([this] { OnPageLoaded(); });
  ReloadStatusPage();
  ApplyView();
}

CHarloxDlg::~CHarloxDlg() {
  m_worker->SetObserver({});
  m_alive.reset();
  // A worker still busy after the wait ends on its own; it owns what it uses.
  m_worker->Stop(kStopWait);
}

bool CHarloxDlg::LoadInterfaceLibrary() {
  if (m_worker->LoadInterfaceLibrary()) return true;
  // Without the library the cable is reached through the serial device the
  // kernel's own driver makes for it, and a COM port never needs it: the
  // user hears of the library only when the cable chosen is plugged in and
  // has no serial device, and is told what to do then.
  if (!VOK_device_ft232::needs_library(platform::ini::ReadInt("VUDOWNLOAD", "Port", -1, g_SettingsFile)))
    return false;
  mainframe::ShowMessage(Text(kTextNoLibrary) + "\n\n" +
                             g_TextTable.FormatText(kTextMissingLibrary, platform::d2xx::LibraryName()),
                         MessageButtons::Ok, MessageIcon::Information);
  return false;
}

void CHarloxDlg::ShowDialog(bool show) {
  m_bHidden = !show;
  Show(show);
  if (show) Raise();
}

void CHarloxDlg::ReloadStatusPage() { m_page->LoadPage(kStatusPage); }

void CHarloxDlg::OnDownloadVU() {
  // The first of 117, 116, 112 that is checked.
  VuDownload::Choice choice = VuDownload::Choice::All;
  if (m_latest->GetValue() && !m_all->GetValue()) choice = VuDownload::Choice::Latest;
  if (m_overview->GetValue() && !m_all->GetValue() && !m_latest->GetValue())
    choice = VuDownload::Choice::OverviewOnly;
  m_worker->StartVuDownload(choice);
  ApplyView();
}

void CHarloxDlg::OnDownloadCard() {
  m_worker->StartCardDownload();
  ApplyView();
}

void CHarloxDlg::OnCancelDownload() {
  m_worker->Cancel();
  ShowDialog(false);
}

void CHarloxDlg::CancelRunningDownload() {
  if (m_worker->IsWorkerStarted()) m_worker->Cancel();
}

void CHarloxDlg::OnDiagnosticToggle() {
  const bool on = m_diagnostics->GetValue();
  m_worker->SetDiagnostics(on);
  m_diagnosticText->Show(on);
  Layout();
}

void CHarloxDlg::OnClose(wxCloseEvent& event) {
  // Only hidden: the window lives as long as the main frame, and a running
  // download goes on.
  if (event.CanVeto()) event.Veto();
  ShowDialog(false);
}

void CHarloxDlg::OnPageLoaded() {
  if (m_bFirstPage) {
    m_worker->SetRow(1, Text(kTextStart), {});
    InitStatusPage(Text(kTextDetails), Text(kTextStart), {});
    m_bFirstPage = false;
  }
  // Every load shows every row.
  m_bRowsShown = false;
  ApplyView();
}

void CHarloxDlg::InitStatusPage(const std::string& title, const std::string& name, const std::string& value) {
  m_page->SetElementText("TITLE", title);
  // The page has six rows; a seventh is asked for and not found.
  for (int i = 1; i <= 7; ++i) {
    m_page->SetElementText("NAME" + std::to_string(i), i == 2 ? name : std::string());
    m_page->SetElementText("VALUE" + std::to_string(i), i == 2 ? value : std::string());
  }
}

void CHarloxDlg::WriteRow(int row, const CVuDownloadWorker::Row& texts) {
  // A registration or VIN comes from the unit: drawn as the lists draw
  // names, its control and bidirectional characters by their codes.
  m_page->SetElementText("NAME" + std::to_string(row + 1), pages::ShownText(texts.name));
  m_page->SetElementText("VALUE" + std::to_string(row + 1), pages::ShownText(texts.value));
}

void CHarloxDlg::ApplyView() {
  const CVuDownloadWorker::View view = m_worker->GetView();

  if (m_page->IsLoaded()) {
    for (int row = 0; row < CVuDownloadWorker::kRows; ++row) {
      if (m_bRowsShown && view.rowVersions[row] == m_rowVersions[row]) continue;
      WriteRow(row, view.rows[row]);
      m_rowVersions[row] = view.rowVersions[row];
    }
    m_bRowsShown = true;
  }

  const bool idle = !view.downloading;
  for (wxWindow* w : {static_cast<wxWindow*>(m_download), static_cast<wxWindow*>(m_downloadCard),
                      static_cast<wxWindow*>(m_latest), static_cast<wxWindow*>(m_all)})
    if (w->IsEnabled() != idle) w->Enable(idle);
  if (m_progress->IsEnabled() == idle) m_progress->Enable(!idle);
  if (m_progress->IsShown() == idle) {
    m_progress->Show(!idle);
    m_progressLabel->Show(!idle);
  }
  const int range = std::max(view.barRange, 1);
  if (m_progress->GetRange() != range) m_progress->SetRange(range);
  const int position = std::clamp(view.position, 0, range);
  if (m_progress->GetValue() != position) m_progress->SetValue(position);

  const wxString cancel = view.cancelText.empty() ? WxText(kTextCancel) : wxString::FromUTF8(view.cancelText);
  if (m_cancel->GetLabel() != cancel) m_cancel->SetLabel(cancel);

  if (view.diagnosticsVersion != m_nDiagnosticsVersion) {
    m_nDiagnosticsVersion = view.diagnosticsVersion;
    m_diagnosticText->ChangeValue(wxString::FromUTF8(view.diagnostics));
    m_diagnosticText->SetInsertionPointEnd();
  }
}

// The main frame's part in the other windows: the navigator's commands, the
// vehicle-unit download dialog, the store's imports, the backup sheet, the
// send wizard with the copy and mail workers, the USB stick's prompt, mount
// watch and retry window.

#include <wx/weakref.h>

#include <algorithm>
#include <optional>

#include "core/text_table.h"
#include "download/ui/harlox_dlg.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/nav_frame.h"
#include "store/file_store.h"
#include "store/mailer.h"
#include "store/pomrick.h"
#include "store/ui/backup_sheet.h"
#include "store/ui/import_commands.h"
#include "store/ui/mail_progress_dlg.h"
#include "store/ui/pomrick_dialog.h"
#include "store/ui/retry_dlg.h"
#include "store/ui/transfer_wizard.h"

namespace {

// The menu and toolbar commands the navigator runs and enables.
constexpr int kNavigatorCommands[] = {ID_REPORTS,        ID_FILE_OPEN,      ID_EMAIL,     ID_FILE_DIAGNOSTICS,
                                      ID_VIEW_SMALLICON, ID_VIEW_LARGEICON, ID_VIEW_LIST, ID_VIEW_DETAILS,
                                      ID_VIEW_LINEUP,    ID_VIEW_BYNAME};

// The prepared stick's backup or transfer folder, "" while none is in.
std::string PreparedStickFolder(bool backup) {
  CPomrick finder;
  if (!finder.FindStick()) return {};
  const std::optional<std::string> folder = backup ? finder.GetBackupPath() : finder.GetTransferPath();
  return folder.value_or(std::string());
}

}  // namespace

// ---- the navigator --------------------------------------------------------------------

void CMainFrame::BindNavigatorCommands() {
  for (const int command : kNavigatorCommands) {
    Bind(
        wxEVT_MENU,
        [this, command](wxCommandEvent&) {
          if (m_pNavFrame != nullptr) m_pNavFrame->DoCommand(command);
        },
        WxId(command));
    // Without the navigator, or where it has no rule, the command is off.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
          if (m_pNavFrame == nullptr || !m_pNavFrame->UpdateCommand(event)) event.Enable(false);
        },
        WxId(command));
  }
}

void CMainFrame::OptionsChanged() {
  if (m_pNavFrame != nullptr) m_pNavFrame->OptionsChanged();
}

void CMainFrame::OnSendFilesCommand() {
  if (m_pNavFrame == nullptr || m_bBusy.load()) return;
  m_bBusy = true;
  m_pNavFrame->SendFiles(-1);
}

void CMainFrame::SendFiles(const NavSendRequest& request) {
  TransferWizardInputs inputs;
  inputs.tab = request.tab;
  inputs.total = static_cast<unsigned>(std::max(request.total, 0));
  inputs.unsent = static_cast<unsigned>(std::max(request.unsent, 0));
  inputs.selectedId = request.selectedId;
  inputs.selectedSent = request.selectedSent;
  inputs.related = static_cast<unsigned>(std::max(request.related, 1));
  inputs.relatedUnsent = static_cast<unsigned>(std::max(request.relatedUnsent, 0));
  inputs.preselect = request.callerId != -1;
  CTransferPropertySheet sheet(this, m_host.Store(), inputs);
  sheet.ShowModal();
  if (!StartChosenSend(sheet)) m_bBusy = false;
}

bool CMainFrame::StartChosenSend(const CTransferPropertySheet& sheet) {
  const int result = sheet.Result();
  const SendSelection& selection = sheet.Selection();
  if (result == kWizardToFolder || result == kWizardToStick) {
    return StartTransferThread(result, selection.omitSent, selection.related, selection.idToSend);
  }
  if (result != kWizardByEmail) return false;

  const MailFields mail = sheet.Mail();
  const SendList& list = sheet.List();
  const std::vector<std::string> attachments = AttachmentPaths(list.records);
  // The progress window belongs to this thread: made here, shown from the
  // connect on, and destroyed here once the send has returned.
  CProgressDlg* progress = mail.useMapi ? nullptr : new CProgressDlg(this);
  if (progress != nullptr) progress->SetTitle(wxString::FromUTF8(g_TextTable.GetText(980)));
  MailJob job;
  job.smtp = !mail.useMapi;
  job.sendList = list.ids;
  job.send = [mail, attachments, progress] {
    const MailOutcome outcome = SendPreparedMail(mail, attachments, progress);
    if (progress != nullptr) platform::ui::PostToUi([progress] { progress->Destroy(); });
    return outcome;
  };
  if (progress != nullptr) {
    // Shut-down, on this thread: the send stops at its next report.
    job.cancel = [window = wxWeakRef<CProgressDlg>(progress)] {
      if (window) window->OnCancel();
    };
  }
  if (StartMailThread(std::move(job))) return true;
  if (progress != nullptr) progress->Destroy();
  return false;
}

// ---- the download dialog and the store's commands ------------------------------------------

void CMainFrame::OnConnectVu() { m_VuDlg = CHarloxDlg::Open(this, m_VuDlg); }

bool CMainFrame::CanConnectVu() const { return m_VuDlg == nullptr || !m_VuDlg->IsShown(); }

bool CMainFrame::IsVuDownloadRunning() const { return m_VuDlg != nullptr && m_VuDlg->IsDownloadRunning(); }

void CMainFrame::CancelVuDownload() {
  if (m_VuDlg != nullptr) m_VuDlg->CancelRunningDownload();
}

bool CMainFrame::IsVuWorkerRunning() const { return m_VuDlg != nullptr && m_VuDlg->IsWorkerRunning(); }

void CMainFrame::OnReadVuFiles() { OnReadVuFilesCommand(this, m_host.Store()); }

void CMainFrame::OnStoreCommand(int command) {
  // Each holds the busy flag while it runs and refreshes the navigator
  // after.
  CFileStore& store = m_host.Store();
  switch (command) {
    case ID_IMPORT_FOLDERS:
      OnImportFoldersCommand(store);
      break;
    case ID_IMPORT_FILES:
      OnImportSelectedFilesCommand(this, store);
      break;
    case ID_IMPORT_OTHER:
      OnImportOtherSoftwareCommand(store);
      break;
    default:
      break;
  }
}

void CMainFrame::OnBackupCommand() {
  OnBackup([this](std::string& folder) {
    // The stick is offered where the stick feature runs; the retry window
    // asks for it when none is in.
    return RunBackupSheet(
        this, m_host.Store(), [this] { return m_StickDlg != nullptr; }, &folder);
  });
}

// ---- the USB stick ---------------------------------------------------------------------------

void CMainFrame::InitStickWatch() {
  if (!m_StickDlg) {
    m_StickDlg = std::make_unique<CPomrickDialog>(this, m_host.Store());
    m_StickDlg->RegisterArrivalCallback();
    CPomrickDialog* stick = m_StickDlg.get();
    AddWorkerToWaitFor("stick import", [stick] { return stick->IsImportRunning(); });
    AddWorkerToWaitFor("stick backup", [stick] { return stick->IsBackupRunning(); });
  }
  // Arrivals come on the watch's thread; the frame takes them on its own.
  m_mountWatch.Start([alive = m_alive](const std::string& mountPoint) {
    platform::ui::PostToUi([alive, mountPoint] {
      if (!alive->load()) return;
      if (CMainFrame* frame = GetMainFrame(); frame != nullptr && !frame->IsExiting())
        frame->OnDeviceChange(mountPoint);
    });
  });
}

void CMainFrame::CreateRetryDialog() {
  if (m_RetryDlg != nullptr) return;
  m_RetryDlg = new CRetryDlg(this);
  m_RetryDlg->Hide();
  CRetryDlg* retry = m_RetryDlg;
  StickAccess access;
  access.findFolder = PreparedStickFolder;
  access.showRetry = [retry](bool backup) {
    retry->SetMode(!backup);
    retry->ClearCancelled();
    retry->SetCaptionForMode();
    retry->ShowCentred();
  };
  access.hideRetry = [retry] { retry->Hide(); };
  access.retryCancelled = [retry] { return retry->IsCancelled(); };
  SetStickAccess(std::move(access));
}

#pragma once
// The modeless "Connect to VU" dialog (dialog 110): the choice of all
// activities or the latest days, "Download VU", "Download Card", Cancel, the
// progress bar and the status page "HARLOX.HTM". It is only a view of the
// download worker's state (download/vu_download_worker.h): the worker thread
// writes the state, the dialog draws it on the user-interface thread and
// hands the buttons back. Nothing here waits for the worker while it runs.
//
// The main frame keeps one dialog for its whole life and opens it with its
// "Connect to VU" command:
//
//   m_VuDlg = CHarloxDlg::Open(this, m_VuDlg);   // made the first time, then shown
//   ... enabled while !m_VuDlg || !m_VuDlg->IsShown()
//   ... at shut-down: m_VuDlg && m_VuDlg->IsDownloadRunning()
//
// The dialog is a child of its parent and goes with it; its destructor stops
// a running download (waiting two seconds at most: the worker needs nothing
// of this thread to end, it tells the unit and keeps what came). Cancel stops a download
// and hides the dialog; the close box and Escape only hide it (a download
// goes on).

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <memory>
#include <string>

#include "download/vu_download_worker.h"

class CPageHost;

// The controls, named and placed; no behaviour.
class CHarloxDlgBase : public wxDialog {
 public:
  explicit CHarloxDlgBase(wxWindow* parent);

 protected:
  wxStaticBox* m_group = nullptr;           // 1103
  wxRadioButton* m_latest = nullptr;        // 116
  wxRadioButton* m_all = nullptr;           // 117
  wxRadioButton* m_overview = nullptr;      // 112, hidden and disabled
  wxButton* m_download = nullptr;           // 1
  wxButton* m_downloadCard = nullptr;       // 113
  wxButton* m_cancel = nullptr;             // 114
  wxStaticText* m_progressLabel = nullptr;  // 1104
  wxGauge* m_progress = nullptr;            // 1000
  wxCheckBox* m_diagnostics = nullptr;      // 115, hidden and disabled
  wxTextCtrl* m_diagnosticText = nullptr;   // 1060, hidden
  CPageHost* m_page = nullptr;              // 1119
};

class CHarloxDlg : public CHarloxDlgBase {
 public:
  // The main frame's "Connect to VU": the dialog made with parent when
  // dialog is null, its interface library loaded (text 1240 in a box when it
  // is missing), then shown and raised. The dialog.
  static CHarloxDlg* Open(wxWindow* parent, CHarloxDlg* dialog);

  explicit CHarloxDlg(wxWindow* parent);
  ~CHarloxDlg() override;

  // True when the FTDI D2XX library is loaded; otherwise the message box
  // with text 1240 and false (downloads through a COM port still work).
  bool LoadInterfaceLibrary();
  // Shows or hides the dialog; hidden by the user counts as hidden.
  void ShowDialog(bool show);
  // Loads the status page again.
  void ReloadStatusPage();
  // The worker is inside its download loop.
  bool IsDownloadRunning() const { return m_worker->IsDownloadRunning(); }
  // A worker thread exists (until the very end of its download).
  bool IsWorkerRunning() const { return m_worker->IsWorkerStarted(); }
  // The program closes: a running download is cancelled, as by Cancel,
  // without hiding the window; nothing happens without one.
  void CancelRunningDownload();

  // For tests: the worker and the page.
  CVuDownloadWorker& Worker() { return *m_worker; }
  CPageHost& StatusPage() { return *m_page; }
  // The view drawn now (the observer draws soon after each change).
  void ApplyView();

 private:
  void OnDownloadVU();
  void OnDownloadCard();
  void OnCancelDownload();
  void OnDiagnosticToggle();
  void OnClose(wxCloseEvent& event);
  void OnPageLoaded();
  void InitStatusPage(const std::string& title, const std::string& name, const std::string& value);
  void WriteRow(int row, const CVuDownloadWorker::Row& texts);

  std::shared_ptr<CVuDownloadWorker> m_worker;
  bool m_bHidden = false;
  bool m_bFirstPage = true;
  // What the page and the controls show now.
  std::array<uint32_t, CVuDownloadWorker::kRows> m_rowVersions{};
  bool m_bRowsShown = false;
  uint32_t m_nDiagnosticsVersion = 0;
  // Ends with the window: a redraw scheduled before it went is dropped.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

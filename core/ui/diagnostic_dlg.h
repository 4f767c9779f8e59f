#pragma once
// The "File Diagnostics" window: one card or vehicle-unit download file as
// the tree of all its elements and fields, filled by the structure decode
// while the window is open.
//
// The decode runs on the program's decode thread and hands its items over in
// batches (BatchingDecodeSink); the window takes them on a short timer, a
// limited number each turn, so a vehicle-unit file's many thousands of items
// fill in while the window goes on answering input and painting. Closing the
// window (OK, the close box, Escape) stops the decode at once; nothing of it
// reaches the tree afterwards.
//
// Opening it: ShowFileDiagnostics below, from the display window's and the
// navigator's File Diagnostics command.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode_batch_sink.h"

class CDiagnosticDlg : public wxDialog {
 public:
  // Items put into the tree on one turn of the fill, and the pause between
  // turns in which the window handles everything else.
  static constexpr std::size_t kFillBudget = 2000;
  static constexpr int kFillPauseMs = 10;

  explicit CDiagnosticDlg(wxWindow* parent);
  ~CDiagnosticDlg() override;  // stops a decode of this window still running

  // The file to show; the bytes stay the caller's and must stay valid while
  // the window is open. Set before the window is shown: showing it starts
  // the decode.
  void SetFileBytes(const uint8_t* bytes, std::size_t length);

  wxTreeCtrl* GetTree() const { return m_tree; }
  wxButton* GetOkButton() const { return m_ok; }
  // True from the start of the decode until its end has reached the tree;
  // false once it is stopped.
  bool IsFilling() const;
  // How the decode that reached the tree ended (Stopped until one did).
  DecodeWalkResult GetResult() const { return m_result; }
  // Items of the decode now in the tree.
  std::size_t GetItemCount() const { return m_items.size(); }
  // For tests: a smaller fill budget makes the fill take many turns.
  void SetFillBudget(std::size_t items) { m_fillBudget = items ? items : 1; }
  const BatchingDecodeSink& GetSink() const { return m_sink; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnFillTimer(wxTimerEvent& event);
  void OnBatchesWaiting();

  // Widens the window for the tree's top-level lines of the file.
  void FitTopLevelLines();
  void StartDecode();
  void StopDecode();
  void Fill();
  void AddItems(const std::vector<DecodeBatchItem>& items);
  // Shows a card check's message and lets the walk go on; false when the
  // window went away while the message was up.
  bool ShowMessage(const DecodeBatch& batch);

  BatchingDecodeSink m_sink;
  wxTreeCtrl* m_tree = nullptr;
  wxButton* m_ok = nullptr;
  wxTimer m_fillTimer;
  const uint8_t* m_bytes = nullptr;
  std::size_t m_length = 0;
  wxTreeItemId m_root;
  std::vector<wxTreeItemId> m_items;  // by the decode's handle - 1
  uint64_t m_decode = 0;
  bool m_filling = false;
  bool m_inMessage = false;
  DecodeWalkResult m_result = DecodeWalkResult::Stopped;
  std::size_t m_fillBudget = kFillBudget;
};

// Shows the File Diagnostics window for a file's bytes, modally over parent
// (may be null), and returns when the user has closed it. The bytes need to
// stay valid only until it returns.
void ShowFileDiagnostics(wxWindow* parent, const uint8_t* bytes, std::size_t length);
// The same for a file on disk; false, and nothing shown, when it cannot be
// read.
bool ShowFileDiagnosticsFile(wxWindow* parent, const std::string& path);

#pragma once
// The USB-stick feature in the main frame: CPomrickDialog is the frame's
// member m_StickDlg. It lives as long as the frame; its prompt window
// (dialog 281, CPomrickPrompt) exists only while a question is shown.
//
// How the main frame uses it (all on the user-interface thread):
//
//   m_StickDlg = std::make_unique<CPomrickDialog>(this, store);
//   m_StickDlg->RegisterArrivalCallback();        // start-up: installs the
//                                                 // volume-arrival handler
//   // the mount watch reports new removable volumes on its own thread:
//   m_mountWatch.Start([alive = m_alive](const std::string& mountPoint) {
//     platform::ui::PostToUi([alive, mountPoint] {
//       if (*alive) frame->OnDeviceChange(mountPoint);  // frame still there
//     });
//   });
//   // OnDeviceChange asks the handler first (OfferArrivedVolume); true = a
//   // prepared stick, the frame then does nothing else with the volume;
//   // false: the frame searches it for vehicle-unit folders.
//   // shut-down, after m_bClosing is set (the workers stop at their next file):
//   m_mountWatch.Stop();
//   m_StickDlg->WaitForWorkers(std::chrono::milliseconds(5000));
//   m_StickDlg.reset();                           // removes the handler
//
// An arrival shows the import prompt ("Import %u file(s)?") and the backup
// prompt modally, or starts the import and backup workers at once, as
// [POMRICK] says; the rules are PomrickArrival's (store/pomrick_arrival.h).
// The backup sheet and the send wizard find the stick themselves with
// CPomrick (store/pomrick.h).

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <chrono>
#include <memory>
#include <string>

#include "store/pomrick_arrival.h"

class CFileStore;

// The prompt window, dialog 281: the program's big icon, the question, the
// check box and Yes / No.
class CPomrickPrompt : public wxDialog {
 public:
  // mode 0 (import) asks about count files; mode 1 (backup) about all files.
  CPomrickPrompt(wxWindow* parent, StickPromptMode mode, unsigned count);

  // Shows the window modally; the answer.
  StickPromptAnswer Ask();

  wxStaticText* Question() const { return m_text; }
  wxCheckBox* Automatic() const { return m_auto; }
  wxButton* YesButton() const { return m_yes; }
  wxButton* NoButton() const { return m_no; }

 private:
  wxStaticText* m_text = nullptr;
  wxCheckBox* m_auto = nullptr;
  wxButton* m_yes = nullptr;
  wxButton* m_no = nullptr;
};

class CPomrickDialog {
 public:
  // parent: the main frame, owner of the prompts.
  CPomrickDialog(wxWindow* parent, CFileStore& store);
  // Removes the volume-arrival handler when it installed one.
  ~CPomrickDialog();
  CPomrickDialog(const CPomrickDialog&) = delete;
  CPomrickDialog& operator=(const CPomrickDialog&) = delete;

  // Installs OnVolumeArrival as the main frame's volume-arrival handler.
  void RegisterArrivalCallback();
  bool IsRegistered() const { return m_bRegistered; }

  // The handler (user-interface thread): true for a prepared stick.
  bool OnVolumeArrival(const std::string& drive);

  bool StartImportThread() { return m_arrival.StartImportThread(); }
  bool StartBackupThread() { return m_arrival.StartBackupThread(); }
  bool IsImportRunning() const { return m_arrival.IsImportRunning(); }
  bool IsBackupRunning() const { return m_arrival.IsBackupRunning(); }
  // For shut-down: true when neither worker runs any more.
  bool WaitForWorkers(std::chrono::milliseconds timeout) { return m_arrival.WaitForWorkers(timeout); }

  // The prompt on screen, or null (tests answer it).
  CPomrickPrompt* CurrentPrompt() const { return m_prompt; }

 private:
  StickPromptAnswer Ask(StickPromptMode mode, unsigned count);

  wxWindow* m_parent;
  CPomrickPrompt* m_prompt = nullptr;
  bool m_bRegistered = false;
  PomrickArrival m_arrival;
};

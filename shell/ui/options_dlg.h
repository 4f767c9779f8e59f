#pragma once
// COptionsDlg: the Options command's dialog, eight pages in a notebook (card
// reading, VU reading, e-mail, download reminders, file types, USB stick,
// general, display) with "Reset to default values" and Help at the left and
// OK and Cancel at the right.
//
// Each page reads its settings the first time it is shown. OK writes all or
// nothing: first every shown page accepts its values (a data folder must be
// usable and the user is asked whether its old files are copied, the
// reminder days must be numbers from 0 to 999, the password must be
// protected); a page that refuses is brought to the front and nothing at all
// has been written. Only then are the values written, in the pages' save
// order (card, VU, e-mail, reminders, file types, general, USB stick,
// display). Cancel and the close box write nothing. What must happen after
// the dialog (copying the files of an old data folder into the store, the
// question whether to restart for a new language) is done by
// RunOptionsDialog once the dialog has closed, so the store's progress
// window can be used.
//
// The application's Options command:
//
//   const OptionsOutcome o = RunOptionsDialog(mainFrame, m_FileStore, m_CardMonitor);
//   if (o.restartRequested) ... close the program and start it again with "-RESTART"
//   if (o.accepted) ... refresh the reading pane, the navigator, the file associations

#include <wx/dialog.h>

#include <array>

#include "shell/options_settings.h"
#include "shell/ui/options_pages.h"

class CCardMonitor;
class CFileStore;
class wxNotebook;

class COptionsDlg : public wxDialog {
 public:
  static constexpr int kPages = 8;

  // owner: the main frame (the dialog's parent and the owner of its
  // questions). run: shared by the pages for this one run.
  COptionsDlg(wxWindow* owner, OptionsRun& run);

  // The pages in tab order.
  COptionsPage* Page(int index) const { return m_pages[index]; }
  int CurrentPage() const;
  void SelectPage(int index);

  COptionsCard* CardPage() const { return m_card; }
  COptionsVU* VuPage() const { return m_vu; }
  COptionsEmailConfig* EmailPage() const { return m_email; }
  COptionsReminders* RemindersPage() const { return m_reminders; }
  COptionsFileTypes* FileTypesPage() const { return m_fileTypes; }
  COptionsPomrick* PomrickPage() const { return m_pomrick; }
  COptionsGeneral* GeneralPage() const { return m_general; }
  COptionsDisplay* DisplayPage() const { return m_display; }
  wxNotebook* Notebook() const { return m_notebook; }

  // The buttons' actions, as a click runs them.
  void OnOk();
  void OnReset();
  void OnHelp();

 private:
  void EndWith(int code);

  OptionsRun& m_run;
  wxNotebook* m_notebook = nullptr;
  COptionsCard* m_card = nullptr;
  COptionsVU* m_vu = nullptr;
  COptionsEmailConfig* m_email = nullptr;
  COptionsReminders* m_reminders = nullptr;
  COptionsFileTypes* m_fileTypes = nullptr;
  COptionsPomrick* m_pomrick = nullptr;
  COptionsGeneral* m_general = nullptr;
  COptionsDisplay* m_display = nullptr;
  std::array<COptionsPage*, kPages> m_pages{};
};

// The Options command: the dialog run modally over owner (the main frame),
// then the imports of old data folders the user asked for and, when the
// language changed, the question text 209 whether to restart now. The
// outcome says what was written and whether the program is to close and
// start again with "-RESTART" (the caller does that; nothing restarts here).
OptionsOutcome RunOptionsDialog(wxWindow* owner, CFileStore& store, CCardMonitor& monitor);

// After an accepted dialog: the imports and the restart question.
void FinishOptions(OptionsRun& run, CFileStore& store);

#pragma once
// The behaviour of the options dialog's eight pages: each reads its settings
// the first time it is shown, follows its check boxes and buttons, accepts
// its values on OK (checks and questions, nothing written) and writes them
// once every page has accepted (shell/options_settings.h).

#include <string>
#include <vector>

#include "core/text_table.h"
#include "shell/options_settings.h"
#include "shell/ui/options_pages_base.h"

class CCardMonitor;

// What one run of the dialog shares between its pages.
struct OptionsRun {
  CCardMonitor* monitor = nullptr;  // the reader list and the reader choice; none: no reader list
  OptionsOutcome outcome;
  // Old data folders whose files the user wants copied into the store;
  // imported once the dialog has closed, the card folder first.
  std::vector<std::string> importFolders;
};

class COptionsCard : public COptionsCardBase {
 public:
  COptionsCard(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  bool Accept() override;
  void Apply() override;
  CardOptions Values() const;

 protected:
  void Load() override;

 private:
  void FollowAutoRead();
  OptionsRun& m_run;
  CardOptions m_loaded;
  int m_nLoadedReader = -1;
  bool m_bImportOld = false;
};

class COptionsVU : public COptionsVUBase {
 public:
  COptionsVU(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  bool Accept() override;
  void Apply() override;
  VuOptions Values() const;

 protected:
  void Load() override;

 private:
  void ShowValues(const VuOptions& options);
  OptionsRun& m_run;
  std::vector<int> m_ports;  // the port of each list entry, -1 "Auto"
  bool m_bImportOld = false;
};

class COptionsEmailConfig : public COptionsEmailConfigBase {
 public:
  COptionsEmailConfig(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  bool Accept() override;
  void Apply() override;
  EmailOptions Values() const;

 protected:
  void Load() override;

 private:
  void FollowSender();
  std::string m_strStoredPassword;  // the accepted password's protected form
};

class COptionsReminders : public COptionsRemindersBase {
 public:
  COptionsReminders(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  bool Accept() override;
  void Apply() override;

 protected:
  void Load() override;

 private:
  void ShowValues(const ReminderOptions& options);
  OptionsRun& m_run;
  ReminderOptions m_loaded;
  ReminderOptions m_accepted;
};

class COptionsFileTypes : public COptionsFileTypesBase {
 public:
  COptionsFileTypes(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  void Apply() override;

 protected:
  void Load() override;

 private:
  OptionsRun& m_run;
  FileTypeOptions m_loaded;
};

class COptionsPomrick : public COptionsPomrickBase {
 public:
  COptionsPomrick(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  void Apply() override;

 protected:
  void Load() override;

 private:
  void ShowValues(const PomrickSettings& settings);
  void FillDrives();
  void CreateStick();
  std::vector<std::string> m_drives;
};

class COptionsGeneral : public COptionsGeneralBase {
 public:
  COptionsGeneral(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  void Apply() override;

 protected:
  void Load() override;

 private:
  void FillLanguages();
  OptionsRun& m_run;
  LanguageList m_languages;
  bool m_bStartChanged = false;
};

class COptionsDisplay : public COptionsDisplayBase {
 public:
  COptionsDisplay(wxWindow* parent, OptionsRun& run);
  void Reset() override;
  void Apply() override;

 protected:
  void Load() override;

 private:
  OptionsRun& m_run;
  bool m_bLoaded = false;
};

/*
 * Moves option values between the settings file and the controls of the dialog's pages. Load fills
 * the controls, and several pages keep a copy of what they loaded. Apply reads the controls again,
 * saves them and, where something changed, raises a flag in the shared OptionsRun for the code
 * that runs after the dialog. Accept has to run before Apply, because the import answer, the
 * protected password and the parsed reminder days pass from one to the other in members. Setting
 * these controls from code sends no event, so methods that fill them also update the dependent
 * ones.
 */
#include "shell/ui/options_pages.h"

#include <wx/filedlg.h>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/settings.h"
#include "download/card_monitor.h"
#include "download/com_ports.h"
#include "download/ui/reader_combo.h"
#include "shell/autostart.h"
#include "store/folder_picker.h"
#include "store/pomrick.h"

using options_ui::Text;

namespace {

std::string Utf8(const wxString& text) { return text.utf8_string(); }
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// The folder edit's text differs from the stored folder. Folders on this
// system are told apart by their letter case too.
bool FolderChanged(const std::string& edited, const std::string& stored) {
  return ResolveFolder(edited) != ResolveFolder(stored);
}

// OK with a changed data folder: the folder must be usable, then the user
// says whether the files of the old folder are to be copied into the store
// (kindText names the files). False when the folder is refused or the user
// cancels; importOld says Yes.
bool AcceptDataFolder(wxTextCtrl* edit, const std::string& stored, int kindText, bool& importOld) {
  // OK can be pressed again after a page has refused, so a Yes from an earlier attempt must not
  // survive into this one.
  importOld = false;
  const std::string folder = Utf8(edit->GetValue());
  if (!FolderChanged(folder, stored)) return true;
  bool accepted = false;
  // The question comes only after the folder has passed the check. A folder that fails it skips
  // the switch and is refused like a Cancel, with the focus put back in the edit. kindText is
  // itself a text number: for the card page, text 1061 is inserted into text 1060.
  if (CheckFolderWritable(ResolveFolder(folder))) {
    switch (mainframe::ShowMessage(g_TextTable.FormatText(1060, g_TextTable.GetText(kindText)),
                                   MessageButtons::YesNoCancel, MessageIcon::Question)) {
      case MessageAnswer::Yes:
        importOld = true;
        accepted = true;
        break;
      case MessageAnswer::No:
        accepted = true;
        break;
      default:
        break;
    }
  }
  if (!accepted) edit->SetFocus();
  return accepted;
}

// Stores a changed data folder; the old one is to be imported when the user
// said so.
void ApplyDataFolder(const std::string& folder, const std::string& old, bool (*store)(const std::string&),
                     bool importOld, OptionsRun& run) {
  // The old folder is queued only after the new one has been stored. If store returns false,
  // neither the flag nor the import entry is set, so no import follows from a change that failed.
  if (!FolderChanged(folder, old) || !store(folder)) return;
  run.outcome.dataFoldersChanged = true;
  if (importOld) run.importFolders.push_back(old);
}

void Browse(wxTextCtrl* edit, int titleText) {
  std::string folder = Utf8(edit->GetValue());
  CFolderPicker picker(folder);
  if (picker.Browse(g_TextTable.GetText(titleText), folder)) edit->ChangeValue(Wx(folder));
}

// The formats are listed when the page is made, so the dialog is sized for
// them; the page's settings choose one when it is first shown.
void FillFormats(wxChoice* choice, const std::vector<std::string>& formats) {
  for (const auto& f : formats) choice->Append(Wx(f));
  // The cached best size may date from the empty list, so it is dropped before measuring. The
  // minimum only grows: a choice made 260 wide whose longest format needs 300 becomes 300, while
  // one that needs 200 stays at 260.
  choice->InvalidateBestSize();
  choice->SetMinSize(wxSize(std::max(choice->GetMinSize().x, choice->GetBestSize().x), -1));
}

// A dependent check box: usable only while its feature is on, cleared when
// the feature goes off.
void FollowFeature(wxCheckBox* feature, wxCheckBox* dependent) {
  // The tick is cleared as well as greyed, because the pages read greyed boxes too when they save,
  // and a leftover tick would be written.
  if (!feature->GetValue()) dependent->SetValue(false);
  dependent->Enable(feature->GetValue());
}

}  // namespace

// ---- page 1: card reading ------------------------------------------------------------

COptionsCard::COptionsCard(wxWindow* parent, OptionsRun& run) : COptionsCardBase(parent), m_run(run) {
  FillFormats(m_format, CardNameFormats());
  // The base class fitted the page while the format list was still empty, so the size hints are
  // worked out again now that the list may have become wider.
  GetSizer()->SetSizeHints(this);
  m_autoRead->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FollowAutoRead(); });
  m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ::Browse(m_folder, 127); });
}

void COptionsCard::Load() {
  m_loaded = LoadCardOptions(g_SettingsFile);
  if (m_run.monitor) FillReaderCombo(*m_reader, *m_run.monitor);
  // Taken after the list is filled. If the list stays empty this is -1, which Apply then finds
  // again, so no reader change is reported.
  m_nLoadedReader = m_reader->GetSelection();
  m_format->SetSelection(m_loaded.nameFormat);
  m_folder->ChangeValue(Wx(m_loaded.folder));
  m_autoRead->SetValue(m_loaded.autoRead);
  m_autoShow->SetValue(m_loaded.autoShow);
  m_autoShow->Enable(m_loaded.autoRead);
  m_updateLast->SetValue(m_loaded.updateLastDownload);
}

void COptionsCard::FollowAutoRead() { FollowFeature(m_autoRead, m_autoShow); }

void COptionsCard::Reset() {
  const CardOptions d = DefaultCardOptions();
  m_folder->ChangeValue(Wx(d.folder));
  m_format->SetSelection(d.nameFormat);
  m_autoRead->SetValue(true);
  m_autoShow->SetValue(true);
  // SetValue sends no check box event, so FollowAutoRead does not run and the box has to be
  // enabled by hand.
  m_autoShow->Enable();
  m_updateLast->SetValue(false);
  if (m_reader->GetCount() > 0) m_reader->SetSelection(0);
}

CardOptions COptionsCard::Values() const {
  CardOptions v;
  v.autoRead = m_autoRead->GetValue();
  v.autoShow = m_autoShow->GetValue();
  v.updateLastDownload = m_updateLast->GetValue();
  v.nameFormat = std::max(0, m_format->GetSelection());
  v.folder = Utf8(m_folder->GetValue());
  return v;
}

bool COptionsCard::Accept() { return AcceptDataFolder(m_folder, GetCardDataDirectory(), 1061, m_bImportOld); }

void COptionsCard::Apply() {
  const CardOptions v = Values();
  ApplyDataFolder(v.folder, GetCardDataDirectory(), &SetCardDataDirectory, m_bImportOld, m_run);
  SaveCardOptions(v, g_SettingsFile);
  if (m_run.monitor) ApplyReaderChoice(*m_reader, *m_run.monitor);
  // The folder is taken out of the comparison, since ApplyDataFolder reports it through its own
  // flag. Changing only the folder therefore sets dataFoldersChanged alone, while picking another
  // reader or format sets cardReadingChanged.
  CardOptions compared = v;
  compared.folder = m_loaded.folder;
  if (compared != m_loaded || m_reader->GetSelection() != m_nLoadedReader)
    m_run.outcome.cardReadingChanged = true;
}

// ---- page 2: vehicle-unit reading -----------------------------------------------------------

COptionsVU::COptionsVU(wxWindow* parent, OptionsRun& run) : COptionsVUBase(parent), m_run(run) {
  FillFormats(m_format, VuNameFormats());
  GetSizer()->SetSizeHints(this);
  // The rule is applied to a full set of values read from the page, but ShowValues writes back
  // only the three check boxes, so the folder, port and format stay as the user has them.
  m_autoRead->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    VuOptions v = Values();
    ApplyVuAutoReadRule(v);
    ShowValues(v);
  });
  m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ::Browse(m_folder, 212); });
}

void COptionsVU::Load() {
  const VuOptions v = LoadVuOptions(g_SettingsFile);
  std::vector<int> ports;
  std::vector<std::string> descriptions, paths, details;
  EnumerateComPorts(ports, descriptions, &paths);
  for (std::size_t i = 0; i < ports.size(); ++i) details.push_back(PortDetails(paths[i], descriptions[i]));
  const PortChoiceList list =
      BuildPortChoices(ports, v.port, details, platform::ports::ComDevicePath(v.port, g_SettingsFile));
  // The list and m_ports are rebuilt together and stay index for index, because Values turns the
  // selected position back into a port number through m_ports.
  m_port->Clear();
  m_ports.clear();
  for (const PortChoice& c : list.entries) {
    m_port->Append(Wx(c.text));
    m_ports.push_back(c.port);
  }
  m_port->SetSelection(list.selected);
  m_format->SetSelection(v.nameFormat);
  m_folder->ChangeValue(Wx(v.folder));
  ShowValues(v);
}

void COptionsVU::ShowValues(const VuOptions& v) {
  m_autoRead->SetValue(v.autoRead);
  m_autoDelete->SetValue(v.autoDelete);
  m_autoShow->SetValue(v.autoShow);
  m_autoDelete->Enable(v.autoRead);
  m_autoShow->Enable(v.autoRead);
}

void COptionsVU::Reset() {
  const VuOptions d = DefaultVuOptions();
  m_folder->ChangeValue(Wx(d.folder));
  ShowValues(d);
  m_port->SetSelection(0);
  m_format->SetSelection(d.nameFormat);
}

VuOptions COptionsVU::Values() const {
  VuOptions v;
  v.autoRead = m_autoRead->GetValue();
  v.autoDelete = m_autoDelete->GetValue();
  v.autoShow = m_autoShow->GetValue();
  const int port = m_port->GetSelection();
  // With m_ports holding -1, 1 and 3, position 2 gives port 3. No selection, or a position past
  // the end, gives -1, the same value as the Auto entry.
  v.port = port >= 0 && static_cast<std::size_t>(port) < m_ports.size() ? m_ports[port] : -1;
  v.nameFormat = m_format->GetSelection();
  v.folder = Utf8(m_folder->GetValue());
  return v;
}

bool COptionsVU::Accept() { return AcceptDataFolder(m_folder, GetVUDataDirectory(), 1062, m_bImportOld); }

void COptionsVU::Apply() {
  const VuOptions v = Values();
  ApplyDataFolder(v.folder, GetVUDataDirectory(), &SetVUDataDirectory, m_bImportOld, m_run);
  SaveVuOptions(v, g_SettingsFile);
}

// ---- page 3: e-mail ----------------------------------------------------------------------------

// The e-mail page changes nothing the dialog's caller acts on.
COptionsEmailConfig::COptionsEmailConfig(wxWindow* parent, OptionsRun& /*run*/)
    : COptionsEmailConfigBase(parent) {
  for (wxRadioButton* r : {m_mapi, m_builtIn})
    r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { FollowSender(); });
  m_caFileBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog pick(this, m_caFileLabel->GetLabel(), wxString(), m_caFile->GetValue(),
                      "*.pem;*.crt;*.cer|*.pem;*.crt;*.cer|*|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (pick.ShowModal() == wxID_OK) m_caFile->ChangeValue(pick.GetPath());
  });
}

void COptionsEmailConfig::Load() {
  const EmailOptions o = LoadEmailOptions(g_SettingsFile);
  m_from->ChangeValue(Wx(o.from));
  m_to->ChangeValue(Wx(o.to));
  m_server->ChangeValue(Wx(o.server));
  m_user->ChangeValue(Wx(o.userName));
  m_password->ChangeValue(Wx(o.password));
  m_subject->ChangeValue(Wx(o.subject));
  m_allowPlain->SetValue(o.allowPlainLogin);
  m_caFile->ChangeValue(Wx(o.caFile));
  (o.mapi ? m_mapi : m_builtIn)->SetValue(true);
  FollowSender();
}

void COptionsEmailConfig::FollowSender() {
  // The desktop's mail program has its own sender and server: those fields
  // are greyed but keep their values, which are still saved.
  const bool own = m_builtIn->GetValue();
  for (wxWindow* w : std::initializer_list<wxWindow*>{m_from, m_fromLabel, m_server, m_serverLabel, m_user,
                                                      m_userLabel, m_password, m_passwordLabel, m_allowPlain,
                                                      m_caFileLabel, m_caFile, m_caFileBrowse})
    w->Enable(own);
}

// Puts back only the sender choice and the subject on the page, so the addresses, server, login
// and certificate file typed by the user stay in their fields.
void COptionsEmailConfig::Reset() {
  EmailOptions o = Values();
  ResetEmailOptions(o);
  m_builtIn->SetValue(true);
  m_subject->ChangeValue(Wx(o.subject));
  FollowSender();
}

EmailOptions COptionsEmailConfig::Values() const {
  EmailOptions o;
  o.mapi = m_mapi->GetValue();
  o.from = Utf8(m_from->GetValue());
  o.to = Utf8(m_to->GetValue());
  o.server = Utf8(m_server->GetValue());
  o.userName = Utf8(m_user->GetValue());
  o.password = Utf8(m_password->GetValue());
  o.subject = Utf8(m_subject->GetValue());
  o.allowPlainLogin = m_allowPlain->GetValue();
  o.caFile = Utf8(m_caFile->GetValue());
  return o;
}

bool COptionsEmailConfig::Accept() {
  // The protected form is made now, while OK can still be refused, and is kept in
  // m_strStoredPassword for Apply. Making it in Apply would let a failure come after other pages
  // had already written.
  const std::optional<std::string> stored = ProtectPassword(Values().password);
  if (!stored) {
    mainframe::ShowMessage(g_TextTable.GetText(841), MessageButtons::Ok, MessageIcon::Warning);
    m_password->SetFocus();
    return false;
  }
  m_strStoredPassword = *stored;
  return true;
}

void COptionsEmailConfig::Apply() { SaveEmailOptions(Values(), m_strStoredPassword, g_SettingsFile); }

// ---- page 4: download reminders ----------------------------------------------------------------------

COptionsReminders::COptionsReminders(wxWindow* parent, OptionsRun& run)
    : COptionsRemindersBase(parent), m_run(run) {
  for (int i = 0; i < kRows; ++i) {
    // The field and the arrows keep each other in step. ChangeValue sends no text event, so a
    // click on the arrows does not come back through the handler below. i is captured by value
    // because the handlers run after the loop has ended.
    m_spins[i]->Bind(wxEVT_SPIN, [this, i](wxSpinEvent& event) {
      m_days[i]->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
    m_days[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) {
      // Text that does not parse leaves the arrows at their last value while the user types;
      // Accept is where it is refused.
      if (const auto days = ParseReminderDays(Utf8(m_days[i]->GetValue()))) m_spins[i]->SetValue(*days);
    });
  }
}

void COptionsReminders::Load() {
  m_loaded = LoadReminderOptions(g_SettingsFile);
  ShowValues(m_loaded);
}

void COptionsReminders::ShowValues(const ReminderOptions& o) {
  // This order has to match the rows built in the base class: card amber, card red, VU amber, VU
  // red. Accept rebuilds the options in the same order.
  const int values[kRows] = {o.amberCard, o.redCard, o.amberVu, o.redVu};
  for (int i = 0; i < kRows; ++i) {
    m_days[i]->ChangeValue(wxString::Format("%d", values[i]));
    m_spins[i]->SetValue(std::clamp(values[i], 0, kReminderMaxDays));
  }
}

void COptionsReminders::Reset() { ShowValues(ReminderOptions{}); }

bool COptionsReminders::Accept() {
  int values[kRows] = {};
  for (int i = 0; i < kRows; ++i) {
    const std::optional<int> days = ParseReminderDays(Utf8(m_days[i]->GetValue()));
    if (!days) {
      mainframe::ShowMessage(g_TextTable.FormatText(1027, 0, kReminderMaxDays), MessageButtons::Ok,
                             MessageIcon::Warning);
      m_days[i]->SetFocus();
      m_days[i]->SelectAll();
      return false;
    }
    values[i] = *days;
  }
  m_accepted = {values[0], values[1], values[2], values[3]};
  return true;
}

void COptionsReminders::Apply() {
  SaveReminderOptions(m_accepted, g_SettingsFile);
  if (m_accepted != m_loaded) m_run.outcome.remindersChanged = true;
}

// ---- page 5: file types ----------------------------------------------------------------------------------

COptionsFileTypes::COptionsFileTypes(wxWindow* parent, OptionsRun& run)
    : COptionsFileTypesBase(parent), m_run(run) {}

void COptionsFileTypes::Load() {
  m_loaded = LoadFileTypeOptions(g_SettingsFile);
  m_esm->SetValue(m_loaded.esm);
  m_ddd->SetValue(m_loaded.ddd);
  m_tgd->SetValue(m_loaded.tgd);
}

void COptionsFileTypes::Reset() {
  for (wxCheckBox* c : {m_esm, m_ddd, m_tgd}) c->SetValue(true);
}

void COptionsFileTypes::Apply() {
  const FileTypeOptions o{m_esm->GetValue(), m_ddd->GetValue(), m_tgd->GetValue()};
  SaveFileTypeOptions(o, g_SettingsFile);
  if (o != m_loaded) m_run.outcome.fileTypesChanged = true;
}

// ---- page 6: USB stick ------------------------------------------------------------------------------------

// Nor does the stick page: a stick it prepares is ready at once.
COptionsPomrick::COptionsPomrick(wxWindow* parent, OptionsRun& /*run*/) : COptionsPomrickBase(parent) {
  m_import->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FollowFeature(m_import, m_importQuiet); });
  m_backup->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FollowFeature(m_backup, m_backupQuiet); });
  // The list is read anew each time it drops down, so a stick plugged in while the dialog is open
  // can be chosen.
  m_drive->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) { FillDrives(); });
  m_create->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CreateStick(); });
}

void COptionsPomrick::Load() {
  ShowValues(LoadPomrickOptions(g_SettingsFile));
  FillDrives();
}

void COptionsPomrick::ShowValues(const PomrickSettings& s) {
  m_import->SetValue(s.autoImportIn);
  m_importQuiet->SetValue(s.autoImportPromptOff);
  m_backup->SetValue(s.autoBackUp);
  m_backupQuiet->SetValue(s.autoBackUpPromptOff);
  // Unlike FollowFeature, this leaves a dependent tick alone, so a stored one is shown greyed, and
  // saved again, while its feature is off.
  m_importQuiet->Enable(s.autoImportIn);
  m_backupQuiet->Enable(s.autoBackUp);
}

void COptionsPomrick::FillDrives() {
  CPomrick finder;
  finder.ListRemovableDrives();
  m_drives.clear();
  m_drive->Clear();
  for (const std::string& drive : finder.m_Drives) {
    // Empty names are left out of both lists, which keeps m_drives and the combo index for index
    // for CreateStick. With "" and then "/media/a" found, entry 0 of both is "/media/a".
    if (drive.empty()) continue;
    m_drives.push_back(drive);
    m_drive->Append(Wx(DriveChoiceText(drive, GetVolumeLabel(drive))));
  }
  if (!m_drives.empty()) m_drive->SetSelection(0);
}

// Works at once from the button and does not wait for OK. It ends in one message: no drive chosen
// (1486), ready (1487), ready but without its label (1148 or 1149), or failed (1488).
void COptionsPomrick::CreateStick() {
  const std::string caption = g_TextTable.GetText(1480);
  const int selected = m_drive->GetSelection();
  if (selected < 0 || static_cast<std::size_t>(selected) >= m_drives.size()) {
    mainframe::ShowMessage(g_TextTable.GetText(1486), MessageButtons::Ok, MessageIcon::Warning, true,
                           caption);
    return;
  }
  const std::string& drive = m_drives[selected];
  // A stick without a label gets the program's name; a label stays.
  const std::string label = GetVolumeLabel(drive).empty() ? "Kestrum" : "";
  CPomrick stick;
  // Starts as Done so that no label problem is reported if PrepareStick leaves it alone.
  platform::volumes::ToolResult labelled = platform::volumes::ToolResult::Done;
  if (stick.PrepareStick(drive, label, &labelled)) {
    // Ready all the same; a label that did not take is said, not hidden.
    if (labelled == platform::volumes::ToolResult::Done)
      mainframe::ShowMessage(g_TextTable.GetText(1487), MessageButtons::Ok, MessageIcon::Information, true,
                             caption);
    else
      mainframe::ShowMessage(
          g_TextTable.GetText(labelled == platform::volumes::ToolResult::Unsupported ? 1148 : 1149),
          MessageButtons::Ok, MessageIcon::Warning, true, caption);
  } else
    mainframe::ShowMessage(g_TextTable.GetText(1488), MessageButtons::Ok, MessageIcon::Warning, true,
                           caption);
}

void COptionsPomrick::Reset() { ShowValues(DefaultPomrickOptions()); }

void COptionsPomrick::Apply() {
  PomrickSettings s;
  s.autoImportIn = m_import->GetValue();
  s.autoImportPromptOff = m_importQuiet->GetValue();
  s.autoBackUp = m_backup->GetValue();
  s.autoBackUpPromptOff = m_backupQuiet->GetValue();
  SavePomrickOptions(s, g_SettingsFile);
}

// ---- page 7: general --------------------------------------------------------------------------------------

COptionsGeneral::COptionsGeneral(wxWindow* parent, OptionsRun& run)
    : COptionsGeneralBase(parent), m_run(run) {
  // Only a click by the user lands here, since the SetValue in Load sends no event. Apply calls
  // SetAutostart only when this flag is set, so saving other options leaves the autostart entry as
  // it is.
  m_startWithSession->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bStartChanged = true; });
}

void COptionsGeneral::Load() {
  const GeneralOptions o = LoadGeneralOptions(g_SettingsFile);
  m_autoUpdate->SetValue(o.autoUpdate);
  m_startWithSession->SetValue(o.startWithWin);
  FillLanguages();
}

void COptionsGeneral::FillLanguages() {
  // The list is kept because Apply hands it to ApplyLanguageChoice together with the selected
  // position; the control and the list must come from the same listing.
  m_languages = g_TextTable.ListLanguages();
  m_language->Clear();
  for (const LanguageEntry& e : m_languages.entries) m_language->Append(Wx(e.name));
  m_language->SetSelection(m_languages.selected);
}

void COptionsGeneral::Reset() {
  m_autoUpdate->SetValue(true);
  m_startWithSession->SetValue(false);
  // Puts the selection back on the entry the text table reports as selected, not on a fixed
  // default language.
  FillLanguages();
  // The SetValue above sent no event, so the flag is set by hand to make Apply carry the change to
  // autostart.
  m_bStartChanged = true;
}

void COptionsGeneral::Apply() {
  const GeneralOptions o{m_autoUpdate->GetValue(), m_startWithSession->GetValue()};
  SaveGeneralOptions(o, g_SettingsFile);
  if (m_bStartChanged && !SetAutostart(o.startWithWin, AutostartProgram()))
    mainframe::ShowMessage(g_TextTable.GetText(1015), MessageButtons::Ok, MessageIcon::Warning);
  if (g_TextTable.ApplyLanguageChoice(m_languages, m_language->GetSelection()))
    m_run.outcome.languageChanged = true;
}

// ---- page 8: display --------------------------------------------------------------------------------------

COptionsDisplay::COptionsDisplay(wxWindow* parent, OptionsRun& run)
    : COptionsDisplayBase(parent), m_run(run) {}

void COptionsDisplay::Load() {
  m_bLoaded = LoadClassicOption(g_SettingsFile);
  m_classic->SetValue(m_bLoaded);
}

// Classic mode on, although the key's default when absent is off.
void COptionsDisplay::Reset() { m_classic->SetValue(true); }

void COptionsDisplay::Apply() {
  SaveClassicOption(m_classic->GetValue(), g_SettingsFile);
  // Compared with the loaded state, so a box that was switched and then put back before OK reports
  // no change.
  if (m_classic->GetValue() != m_bLoaded) m_run.outcome.displayModeChanged = true;
}

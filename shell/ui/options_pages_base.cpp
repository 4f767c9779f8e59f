/*
 * Builds the controls of the options pages and lays them out; what the controls do is left to the
 * classes derived from these. Each page constructor makes its groups with Group, adds rows to
 * them, closes them with EndGroup, hands them to the top sizer with AddGroup and ends with Finish,
 * which fits the page to its content. The controls land in members that the derived class binds,
 * fills and reads. EnsureLoaded then runs the derived Load once. Captions are looked up by number
 * in g_TextTable, apart from the file extensions.
 */
#include "shell/ui/options_pages_base.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>

#include <tuple>

#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"

using options_ui::Group;
using options_ui::Indent;
using options_ui::Text;

namespace {

// Space between the rows of a group, and around the page.
int Gap(wxWindow* w) { return w->FromDIP(6); }
// This and Gap are given in units of a 96 dpi screen and scaled by FromDIP: where wxWidgets counts
// physical pixels, a gap of 6 is 12 at double scale.
int Margin(wxWindow* w) { return w->FromDIP(10); }

// A group brings space at its left, right and top only, so two neighbours are one margin apart
// rather than two. The space under the last group comes from Finish.
void AddGroup(wxWindow* page, wxBoxSizer* top, wxSizer* group) {
  top->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Margin(page));
}

// Has to come last, when all groups are in the sizer: SetSizerAndFit measures the content, makes
// it the page's smallest size and gives the sizer to the page, which then owns it.
void Finish(wxWindow* page, wxBoxSizer* top) {
  top->AddSpacer(Margin(page));
  page->SetSizerAndFit(top);
}

// A row of the group, indented by indent.
void AddRow(wxWindow* page, wxStaticBoxSizer* group, wxWindow* item, int indent = 0, int proportion = 0) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (indent) row->AddSpacer(indent);
  row->Add(item, proportion, wxALIGN_CENTER_VERTICAL);
  group->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Gap(page));
}

wxCheckBox* AddCheck(wxWindow* page, wxStaticBoxSizer* group, int id, int text, int indent = 0) {
  // The parent is the static box, not the page, as wxWidgets expects for controls placed in a
  // wxStaticBoxSizer. The other helpers do the same.
  auto* box = new wxCheckBox(group->GetStaticBox(), id, Text(text));
  AddRow(page, group, box, indent);
  return box;
}

// A label on a row of its own above the control row.
wxStaticText* AddLabel(wxWindow* page, wxStaticBoxSizer* group, int id, int text) {
  auto* label = new wxStaticText(group->GetStaticBox(), id, Text(text));
  AddRow(page, group, label);
  return label;
}

// The end of a group: a little space under its last row.
void EndGroup(wxWindow* page, wxStaticBoxSizer* group) { group->AddSpacer(Gap(page)); }

// The folder row: the edit and its Browse button.
void AddFolderRow(wxWindow* page, wxStaticBoxSizer* group, wxTextCtrl*& edit, int editId, wxButton*& browse,
                  int browseId) {
  wxWindow* box = group->GetStaticBox();
  // edit and browse are references to the page's own members and are set here. The edit has
  // proportion 1 and takes any extra width, while the button stays at its own size.
  edit = new wxTextCtrl(box, editId, wxString(), wxDefaultPosition, page->FromDIP(wxSize(320, -1)));
  browse = new wxButton(box, browseId, Text(121));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(browse, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap(page));
  group->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Gap(page));
}

wxChoice* AddChoice(wxWindow* page, wxStaticBoxSizer* group, int id, int width = 260) {
  // The width given here becomes the choice's minimum width, so the control keeps its size while
  // the list is still empty. Pages that list file name formats later raise it if an entry needs
  // more.
  auto* choice = new wxChoice(group->GetStaticBox(), id, wxDefaultPosition, page->FromDIP(wxSize(width, -1)));
  AddRow(page, group, choice);
  return choice;
}

}  // namespace

namespace options_ui {

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

wxStaticBoxSizer* Group(wxWindow* page, int id, int text) {
  // The box is made separately so that it can carry its own window id; the sizer takes it over and
  // deletes it together with itself.
  return new wxStaticBoxSizer(new wxStaticBox(page, id, Text(text)), wxVERTICAL);
}

int Indent(wxWindow* page) { return page->FromDIP(22); }

}  // namespace options_ui

// ---- the page -----------------------------------------------------------------------

COptionsPage::COptionsPage(wxWindow* parent, int dialogId, int titleText)
    : wxPanel(parent, dialogId), m_nTitleText(titleText) {}

wxString COptionsPage::Title() const { return Text(m_nTitleText); }

// Load is virtual and implemented by the derived page, so it cannot run from this class's
// constructor. The flag makes it run once: showing the page again must not overwrite what the user
// has changed on it. It is set only after Load has returned.
void COptionsPage::EnsureLoaded() {
  if (m_bCreated) return;
  Load();
  m_bCreated = true;
}

// ---- page 1: card reading --------------------------------------------------------------

COptionsCardBase::COptionsCardBase(wxWindow* parent) : COptionsPage(parent, IDD_OPTIONS_CARD, 850) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  wxStaticBoxSizer* reading = Group(this, IDC_OPT_CARD_READING_GROUP, 118);
  AddLabel(this, reading, IDC_OPT_CARD_READER_LABEL, 843);
  m_reader = AddChoice(this, reading, IDC_OPT_CARD_READER, 320);
  m_autoRead = AddCheck(this, reading, IDC_OPT_CARD_AUTOREAD, 119);
  // Indented because it depends on the auto-read box above: the derived page greys it while
  // auto-read is off. The box added after it is independent and stays at the left edge.
  m_autoShow = AddCheck(this, reading, IDC_OPT_CARD_AUTOSHOW, 120, Indent(this));
  m_updateLast = AddCheck(this, reading, IDC_OPT_CARD_UPDATE_LAST, 845);
  EndGroup(this, reading);
  AddGroup(this, top, reading);

  wxStaticBoxSizer* file = Group(this, IDC_OPT_CARD_FILE_GROUP, 216);
  AddLabel(this, file, IDC_OPT_CARD_FOLDER_LABEL, 210);
  AddFolderRow(this, file, m_folder, IDC_OPT_CARD_FOLDER, m_browse, IDC_OPT_CARD_BROWSE);
  AddLabel(this, file, IDC_OPT_CARD_FORMAT_LABEL, 211);
  m_format = AddChoice(this, file, IDC_OPT_CARD_FORMAT);
  EndGroup(this, file);
  AddGroup(this, top, file);

  Finish(this, top);
}

// ---- page 2: vehicle-unit reading ---------------------------------------------------------

COptionsVUBase::COptionsVUBase(wxWindow* parent) : COptionsPage(parent, IDD_OPTIONS_VU, 851) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  wxStaticBoxSizer* reading = Group(this, IDC_OPT_VU_READING_GROUP, 213);
  m_autoRead = AddCheck(this, reading, IDC_OPT_VU_AUTOREAD, 214);
  m_autoDelete = AddCheck(this, reading, IDC_OPT_VU_AUTODELETE, 215, Indent(this));
  m_autoShow = AddCheck(this, reading, IDC_OPT_VU_AUTOSHOW, 844, Indent(this));
  EndGroup(this, reading);
  AddGroup(this, top, reading);

  wxStaticBoxSizer* connect = Group(this, IDC_OPT_VU_CONNECT_GROUP, 863);
  AddLabel(this, connect, IDC_OPT_VU_PORT_LABEL, 861);
  // Wide enough for the number, the device path and its description.
  m_port = AddChoice(this, connect, IDC_OPT_VU_PORT, 690);
  EndGroup(this, connect);
  AddGroup(this, top, connect);

  wxStaticBoxSizer* file = Group(this, IDC_OPT_VU_FILE_GROUP, 217);
  AddLabel(this, file, IDC_OPT_VU_FOLDER_LABEL, 210);
  AddFolderRow(this, file, m_folder, IDC_OPT_VU_FOLDER, m_browse, IDC_OPT_VU_BROWSE);
  AddLabel(this, file, IDC_OPT_VU_FORMAT_LABEL, 211);
  m_format = AddChoice(this, file, IDC_OPT_VU_FORMAT);
  EndGroup(this, file);
  AddGroup(this, top, file);

  Finish(this, top);
}

// ---- page 3: e-mail ---------------------------------------------------------------------------

COptionsEmailConfigBase::COptionsEmailConfigBase(wxWindow* parent)
    : COptionsPage(parent, IDD_OPTIONS_EMAIL, 852) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* group = Group(this, IDC_OPT_MAIL_GROUP, 1000);
  wxWindow* box = group->GetStaticBox();

  // One grid, so the labels share a column; the server's fields are
  // indented under the built-in sender they belong to.
  auto* grid = new wxGridBagSizer(Gap(this), Gap(this) * 2);
  int row = 0;
  const auto field = [&](int labelId, int text, int editId, int indent, long style = 0) {
    auto* label = new wxStaticText(box, labelId, Text(text));
    auto* edit = new wxTextCtrl(box, editId, wxString(), wxDefaultPosition, FromDIP(wxSize(260, -1)), style);
    edit->SetMaxLength(kEmailFieldLength);
    grid->Add(label, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxLEFT, indent);
    grid->Add(edit, wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
    ++row;
    return std::make_pair(label, edit);
  };
  // wxRB_GROUP on the first button starts the group and the second, with style 0, joins it, so
  // turning one on turns the other off. A button spans both columns, so its text need not fit in
  // the label column.
  const auto radio = [&](int id, int text, long style) {
    auto* button = new wxRadioButton(box, id, Text(text), wxDefaultPosition, wxDefaultSize, style);
    grid->Add(button, wxGBPosition(row++, 0), wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL | wxTOP, Gap(this));
    return button;
  };

  // Labels are kept where the derived page greys them together with their edits. The recipient and
  // the subject are used with both senders, so their labels are dropped by taking .second.
  std::tie(m_fromLabel, m_from) = field(IDC_OPT_MAIL_FROM_LABEL, 1001, IDC_OPT_MAIL_FROM, 0);
  m_to = field(IDC_OPT_MAIL_TO_LABEL, 1002, IDC_OPT_MAIL_TO, 0).second;
  m_mapi = radio(IDC_OPT_MAIL_MAPI, 1003, wxRB_GROUP);
  m_builtIn = radio(IDC_OPT_MAIL_BUILTIN, 1004, 0);
  std::tie(m_serverLabel, m_server) =
      field(IDC_OPT_MAIL_SERVER_LABEL, 1005, IDC_OPT_MAIL_SERVER, Indent(this));
  std::tie(m_userLabel, m_user) = field(IDC_OPT_MAIL_USER_LABEL, 1006, IDC_OPT_MAIL_USER, Indent(this));
  std::tie(m_passwordLabel, m_password) =
      field(IDC_OPT_MAIL_PASSWORD_LABEL, 1007, IDC_OPT_MAIL_PASSWORD, Indent(this), wxTE_PASSWORD);
  // Off unless the user knows the server offers no TLS and takes the risk.
  m_allowPlain = new wxCheckBox(box, IDC_OPT_MAIL_ALLOW_PLAIN, Text(1152));
  grid->Add(m_allowPlain, wxGBPosition(row++, 1), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
  m_caFileLabel = new wxStaticText(box, IDC_OPT_MAIL_CAFILE_LABEL, Text(1146));
  m_caFile = new wxTextCtrl(box, IDC_OPT_MAIL_CAFILE);
  m_caFileBrowse = new wxButton(box, IDC_OPT_MAIL_CAFILE_BROWSE, Text(121));
  auto* caRow = new wxBoxSizer(wxHORIZONTAL);
  caRow->Add(m_caFile, 1, wxALIGN_CENTER_VERTICAL);
  caRow->Add(m_caFileBrowse, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap(this));
  grid->Add(m_caFileLabel, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxLEFT,
            Indent(this));
  grid->Add(caRow, wxGBPosition(row++, 1), wxDefaultSpan, wxEXPAND);
  // An empty line that sets the subject apart from the sender's fields. With the grid's own gap on
  // either side of it, the distance is 6 + 6 + 6 = 18 units.
  grid->Add(0, Gap(this), wxGBPosition(row++, 0));
  m_subject = field(IDC_OPT_MAIL_SUBJECT_LABEL, 1008, IDC_OPT_MAIL_SUBJECT, 0).second;
  grid->AddGrowableCol(1);
  group->Add(grid, 0, wxEXPAND | wxALL, Gap(this));

  AddGroup(this, top, group);
  Finish(this, top);
}

// ---- page 4: download reminders ------------------------------------------------------------------

COptionsRemindersBase::COptionsRemindersBase(wxWindow* parent)
    : COptionsPage(parent, IDD_OPTIONS_REMINDERS, 853) {
  struct Row {
    int mark, label, labelText, edit, spin, days;
    bool red;
  };
  // The row order is shared with the derived page, which lists its values as card amber, card red,
  // VU amber, VU red. The index i / 2 below puts rows 0 and 1 in the drivers' group and rows 2 and
  // 3 in the vehicles' group.
  static constexpr Row kRowIds[kRows] = {
      {IDC_OPT_REM_CARD_AMBER_MARK, IDC_OPT_REM_CARD_AMBER_LABEL, 1023, IDC_OPT_REM_CARD_AMBER,
       IDC_OPT_REM_CARD_AMBER_SPIN, IDC_OPT_REM_CARD_AMBER_DAYS, false},
      {IDC_OPT_REM_CARD_RED_MARK, IDC_OPT_REM_CARD_RED_LABEL, 1024, IDC_OPT_REM_CARD_RED,
       IDC_OPT_REM_CARD_RED_SPIN, IDC_OPT_REM_CARD_RED_DAYS, true},
      {IDC_OPT_REM_VU_AMBER_MARK, IDC_OPT_REM_VU_AMBER_LABEL, 1025, IDC_OPT_REM_VU_AMBER,
       IDC_OPT_REM_VU_AMBER_SPIN, IDC_OPT_REM_VU_AMBER_DAYS, false},
      {IDC_OPT_REM_VU_RED_MARK, IDC_OPT_REM_VU_RED_LABEL, 1026, IDC_OPT_REM_VU_RED, IDC_OPT_REM_VU_RED_SPIN,
       IDC_OPT_REM_VU_RED_DAYS, true},
  };
  const wxBitmap amber = LoadResourceBitmap("bitmaps/reminder_amber.png");
  const wxBitmap red = LoadResourceBitmap("bitmaps/reminder_red.png");

  auto* top = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* groups[2] = {Group(this, IDC_OPT_REM_DRIVERS_GROUP, 1020),
                                 Group(this, IDC_OPT_REM_VEHICLES_GROUP, 1021)};
  for (int i = 0; i < kRows; ++i) {
    const Row& r = kRowIds[i];
    wxStaticBoxSizer* group = groups[i / 2];
    wxWindow* box = group->GetStaticBox();
    m_marks[i] = new wxStaticBitmap(box, r.mark, r.red ? red : amber);
    auto* label = new wxStaticText(box, r.label, Text(r.labelText));
    m_days[i] =
        new wxTextCtrl(box, r.edit, wxString(), wxDefaultPosition, FromDIP(wxSize(56, -1)), wxTE_RIGHT);
    m_days[i]->SetMaxLength(3);
    // A wxSpinButton is just the arrows and shows no number of its own; the derived page copies
    // its position into the edit and back. The range has to be set before the page shows its first
    // values.
    m_spins[i] =
        new wxSpinButton(box, r.spin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    m_spins[i]->SetRange(0, kReminderMaxDays);
    auto* days = new wxStaticText(box, r.days, Text(1022));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_marks[i], 0, wxALIGN_CENTER_VERTICAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap(this) * 2);
    row->Add(m_days[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap(this) * 2);
    row->Add(m_spins[i], 0, wxEXPAND);
    row->Add(days, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap(this));
    group->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, Gap(this));
  }
  for (wxStaticBoxSizer* group : groups) {
    EndGroup(this, group);
    AddGroup(this, top, group);
  }
  Finish(this, top);
}

// ---- page 5: file types ------------------------------------------------------------------------------

COptionsFileTypesBase::COptionsFileTypesBase(wxWindow* parent)
    : COptionsPage(parent, IDD_OPTIONS_FILE_TYPES, 854) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* group = Group(this, IDC_OPT_TYPES_GROUP, 1016);
  AddLabel(this, group, IDC_OPT_TYPES_TEXT, 1017);
  wxWindow* box = group->GetStaticBox();
  // These captions are literal extensions, not table texts, so the boxes are made directly instead
  // of through AddCheck, which takes a text number.
  m_esm = new wxCheckBox(box, IDC_OPT_TYPES_ESM, ".ESM");
  m_ddd = new wxCheckBox(box, IDC_OPT_TYPES_DDD, ".DDD");
  m_tgd = new wxCheckBox(box, IDC_OPT_TYPES_TGD, ".TGD");
  for (wxCheckBox* c : {m_esm, m_ddd, m_tgd}) AddRow(this, group, c, Indent(this));
  EndGroup(this, group);
  AddGroup(this, top, group);
  Finish(this, top);
}

// ---- page 6: USB stick ---------------------------------------------------------------------------------

COptionsPomrickBase::COptionsPomrickBase(wxWindow* parent) : COptionsPage(parent, IDD_OPTIONS_POMRICK, 856) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* group = Group(this, IDC_OPT_STICK_GROUP, 1480);
  wxWindow* box = group->GetStaticBox();
  m_import = AddCheck(this, group, IDC_OPT_STICK_IMPORT, 1481);
  m_importQuiet = AddCheck(this, group, IDC_OPT_STICK_IMPORT_QUIET, 1482, Indent(this));
  m_backup = AddCheck(this, group, IDC_OPT_STICK_BACKUP, 1483);
  m_backupQuiet = AddCheck(this, group, IDC_OPT_STICK_BACKUP_QUIET, 1484, Indent(this));

  group->AddSpacer(Gap(this) * 2);
  auto* text = new wxStaticText(box, IDC_OPT_STICK_CREATE_TEXT, Text(1489));
  // Left on one line, a long text would set the width of the whole page when Finish fits it, so
  // the wrap has to come before that.
  text->Wrap(FromDIP(400));
  AddRow(this, group, text);
  // Read-only, so the user can only pick a listed drive. It starts empty; the derived page fills
  // it when it loads and again each time it drops down.
  m_drive = new wxComboBox(box, IDC_OPT_STICK_DRIVE, wxString(), wxDefaultPosition, FromDIP(wxSize(340, -1)),
                           0, nullptr, wxCB_READONLY);
  m_create = new wxButton(box, IDC_OPT_STICK_CREATE, Text(1485));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(m_drive, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(m_create, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap(this));
  group->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Gap(this));
  EndGroup(this, group);
  AddGroup(this, top, group);
  Finish(this, top);
}

// ---- page 7: general -------------------------------------------------------------------------------------

COptionsGeneralBase::COptionsGeneralBase(wxWindow* parent) : COptionsPage(parent, IDD_OPTIONS_GENERAL, 855) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* group = Group(this, IDC_OPT_GEN_GROUP, 1010);
  m_autoUpdate = AddCheck(this, group, IDC_OPT_GEN_AUTOUPDATE, 1012);
  m_startWithSession = AddCheck(this, group, IDC_OPT_GEN_START_WITH_SESSION, 1013);
  group->AddSpacer(Gap(this));
  AddLabel(this, group, IDC_OPT_GEN_LANGUAGE_LABEL, 208);
  m_language = AddChoice(this, group, IDC_OPT_GEN_LANGUAGE, 220);
  EndGroup(this, group);
  AddGroup(this, top, group);
  Finish(this, top);
}

// ---- page 8: display --------------------------------------------------------------------------------------

COptionsDisplayBase::COptionsDisplayBase(wxWindow* parent) : COptionsPage(parent, IDD_OPTIONS_DISPLAY, 125) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // Text 125 serves both as the page's title and as the caption of its only group.
  wxStaticBoxSizer* group = Group(this, IDC_OPT_DISPLAY_GROUP, 125);
  m_classic = AddCheck(this, group, IDC_OPT_DISPLAY_CLASSIC, 122);
  EndGroup(this, group);
  AddGroup(this, top, group);
  Finish(this, top);
}

/*
 * Backs a three-page wizard that chooses stored files and sends them by mail, to a folder or to a
 * stick. Page 1 turns the counts it is given into a SendSelection, page 2 picks the target and
 * remembers it in the settings file, and page 3 has BuildSendList turn the selection into record
 * copies and fills the mail from them. The pages hold their state as texts, enabled flags and a
 * button mask, and answer Finish with a code for the next step. Page 3 needs OnSetActive before
 * Finish, since that is where its file list is built.
 */
#include "store/transfer_wizard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/main_frame_services.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "store/file_store.h"

namespace {

std::string Text(int n) { return g_TextTable.GetText(n); }

// The file can be opened for reading now and is a plain file.
bool Readable(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Asks the open descriptor, not the path, so the type checked belongs to the very file that was
  // opened.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

}  // namespace

// ---- page 1 -----------------------------------------------------------------------

TransferPage1::TransferPage1(const TransferWizardInputs& inputs) : m_in(inputs) {
  heading = Text(1901);
  allText = g_TextTable.FormatText(1902, m_in.total);
  const int tab = m_in.tab;
  // Any tab outside -1 to 3 leaves m_word empty, so the branch below picks texts that take no
  // word.
  if (tab == 0 || tab == -1 || tab == 1)
    m_word = Text(1519);
  else if (tab == 2 || tab == 3)
    m_word = Text(1520);
  else
    m_otherTab = true;
  if (m_otherTab) {
    selectedText = Text(1909);
    relatedText = Text(1914);
    relatedEnabled = false;
  } else {
    // Tabs 1 and 3 list single files: the selected one; the others name the latest.
    selectedText = g_TextTable.FormatText(tab == 1 || tab == 3 ? 1903 : 1904, m_word);
    relatedText = g_TextTable.FormatText(1905, m_in.related, m_word);
  }
  omit = true;
}

// A first visit sets the starting choice and counts it through RunChoice. Coming back keeps the
// earlier count and only turns Next on again, as page 1 was left with a selection that Next had
// accepted.
void TransferPage1::OnSetActive(bool cameBack) {
  buttons = 0;
  if (m_in.tab == -1) {
    choice = SendChoice::All;
    selectedEnabled = false;
    relatedEnabled = false;
  } else if (!cameBack) {
    choice = m_in.preselect ? SendChoice::Selected : SendChoice::All;
  }
  // A related count of 1 turns the Related choice off, and a choice already standing on it moves
  // to Selected.
  if (m_in.related == 1 && !cameBack) {
    relatedEnabled = false;
    relatedText = m_otherTab ? Text(1914) : g_TextTable.FormatText(1908, m_word);
    if (choice == SendChoice::Related) choice = SendChoice::Selected;
  }
  // With no selected file only All can be sent, so both other choices go off.
  if (m_in.selectedId == -1) {
    if (cameBack) {
      buttons = kWizardNext;
      return;
    }
    selectedEnabled = false;
    relatedEnabled = false;
    choice = SendChoice::All;
  }
  if (cameBack) {
    buttons = kWizardNext;
    return;
  }
  RunChoice();
}

void TransferPage1::Choose(SendChoice c) {
  choice = c;
  RunChoice();
}

void TransferPage1::SetOmit(bool value) {
  omit = value;
  RunChoice();
}

// Works out how many files the choice would send and how many the omit option leaves out. With
// total 10, unsent 4 and omit on, omitText gets 6 and count is 4; with omit off, count is 10. The
// std::min keeps the difference from going below zero if unsent exceeds the total.
void TransferPage1::RunChoice() {
  switch (choice) {
    case SendChoice::All:
      omitText = g_TextTable.FormatText(1906, m_in.total - std::min(m_in.unsent, m_in.total));
      count = !omit ? m_in.total : m_in.unsent;
      break;
    case SendChoice::Selected:
      count = (m_in.selectedSent && omit) ? 0 : 1;
      omitText = g_TextTable.FormatText(1906, m_in.selectedSent ? 1u : 0u);
      break;
    case SendChoice::Related:
      omitText = g_TextTable.FormatText(1906, m_in.related - std::min(m_in.relatedUnsent, m_in.related));
      count = !omit ? m_in.related : m_in.relatedUnsent;
      break;
  }
  countText = g_TextTable.FormatText(1915, count);
  buttons = (omit && count == 0) ? 0 : kWizardNext;
}

bool TransferPage1::Next(SendSelection& out) const {
  // A zero count leaves the caller's selection untouched.
  if (count == 0) return false;
  out.omitSent = omit;
  switch (choice) {
    case SendChoice::All:
      // An id of -1 stands for the whole store; BuildSendList tests for it.
      out.idToSend = -1;
      out.related = false;
      out.files = omit ? m_in.unsent : m_in.total;
      break;
    case SendChoice::Selected:
      out.idToSend = m_in.selectedId;
      out.related = false;
      // A sent file with omit on has count 0 and was refused above, so exactly one file is left
      // here.
      out.files = 1;
      break;
    case SendChoice::Related:
      out.idToSend = m_in.selectedId;
      out.related = true;
      out.files = omit ? m_in.relatedUnsent : m_in.related;
      break;
  }
  return true;
}

// ---- page 2 -----------------------------------------------------------------------

TransferPage2::TransferPage2(std::string settingsFile) : m_settingsFile(std::move(settingsFile)) {
  heading = Text(1917);
  emailText = Text(1911);
  folderText = Text(1912);
  stickText = Text(1913);
  const int last = platform::ini::ReadInt("FILES", "SendFileAction", 0, m_settingsFile);
  // Stored 1 is Folder and 2 is Stick; all else shows as Email. These numbers differ from the
  // kSendAction values kept in meta files, where mail is 1.
  target = last == 1 ? SendTarget::Folder : last == 2 ? SendTarget::Stick : SendTarget::Email;
  if (last >= 0 && last <= 2) SetButtons();
}

void TransferPage2::SetButtons() {
  // Mail still needs page 3, so it gets Next; the other targets end the wizard here.
  buttons = kWizardBack | (target == SendTarget::Email ? kWizardNext : kWizardFinish);
}

void TransferPage2::OnSetActive(unsigned files) {
  m_files = files;
  text = g_TextTable.FormatText(1910, files);
  choicesEnabled = files != 0;
  if (files == 0)
    buttons = kWizardBack | kWizardNext;
  else
    SetButtons();
}

void TransferPage2::Choose(SendTarget t) {
  target = t;
  SetButtons();
}

void TransferPage2::Next() { platform::ini::WriteString("FILES", "SendFileAction", "0", m_settingsFile); }

int TransferPage2::Finish() {
  const bool stick = target == SendTarget::Stick;
  // SetButtons offers Finish only for Folder and Stick, so whatever is not Stick is stored as
  // Folder.
  platform::ini::WriteString("FILES", "SendFileAction", stick ? "2" : "1", m_settingsFile);
  return stick ? kWizardToStick : kWizardToFolder;
}

// ---- the send list ------------------------------------------------------------------

SendList BuildSendList(CFileStore& store, const SendSelection& selection) {
  SendList list;
  list.idToSend = selection.idToSend;
  {
    // Copies only: the lock is let go before anything is opened or asked.
    CFileStore::IndexLock lock(store);
    if (!lock) {
      list.busy = true;
      return list;
    }
    const auto add = [&](const StoredFileRecord& r) {
      // Counted before the limit is tested, so total covers files that no longer fit: three past
      // the limit give kMaxSendFiles records and a total three higher.
      ++list.total;
      if (list.records.size() >= kMaxSendFiles) {
        list.truncated = true;
        return;
      }
      list.records.push_back(r);
    };
    if (selection.idToSend == -1) {
      for (const StoredFileRecord* r = store.GetFirstRecord(); r; r = r->m_pNext)
        if (!(selection.omitSent && r->m_bSent)) add(*r);
    } else if (const StoredFileRecord* self = store.FindRecordById(selection.idToSend)) {
      // The sent flag drops the selected file only when its related files go too; chosen alone, it
      // is added regardless.
      const bool leaveSelfOut = selection.related && selection.omitSent && self->m_bSent;
      if (!leaveSelfOut) add(*self);
      if (selection.related) {
        std::vector<int32_t> ids(kMaxSendFiles);
        const int n = store.GetRelatedIds(selection.idToSend, ids.data(), static_cast<int>(ids.size()),
                                          selection.omitSent);
        // Only ids come back, so each is looked up again under the same lock, and one without a
        // record is skipped.
        for (int k = 0; k < n; ++k)
          if (const StoredFileRecord* r = store.FindRecordById(ids[static_cast<std::size_t>(k)])) add(*r);
      }
    }
  }
  for (const auto& r : list.records) list.ids.push_back(r.m_nId);
  // The selected file may have been left out. If 12 was already sent and 15 and 18 remain,
  // idToSend becomes 15.
  if (selection.idToSend != -1 && !list.ids.empty()) list.idToSend = list.ids.front();
  list.available = !list.records.empty();
  // Every file, not only the first: a mail must not go out with files missing.
  for (const auto& r : list.records)
    if (!Readable(r.m_szPath)) list.available = false;
  return list;
}

// ---- page 3 -----------------------------------------------------------------------

TransferPage3::TransferPage3(std::string settingsFile) : m_settingsFile(std::move(settingsFile)) {
  toLabel = Text(992);
  fromLabel = Text(993);
  subjectLabel = Text(994);
  attachLabel = Text(995);
  m_settings = LoadEmailSettings(m_settingsFile);
  to = m_settings.to;
  from = m_settings.from;
  subject = m_settings.subject;
}

void TransferPage3::OnSetActive(CFileStore& store, const SendSelection& selection) {
  m_list = BuildSendList(store, selection);
  // Both name lists are built anew on each visit; otherwise returning to the page would add the
  // names twice.
  fileBox.clear();
  m_mail.fileNames.clear();
  for (const auto& r : m_list.records) {
    // Drawn as the navigator's lists draw names: a line feed or a
    // bidirectional control in a name is shown by its code.
    fileBox += (fileBox.empty() ? "" : "\n") + pages::ShownText(r.m_szFileName);
    m_mail.fileNames += " " + r.m_szFileName;
  }
  const auto n = static_cast<unsigned>(m_list.records.size());
  if (m_settings.useMapi) {
    text = g_TextTable.FormatText(996, n);
    fromEnabled = false;
    from = Text(1918);
    buttons = kWizardBack | kWizardFinish;
  } else {
    fromEnabled = true;
    // Puts the configured sender back if the field still holds the text the MAPI branch shows
    // there.
    if (from == Text(1918)) from = m_settings.from;
    text = g_TextTable.FormatText(1916, n);
    buttons = kWizardBack;
    // Must follow BuildSendList, as Finish depends on m_list.available as well as on the
    // recipients.
    OnToChanged(to);
  }
  // Pages 1 and 2 counted every file; the mail takes the first ones only.
  if (m_list.truncated) text += "\n" + g_TextTable.FormatText(1156, m_list.total);
  // Comes after the button choices above so that it overrides them. The available flag stays
  // false, so OnToChanged and Finish keep refusing too.
  if (!m_list.available) {
    // Nothing to attach: no list, and Finish stays off.
    m_list.records.clear();
    m_list.ids.clear();
    m_mail.fileNames.clear();
    buttons = kWizardBack;
    // A busy index says so: the file is not gone, the store is being brought up to date.
    mainframe::ShowMessage(Text(m_list.busy ? 1154 : 311), MessageButtons::Ok, MessageIcon::Information);
  }
}

void TransferPage3::OnToChanged(const std::string& value) {
  to = value;
  // With MAPI the recipients are not checked here, and the buttons stay as OnSetActive set them.
  if (m_settings.useMapi) return;
  // Several addresses go apart by commas or semicolons; each must be one.
  buttons = kWizardBack | (IsRecipientList(to) && m_list.available ? kWizardFinish : 0);
}

int TransferPage3::Finish(const std::string& fromField, const std::string& toField,
                          const std::string& subjectField) {
  if (!m_list.available) return kWizardNothing;
  // Only mail sent without MAPI needs a server name.
  if (!m_settings.useMapi && m_settings.server.empty()) {
    mainframe::ShowMessage(Text(981), MessageButtons::Ok, MessageIcon::Information);
    return kWizardNothing;
  }
  // Takes the addresses and subject from the arguments, not from the page's members; fileNames was
  // already filled by OnSetActive. Nothing is sent here: the returned code tells the caller to go
  // on by mail.
  m_mail.from = fromField;
  m_mail.to = toField;
  m_mail.subject = subjectField;
  m_mail.server = m_settings.server;
  m_mail.userName = m_settings.userName;
  m_mail.password = m_settings.password;
  m_mail.body = MailBodyText();
  m_mail.useMapi = m_settings.useMapi;
  return kWizardByEmail;
}

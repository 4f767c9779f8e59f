/*
 * Moves option values between the settings file and plain structs, with load, default and save
 * functions for the groups of options. Loading supplies defaults for missing keys and, for cards,
 * vehicle units and the USB stick, settles options that depend on each other; saving those groups
 * writes the fields as given. The e-mail password passes through a replaceable protector shared
 * under a mutex: ProtectPassword makes the form that SaveEmailOptions stores, and LoadEmailOptions
 * turns it back. ApplyAllOrNothing has the loaded pages accept their input before one of them
 * applies it.
 */
#include "shell/options_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "platform/protect.h"
#include "store/email_settings.h"
#include "store/smtp.h"

namespace {

using platform::ini::ReadInt;
using platform::ini::ReadString;
using platform::ini::WriteString;

// Any number other than 0 counts as on, while Digit writes only 1 or 0.
bool Flag(const char* section, const char* key, bool def, const std::string& file) {
  return ReadInt(section, key, def ? 1 : 0, file) != 0;
}

// Writes each key in turn; false when any write failed (the rest are still
// tried, so one bad key does not leave the others unwritten).
bool WriteAll(const char* section, std::initializer_list<std::pair<const char*, std::string>> values,
              const std::string& file) {
  bool ok = true;
  // The write stands left of && so that it runs even after an earlier failure; the other way
  // round, the first false would skip the remaining keys.
  for (const auto& [key, value] : values) ok = WriteString(section, key, value, file) && ok;
  return ok;
}

std::string Digit(bool on) { return on ? "1" : "0"; }

// The optional format goes first when its text exists, so a stored index depends on it: with the
// optional text, index 0 is that format and index 1 is the text first; without it, index 0 is
// first and index 2 is out of range.
std::vector<std::string> NameFormats(int optional, int first, int second) {
  std::vector<std::string> formats;
  if (std::string extra = g_TextTable.GetText(optional, true); !extra.empty())
    formats.push_back(std::move(extra));
  formats.push_back(g_TextTable.GetText(first));
  formats.push_back(g_TextTable.GetText(second));
  return formats;
}

bool IsIndexOf(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

// Guards g_protector, which is replaced and copied under this lock but called outside it.
std::mutex g_protectorMutex;
PasswordProtector g_protector = MachinePasswordProtector();

}  // namespace

// ---- card -------------------------------------------------------------------------

std::vector<std::string> CardNameFormats() { return NameFormats(364, 360, 362); }
std::vector<std::string> VuNameFormats() { return NameFormats(374, 370, 372); }

CardOptions LoadCardOptions(const std::string& file) {
  CardOptions o;
  o.autoRead = Flag("CARD", "AUTOREAD", true, file);
  // Showing depends on reading: with AUTOREAD off, autoShow loads as false whatever AUTOSHOW
  // holds, and a later save writes that false back.
  o.autoShow = o.autoRead && Flag("CARD", "AUTOSHOW", true, file);
  o.updateLastDownload = Flag("CARD", "UpdateLastDownload", false, file);
  const int format = ReadInt("FILES", "CardNameProforma", 0, file);
  // A number that names no format in the present list falls back to the first one.
  o.nameFormat = IsIndexOf(format, CardNameFormats().size()) ? format : 0;
  o.folder = GetCardDataDirectory();
  return o;
}

CardOptions DefaultCardOptions() {
  CardOptions o;
  o.folder = g_DataFolder + "/card";
  return o;
}

bool SaveCardOptions(const CardOptions& o, const std::string& file) {
  const bool card = WriteAll("CARD",
                             {{"AUTOREAD", Digit(o.autoRead)},
                              {"AUTOSHOW", Digit(o.autoShow)},
                              {"UpdateLastDownload", Digit(o.updateLastDownload)}},
                             file);
  // The write comes before && card, so the name format is still stored when a key of the CARD
  // section failed. The folder is not written here.
  return WriteString("FILES", "CardNameProforma", std::to_string(o.nameFormat), file) && card;
}

// ---- vehicle unit ------------------------------------------------------------------

void ApplyVuAutoReadRule(VuOptions& o) {
  // Brings the dependent options in line with autoRead: deleting is switched off in either case,
  // and showing follows reading. LoadVuOptions uses this only when reading is off; otherwise the
  // stored choices count.
  o.autoDelete = false;
  o.autoShow = o.autoRead;
}

VuOptions LoadVuOptions(const std::string& file) {
  VuOptions o;
  o.autoRead = Flag("VU", "AUTOREAD", true, file);
  if (o.autoRead) {
    o.autoDelete = Flag("VU", "AUTODELETE", false, file);
    o.autoShow = Flag("VU", "AUTOSHOW", true, file);
  } else {
    ApplyVuAutoReadRule(o);
  }
  o.port = ReadInt("VUDOWNLOAD", "Port", -1, file);
  const int format = ReadInt("FILES", "VUNameProforma", 0, file);
  o.nameFormat = IsIndexOf(format, VuNameFormats().size()) ? format : -1;
  o.folder = GetVUDataDirectory();
  return o;
}

VuOptions DefaultVuOptions() {
  VuOptions o;
  ApplyVuAutoReadRule(o);
  o.folder = g_DataFolder + "/VU";
  return o;
}

bool SaveVuOptions(const VuOptions& o, const std::string& file) {
  bool ok = WriteAll(
      "VU",
      {{"AUTOREAD", Digit(o.autoRead)}, {"AUTODELETE", Digit(o.autoDelete)}, {"AUTOSHOW", Digit(o.autoShow)}},
      file);
  ok = WriteString("VUDOWNLOAD", "Port", std::to_string(o.port), file) && ok;
  return WriteString("FILES", "VUNameProforma", std::to_string(o.nameFormat), file) && ok;
}

std::string PortDetails(const std::string& devicePath, const std::string& description) {
  if (description.empty()) return devicePath;
  return devicePath + " (" + description + ")";
}

namespace {
std::string PortChoiceText(int port, const std::string& details) {
  std::string text = "COM" + std::to_string(port);
  if (!details.empty()) text += " \u2013 " + details;
  return text;
}
}  // namespace

PortChoiceList BuildPortChoices(const std::vector<int>& ports, int storedPort,
                                const std::vector<std::string>& details, const std::string& storedPath) {
  PortChoiceList list;
  // The entry with port -1 stays at index 0; the searches below start at index 1 to leave it
  // there.
  list.entries.push_back({g_TextTable.GetText(862), -1});
  // details runs parallel to ports and may be shorter; a port without a detail shows just its COM
  // number.
  for (std::size_t i = 0; i < ports.size(); ++i)
    list.entries.push_back({PortChoiceText(ports[i], i < details.size() ? details[i] : ""), ports[i]});
  // A stored port that is not present now still gets an entry, marked with text 840, so the choice
  // is not lost. It goes before the first higher port, which keeps ascending ports in order: ports
  // 1 and 4 with stored port 3 give -1, 1, 3, 4 and selected 2. With no higher port it goes last.
  if (storedPort > 0 && std::find(ports.begin(), ports.end(), storedPort) == ports.end()) {
    const auto higher = std::find_if(list.entries.begin() + 1, list.entries.end(),
                                     [&](const PortChoice& c) { return c.port > storedPort; });
    const std::string absent = g_TextTable.GetText(840);
    list.entries.insert(higher, {storedPath.empty() ? "COM" + std::to_string(storedPort) + " " + absent
                                                    : PortChoiceText(storedPort, storedPath + " " + absent),
                                 storedPort});
  }
  if (storedPort == -1) {
    list.selected = 0;
  } else {
    // A stored port of 0, or a negative one other than -1, matches no added entry unless ports
    // itself lists it, and then selected keeps its initial value.
    for (std::size_t i = 1; i < list.entries.size(); ++i)
      if (list.entries[i].port == storedPort) list.selected = static_cast<int>(i);
  }
  return list;
}

// ---- e-mail ------------------------------------------------------------------------

PasswordProtector MachinePasswordProtector() {
  // Both functions ask for MachineKeyFile on each call rather than keeping a path from the time
  // the protector was made.
  return {[](const std::string& password) { return platform::protect::Protect(password, MachineKeyFile()); },
          [](const std::string& stored) -> std::optional<std::string> {
            // A value without the protected form is taken as the password itself, so a settings
            // file holding a plain one still loads.
            if (!platform::protect::IsProtected(stored)) return stored;
            return platform::protect::Unprotect(stored, MachineKeyFile());
          }};
}

void SetPasswordProtector(PasswordProtector protector) {
  const std::lock_guard<std::mutex> lock(g_protectorMutex);
  g_protector = std::move(protector);
}

std::optional<std::string> ProtectPassword(const std::string& password) {
  PasswordProtector p;
  {
    // Only the copy is made under the lock. The protector then runs without it, so a slow one does
    // not block other threads, and one that calls SetPasswordProtector does not deadlock.
    const std::lock_guard<std::mutex> lock(g_protectorMutex);
    p = g_protector;
  }
  // A protector set without this function gives nullopt, the same answer callers handle for a
  // failed protection.
  if (!p.protect) return std::nullopt;
  return p.protect(password);
}

std::optional<std::string> UnprotectPassword(const std::string& stored) {
  PasswordProtector p;
  {
    const std::lock_guard<std::mutex> lock(g_protectorMutex);
    p = g_protector;
  }
  if (!p.unprotect) return std::nullopt;
  return p.unprotect(stored);
}

EmailOptions LoadEmailOptions(const std::string& file) {
  const auto text = [&](const char* key, const std::string& def = {}) {
    return ReadString("EMAIL", key, def, file, kEmailFieldLength);
  };
  EmailOptions o;
  o.mapi = ReadInt("EMAIL", "MAPI", 0, file) != 0;
  o.from = text("FROM");
  o.to = text("TO");
  o.server = text("SERVER");
  o.userName = text("USERNAME");
  // The stored form is longer than the password: it is read whole.
  const std::string stored = ReadString("EMAIL", "PASSWORD", "", file);
  // A password that cannot be unprotected loads as empty instead of failing the whole load. The
  // length limit applies to the recovered password, not to its stored form.
  if (!stored.empty()) o.password = UnprotectPassword(stored).value_or("").substr(0, kEmailFieldLength);
  o.subject = text("SUBJECT", g_TextTable.GetText(990));
  o.allowPlainLogin = ReadInt("EMAIL", kSmtpAllowPlainLoginKey, 0, file) != 0;
  o.caFile = ReadString("EMAIL", kSmtpCaFileKey, "", file);
  return o;
}

void ResetEmailOptions(EmailOptions& o) {
  // Only these two fields are reset; addresses, server, login and password stay as they were.
  o.mapi = false;
  o.subject = g_TextTable.GetText(990);
}

// storedPassword must already be in its stored form, as ProtectPassword returns it: it is written
// uncut, since a shortened protected value could not be turned back, and o.password is not read
// here.
bool SaveEmailOptions(const EmailOptions& o, const std::string& storedPassword, const std::string& file) {
  const auto cut = [](const std::string& s) { return s.substr(0, kEmailFieldLength); };
  bool ok = WriteAll("EMAIL",
                     {{"MAPI", o.mapi ? "1" : "0"},
                      {"FROM", cut(o.from)},
                      {"TO", cut(o.to)},
                      {"SERVER", cut(o.server)},
                      {"USERNAME", cut(o.userName)},
                      {"PASSWORD", storedPassword},
                      {kSmtpAllowPlainLoginKey, o.allowPlainLogin ? "1" : "0"},
                      {kSmtpCaFileKey, o.caFile}},
                     file);
  const std::string subject = cut(o.subject);
  // The default subject is kept by removing the key, so LoadEmailOptions goes on taking text 990
  // from the text table in use. Only a differing subject is written.
  if (subject != g_TextTable.GetText(990))
    ok = WriteString("EMAIL", "SUBJECT", subject, file) && ok;
  else
    ok = platform::ini::DeleteKey("EMAIL", "SUBJECT", file) && ok;
  return ok;
}

// ---- reminders ------------------------------------------------------------------------

ReminderOptions LoadReminderOptions(const std::string& file) {
  // A default-constructed object supplies the value for each missing key, so the defaults stand in
  // one place, the struct itself.
  const ReminderOptions d;
  ReminderOptions o;
  o.amberCard = ReadInt("SETTINGS", "AmberTime-CARD", d.amberCard, file);
  o.redCard = ReadInt("SETTINGS", "RedTime-CARD", d.redCard, file);
  o.amberVu = ReadInt("SETTINGS", "AmberTime-VU", d.amberVu, file);
  o.redVu = ReadInt("SETTINGS", "RedTime-VU", d.redVu, file);
  return o;
}

std::optional<int> ParseReminderDays(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // The limit of three characters counts after trimming, leading zeros included, and keeps the
  // result within 0 to 999, so the sum below cannot overflow. " 28 " gives 28 and "007" gives 7,
  // while "1000", "-5" and blank text give nullopt.
  if (begin == end || end - begin > 3) return std::nullopt;
  int value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool SaveReminderOptions(const ReminderOptions& o, const std::string& file) {
  return WriteAll("SETTINGS",
                  {{"AmberTime-CARD", std::to_string(o.amberCard)},
                   {"RedTime-CARD", std::to_string(o.redCard)},
                   {"AmberTime-VU", std::to_string(o.amberVu)},
                   {"RedTime-vU", std::to_string(o.redVu)}},
                  file);
}

// ---- file types ---------------------------------------------------------------------------

FileTypeOptions LoadFileTypeOptions(const std::string& file) {
  FileTypeOptions o;
  o.esm = Flag("FILES", "ESM", true, file);
  o.ddd = Flag("FILES", "DDD", true, file);
  o.tgd = Flag("FILES", "TGD", true, file);
  return o;
}

bool SaveFileTypeOptions(const FileTypeOptions& o, const std::string& file) {
  return WriteAll("FILES", {{"ESM", Digit(o.esm)}, {"DDD", Digit(o.ddd)}, {"TGD", Digit(o.tgd)}}, file);
}

// ---- USB stick -----------------------------------------------------------------------------

PomrickSettings LoadPomrickOptions(const std::string& file) {
  PomrickSettings s = LoadPomrickSettings(file);
  // A prompt can be off only while its automatic action is on. With the action off, the stored
  // flag loads as false, so switching the action on later starts with the prompt.
  s.autoImportPromptOff = s.autoImportIn && s.autoImportPromptOff;
  s.autoBackUpPromptOff = s.autoBackUp && s.autoBackUpPromptOff;
  return s;
}

PomrickSettings DefaultPomrickOptions() { return PomrickSettings{}; }

bool SavePomrickOptions(const PomrickSettings& s, const std::string& file) {
  return WriteAll(kPomrickSection,
                  {{"AutoImportIn", Digit(s.autoImportIn)},
                   {"AutoImportPromptOff", Digit(s.autoImportPromptOff)},
                   {"AutoBackUp", Digit(s.autoBackUp)},
                   {"AutoBackUpPromptOff", Digit(s.autoBackUpPromptOff)}},
                  file);
}

std::string DriveChoiceText(const std::string& mountPoint, const std::string& label) {
  return label.empty() ? mountPoint : mountPoint + " (" + label + ")";
}

// ---- general ---------------------------------------------------------------------------------

GeneralOptions LoadGeneralOptions(const std::string& file) {
  GeneralOptions o;
  o.autoUpdate = Flag("GENERAL", "Autoupdate", true, file);
  o.startWithWin = Flag("GENERAL", "StartWithWin", false, file);
  return o;
}

bool SaveGeneralOptions(const GeneralOptions& o, const std::string& file) {
  return WriteAll("GENERAL", {{"Autoupdate", Digit(o.autoUpdate)}, {"StartWithWin", Digit(o.startWithWin)}},
                  file);
}

// ---- display ------------------------------------------------------------------------------------

bool LoadClassicOption(const std::string& file) { return Flag("LAYOUT", "CLASSIC", false, file); }

bool SaveClassicOption(bool classic, const std::string& file) {
  // An unchanged value counts as saved without touching the file, so this succeeds even where the
  // file is read-only. A missing key reads as false, so saving false then adds no key.
  if (classic == LoadClassicOption(file)) return true;
  return WriteString("LAYOUT", "CLASSIC", Digit(classic), file);
}

// ---- OK -------------------------------------------------------------------------------------------

int ApplyAllOrNothing(std::span<OptionsPageLogic* const> pages) {
  // First pass: each loaded page checks its input, and the index of the first that refuses is
  // returned before anything is applied. If page 2 refuses, pages 0 and 1 have accepted but not
  // applied. Pages that were never loaded hold no input and are skipped in both passes.
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i]->IsLoaded() && !pages[i]->Accept()) return static_cast<int>(i);
  for (OptionsPageLogic* page : pages)
    if (page->IsLoaded()) page->Apply();
  return -1;
}

bool CanWriteSettingsFile(const std::string& file) {
  std::error_code ec;
  // An existing file must itself be writable. With the error code, exists reports a failed lookup
  // as false instead of throwing, and the folder is then tested instead.
  if (std::filesystem::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0;
  const std::string folder = std::filesystem::path(file).parent_path().string();
  // A file yet to be created needs a writable folder. A bare file name has an empty parent path,
  // which stands for the current directory. The test creates nothing.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

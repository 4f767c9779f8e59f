/*
 * Moves the e-mail settings between the settings file and an EmailSettings, giving the password a
 * path of its own. Loading passes it through ReadStoredPassword and saving through StorePassword,
 * so the struct holds clear text while the file gets the protected form. ProtectClearPassword uses
 * the same StorePassword to convert an unmarked value in place.
 */
#include "store/email_settings.h"

#include <cstdio>

#include "core/globals.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "platform/protect.h"

// Built anew at each call, so protecting and opening agree on the key file only while g_DataFolder
// stays the same.
std::string MachineKeyFile() { return g_DataFolder + "/machine.key"; }

std::string ReadStoredPassword(const std::string& stored) {
  if (!platform::protect::IsProtected(stored)) return stored;
  // A value that does not open (another machine's key, changed text) gives
  // no password: the login fails and the user enters it again.
  const auto clear = platform::protect::Unprotect(stored, MachineKeyFile());
  if (!clear)
    std::fprintf(stderr, "e-mail settings: the stored password does not open with %s\n",
                 MachineKeyFile().c_str());
  return clear.value_or("");
}

bool StorePassword(const std::string& password, const std::string& settingsFile) {
  // An empty password is stored as an empty value and needs no key file; ProtectClearPassword
  // likewise takes an empty value as nothing to do.
  if (password.empty()) return platform::ini::WriteString(kEmailSection, "PASSWORD", "", settingsFile);
  const auto text = platform::protect::Protect(password, MachineKeyFile());
  // When Protect gives no text, the write is skipped and the file keeps its former PASSWORD value.
  return text && platform::ini::WriteString(kEmailSection, "PASSWORD", *text, settingsFile);
}

bool ProtectClearPassword(const std::string& settingsFile) {
  const std::string stored = platform::ini::ReadString(kEmailSection, "PASSWORD", "", settingsFile);
  if (stored.empty() || platform::protect::IsProtected(stored)) return true;
  if (StorePassword(stored, settingsFile)) return true;
  std::fprintf(stderr, "e-mail settings: the password in %s could not be protected\n", settingsFile.c_str());
  return false;
}

EmailSettings LoadEmailSettings(const std::string& settingsFile) {
  const auto read = [&](const char* key, const std::string& def) {
    return platform::ini::ReadString(kEmailSection, key, def, settingsFile);
  };
  EmailSettings s;
  s.to = read("TO", "");
  s.from = read("FROM", "");
  s.server = read("SERVER", "");
  s.userName = read("USERNAME", "");
  s.password = ReadStoredPassword(read("PASSWORD", ""));
  s.subject = read("SUBJECT", g_TextTable.GetText(990));
  s.useMapi = platform::ini::ReadInt(kEmailSection, "MAPI", 0, settingsFile) != 0;
  return s;
}

bool SaveEmailSettings(const EmailSettings& s, const std::string& settingsFile) {
  const auto write = [&](const char* key, const std::string& value) {
    return platform::ini::WriteString(kEmailSection, key, value, settingsFile);
  };
  bool ok = write("TO", s.to);
  // The write stands left of && so that it runs even after an earlier failure. With ok first, a
  // failed TO would leave the remaining values unwritten.
  ok = write("FROM", s.from) && ok;
  ok = write("SERVER", s.server) && ok;
  ok = write("USERNAME", s.userName) && ok;
  ok = StorePassword(s.password, settingsFile) && ok;
  ok = write("SUBJECT", s.subject) && ok;
  ok = write("MAPI", s.useMapi ? "1" : "0") && ok;
  return ok;
}

#pragma once
// The e-mail settings of section [EMAIL]: the addresses and subject the
// send-files wizard proposes, the SMTP server and its login, and the choice
// of the user's own mail program. Values are read whole, however long.
//
// "PASSWORD" is never kept in clear text: it is stored in the protected form
// of platform/protect.h (its mark, then Base64), with the key file
// MachineKeyFile(). A value without the mark, as older settings files hold
// it, is read as the password itself and stored protected at the next save.

#include <string>

inline constexpr const char* kEmailSection = "EMAIL";

struct EmailSettings {
  std::string to;        // "TO": the recipient proposed
  std::string from;      // "FROM": the sender proposed
  std::string server;    // "SERVER": empty = no built-in sending
  std::string userName;  // "USERNAME"
  std::string password;  // "PASSWORD", in clear here
  std::string subject;   // "SUBJECT", default text 990
  bool useMapi = false;  // "MAPI" non-zero: through the user's mail program
};

// The machine key of protected settings: "machine.key" in the data folder.
std::string MachineKeyFile();

EmailSettings LoadEmailSettings(const std::string& settingsFile);
// Writes every value, the password protected. False when a value could not
// be written or the password could not be protected (it is then not written
// in clear either).
bool SaveEmailSettings(const EmailSettings& settings, const std::string& settingsFile);

// The stored form of a password and back. ReadStoredPassword: a protected
// value opened with the machine key ("" when it does not open), any other
// value as it stands.
std::string ReadStoredPassword(const std::string& stored);
bool StorePassword(const std::string& password, const std::string& settingsFile);
// A password an older settings file keeps in clear is stored protected now,
// at the start that first reads it, not at the next save of the options.
// True when nothing is left in clear.
bool ProtectClearPassword(const std::string& settingsFile);

#pragma once
// File-type associations of the tachograph files (".esm", ".ddd", ".tgd")
// with this program, the desktop's way: a shared-mime-info type per
// extension ("application/x-kestrum-esm" for "*.esm"), a desktop entry
// "kestrum.desktop" that opens a file with the program, and the entry as the
// type's default application, all through xdg-mime in the user's own data
// and configuration folders.

#include <string>
#include <vector>

// The type the program gives an extension key (".esm" ->
// "application/x-kestrum-esm"); empty for a key that is not a dot and
// letters or digits.
std::string FileTypeForExtension(const std::string& key);

// The desktop entry's name and its text for a program at programPath.
inline constexpr const char* kDesktopEntryName = "kestrum.desktop";
std::string DesktopEntryText(const std::string& programPath, const std::vector<std::string>& types);

// Registers (associates) or unregisters each extension key in order; the
// first failure ends the call with false. Registering installs each type and
// then the desktop entry and makes it each type's default. Unregistering
// takes an association away only where the type's default application is
// this program's entry: another program's association is left as it is.
bool RegisterFileTypes(const std::vector<std::string>& keys, bool doRegister);

// Associates ".esm", ".ddd" and ".tgd" or takes the association away, each
// by [FILES] ESM, DDD and TGD (default 1); false when a step failed (the
// caller reports it).
bool ApplyFileTypeSettings();

// The application xdg-mime names as the type's default ("" for none).
std::string QueryDefaultApplication(const std::string& type);

// The user's own choice of default application for the type, from
// mimeapps.list in the configuration folder ("" for none).
std::string DefaultApplicationSetting(const std::string& type);
std::string MimeAppsList();

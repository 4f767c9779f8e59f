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

// The program's own desktop entry where it runs installed and the desktop
// sees the install: "applications/kestrum.desktop" in the data folder that
// holds the install's own folder (GetProgramDataFolder), that data folder
// being one of $XDG_DATA_DIRS (by default /usr/local/share:/usr/share).
// Empty for a program run from a build tree.
std::string InstalledDesktopEntry();

// The desktop entry's Exec program from its text; empty when it has none.
std::string ExecProgramOf(const std::string& desktopEntryText);
// The same of a desktop entry file; "" also when the file is not a
// readable regular file.
std::string EntryFileProgram(const std::string& entryPath);
// Whether that program is named Kestrum, as in every entry this program
// writes for the user.
bool IsKestrumEntry(const std::string& entryPath);

// Registers (associates) or unregisters each extension key in order; the
// first failure ends the call with false. Registering makes the desktop
// entry each type's default. Run installed, the install's own entry, MIME
// package and icons serve: nothing is written in the user's data folder,
// and the user copies of the entry, the types and the icon that a build
// tree's run left there are removed. From a build tree, each type is
// installed for the user, with a user copy of the entry for this program's
// path and the program's icon. Unregistering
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

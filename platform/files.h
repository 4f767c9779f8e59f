#pragma once
// Files and folders the program writes, with their access rights.
//
// The data root and the store's folders hold drivers' names, birth dates and
// places: what the program makes inside a folder named private here is the
// user's alone (folders 0700, files 0600), whatever the umask. Anywhere else
// (a memory stick, a backup or export folder, the desktop's own files) a new
// file or folder follows that place's rules: the umask, or the mode of the
// file it replaces.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// Marks a folder, and everything below it, private: what the program makes
// there from now on is the user's alone. A folder that is there already
// keeps its owner and mode (a shared folder the user chose stays shared).
void AddPrivateFolder(const std::string& folder);
// True when path lies in a private folder (or is one).
bool IsPrivate(const std::string& path);

// Gives the open file fd, to be published as path, the rights a new file
// there gets: 0600 in a private folder; elsewhere those of the file it
// replaces, or 0666 less the umask.
bool FitMode(int fd, const std::string& path);

// The folder path stands in: "." for a bare name, "/" for one at the root.
std::string FolderOf(const std::string& path);
// Writes every byte to fd, again after an interruption; false on an error.
bool WriteAll(int fd, const void* data, std::size_t size);
// Flushes the folder's entries (a rename or link into it) to the disk.
void SyncFolder(const std::string& folder);

// Makes one folder (its parent must exist); true when it is there afterwards,
// else false with the reason in errno.
// A new folder is 0700 in a private folder, else 0777 less the umask.
bool MakeFolder(const std::string& folder);
// Makes the folder and every missing one above it; false, with the reason in
// errno, at the first that cannot be made.
bool MakeFolders(const std::string& folder);

// Replaces path by text: a temporary file of a unique name in path's folder,
// given the rights above, written, flushed to the disk, then renamed over
// path, and the folder flushed. On any failure the temporary file is removed
// and path is left as it was, with the reason in errno. A missing folder is
// such a failure, unless makeFolders asks for it and those above it to be
// made.
bool WriteFileAtomically(const std::string& path, std::string_view text, bool makeFolders = false);

// std::fopen for writing ("wb", "ab"): a new file gets the rights above.
std::FILE* OpenForWriting(const std::string& path, bool append);

// ---- files taken in ----------------------------------------------------------------
// A file the program is given to read (by a second start, a drop, an import,
// a stick, a watched folder, File Diagnostics, a mail attachment) is read only
// when it is a regular file, and never past the store's limit: a pipe is never
// waited on and a device never read, whoever named it.

// Files of this size and more are not taken in (the store's limit).
inline constexpr std::uint64_t kMaxTakenInSize = 0x500000;

enum class TakeIn {
  Read,        // a regular file below the limit (its bytes read, where asked)
  Unopened,    // no such file, or no right to open it (the reason in errno)
  NotRegular,  // a pipe, a device, a socket or a folder: never opened for reading
  TooLarge,    // a regular file of kMaxTakenInSize bytes or more
  Failed,      // a read failed (the reason in errno)
};

// Opens path (relative to the folder dirFd, AT_FDCWD for the working
// folder) for reading when it is a regular file below the limit: what path
// names is looked at before it is opened, opened without waiting (a pipe put
// in its place meanwhile never blocks), and looked at again on the open
// descriptor. The descriptor, to be closed by the caller, with st filled and
// why Read; else -1 and why.
int OpenTakenIn(const std::string& path, struct stat& st, TakeIn& why, int dirFd = AT_FDCWD);
// The whole file, read as OpenTakenIn opens it; a file that grows to the
// limit while it is read is TooLarge. out is empty unless the result is Read.
TakeIn ReadTakenIn(const std::string& path, std::vector<std::uint8_t>& out, struct stat* st = nullptr,
                   int dirFd = AT_FDCWD);

}  // namespace platform::files

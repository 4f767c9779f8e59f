#pragma once
// Files and folders the program writes, with their access rights.
//
// The data root and the store's folders hold drivers' names, birth dates and
// places: every file the program writes is made new through CreateNewFile
// (never an existing file opened for writing, never a link followed) and is
// the user's alone (0600), whatever the umask and wherever it lies. The one
// exception is a folder shared by its group on purpose (set-group-ID, its
// group may enter and read it): a file made there is readable by that group
// (0640), as the colleagues it is shared with expect. Folders made inside a
// folder named private here are 0700; anywhere else a new folder follows the
// umask.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// Marks a folder, and everything below it, private: a folder the program
// makes there from now on is the user's alone. A folder that is there
// already keeps its owner and mode (a shared folder the user chose stays
// shared).
void AddPrivateFolder(const std::string& folder);
// True when path lies in a private folder (or is one).
bool IsPrivate(const std::string& path);

// The rights of a new file at path: 0640 where path's folder is shared by
// its group (set-group-ID, group-readable and enterable), else 0600.
mode_t NewFileMode(const std::string& path);
// Gives the open file fd, to be published as path, NewFileMode(path).
bool FitMode(int fd, const std::string& path);

// The one way the program makes a file it writes: path created new
// (O_CREAT|O_EXCL: an existing name, a link too, is never opened) for writing
// (read and write with readToo), close-on-exec, with NewFileMode(path). With
// unique, path ends in "XXXXXX", which is replaced by characters that make a
// name no entry has (path then holds that name). The descriptor, or -1 with
// the reason in errno (EEXIST: the name is taken).
int CreateNewFile(std::string& path, bool unique = false, bool readToo = false);

// True when path names a folder itself (not a link to one) that belongs to
// the user: one another user made cannot be trusted with the user's files.
bool IsOwnFolder(const std::string& path);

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
// made by CreateNewFile, written, flushed to the disk, then renamed over
// path, and the folder flushed. On any failure the temporary file is removed
// and path is left as it was, with the reason in errno. A missing folder is
// such a failure, unless makeFolders asks for it and those above it to be
// made.
bool WriteFileAtomically(const std::string& path, std::string_view text, bool makeFolders = false);

// Removes what holds the name path when the user may take it away: a link
// (itself, never its target) or the user's own file. Another user's file is
// left as it is (root too leaves it). True when the name is free afterwards.
bool RemoveOwnFile(const std::string& path);

// std::fopen for writing ("wb", "ab"), through CreateNewFile. "wb" makes the
// file new: the user's own file (or a link) of that name is removed first;
// one the user may not remove leaves the name taken (EEXIST). "ab" appends
// to the user's own regular file of that name, never through a link, and
// makes it new when there is none. Null with the reason in errno.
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

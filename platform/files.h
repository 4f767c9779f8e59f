#pragma once
// Files and folders the program writes, with their access rights.
//
// The data root and the store's folders hold drivers' names, birth dates and
// places: what the program makes inside a folder named private here is the
// user's alone (folders 0700, files 0600), whatever the umask. Anywhere else
// (a memory stick, a backup or export folder, the desktop's own files) a new
// file or folder follows that place's rules: the umask, or the mode of the
// file it replaces.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace platform::files {

// Marks a folder, and everything below it, private. An existing folder of
// the user's own is made 0700 at once.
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

}  // namespace platform::files

#pragma once
// Bulk imports into the store: whole folders, the data folders of earlier
// installations and of other programs, and another vendor's download archive.
// Every file goes through CFileStore::AddFile; none of this touches the index
// (the new files reach it through the next rebuild).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "store/file_store.h"

// What a folder walk did, beyond its result.
struct ImportTally {
  unsigned imported = 0;                  // AddFile outcomes Imported
  unsigned copied = 0;                    // of these, files newly written into the store
  unsigned duplicates = 0;                // of these, files the store held already
  std::vector<std::string> unrecognised;  // sources newly stored that are no tachograph download (or empty)
  unsigned notRemoved = 0;                // imported sources that were to be deleted but could not be
  unsigned kept = 0;  // AddFile outcomes Skipped, and sources changed or gone since their folder
                      // was read: the source stays where it is
};

// One AddFile outcome counted: path the source, stored and copied what
// AddFile gave back.
void CountImport(ImportTally& tally, AddFileOutcome outcome, bool copied, const StoredFileRecord& stored,
                 const std::string& path);
// The counts of a tally, into the run of the import that kept it.
void TakeTally(StoreRun& run, const ImportTally& tally);
// The summary line of an import ("Importing files: ..."): "done (N total)"
// when every file was newly stored, else the files stored, those already
// in the store and those not imported apart; a stopped run says so.
std::string ImportSummaryText(const StoreRun& run);
// The end of an import, told: the files stored that nothing can show named
// in one box (not at quiet level kQuietAll), then the summary in the status
// bar. The summary.
std::string TellImportOutcome(const StoreRun& run, const ImportTally& tally, int quiet);
// A stopped import's summary in a box, for the user who ran it (the progress
// window that would have shown it is gone); nothing while the program closes.
void TellImportStopped(const StoreRun& run);

// The chosen files imported one after another (Select Files To Import, Read
// VU Files): under their own names or with templateName the naming
// template, each overwrite asked, the progress in the status bar and, when
// given, the progress window. Stops at an AddFile outcome Stopped, a
// cancelled window or the main frame closing; the outcome is told as by
// TellImportOutcome.
StoreRun ImportFiles(CFileStore& store, const std::vector<std::string>& paths, bool templateName,
                     StoreProgress* progress);

// The extensions a folder import takes: "esm", "ddd", "crd", then [FILES]
// "AdditionalExtension0", "AdditionalExtension1", ... up to the first empty
// one. Each is matched as the pattern "*." + extension, ignoring letter case.
std::vector<std::string> KnownFileExtensions();

// Walks folder (sub-folders first when subfolders is set; links to folders
// are never followed) and imports, or with countOnly only counts, every
// regular file with a known extension, extension by extension. counter, when
// given, is incremented for every such file; with a statusText number the
// status bar shows "<text> <counter + 1> of <total>", and the progress window,
// when given, too. deleteAfterImport removes a source once it is in the
// store byte for byte. False when the walk was stopped: the main frame
// closing, the progress window cancelled, an AddFile outcome Stopped, or
// stop set; skipped files do not stop it.
// volumeRoot, when given, holds the walk to that volume (a USB stick): no
// link is followed, not even to a file, nothing on another device is read,
// and a source is removed only from the folder the walk opened, while it is
// still the file imported.
bool ImportFolderTree(CFileStore& store, const std::string& folder, bool templateName, bool deleteAfterImport,
                      bool countOnly, unsigned* counter, unsigned total, int statusText,
                      StoreProgress* progress, bool subfolders, OverwritePolicy policy, int quiet,
                      unsigned* subfolderCounter, ImportTally* tally = nullptr,
                      const std::atomic<bool>* stop = nullptr, const std::string& volumeRoot = {});

// Imports one or two folders under the files' own names: a count pass, then
// the import with progress and a summary. wait keeps the finished window up
// until the user dismisses it. Nothing when the first folder is empty or the
// main frame is closing. The result says what happened: Nothing (no files),
// Completed or Stopped, with the files counted and imported.
// volumeRoot as for ImportFolderTree.
StoreRun ImportFolders(CFileStore& store, const std::string& first, const std::string& second, bool wait,
                       bool subfolders, OverwritePolicy policy, int quiet, bool deleteAfterImport,
                       const std::string& volumeRoot = {});

// "Import Entire Folders": the folder picker on [FILES] "ImportDirectory",
// the sub-folder question (text 1471), then ImportFolders. Nothing while the
// main frame is busy; sets the busy flag meanwhile, then refreshes.
StoreRun OnImportFolders(CFileStore& store);

// ---- other programs ------------------------------------------------------------

// The registry hive of the machine (other programs' uninstall entries):
// "HKEY_LOCAL_MACHINE.ini" in the data root; none on a plain machine.
std::string MachineHiveFile();

// The data folder written into an earlier installation's folder file: the
// text after 0x0B "workingpath" 0x04 "root" and its length byte; "" when
// the pattern is missing or the text would run past the file's end.
// found tells whether the pattern was there.
std::string DataFolderFromFolderFile(const std::vector<uint8_t>& bytes, bool* found = nullptr);

// which 0: an earlier installation of this program; 1: the maker's second
// program. The data folder, or empty (false) when there is none.
bool FindOtherProgramFolders(int which, std::string& folder);
// The install location of "veltrane downloader solo", or empty (false).
bool FindVeltraneSoloFolder(std::string& folder);
// Offers to import each program's data that is found; with none found and
// silent clear, text 221 says so.
void ImportOtherProgramsData(CFileStore& store, bool silent);

// The archive folder named in the other vendor's configuration text
// ("<ArchiveFolder>...</ArchiveFolder>"), else the default archive folder.
std::string ArchiveFolderFromConfig(const std::string& configText);
// 1 no configuration file, 0 declined, 2 imported (the folder watch then
// imports new files from the archive, see GetImportSourceFolder).
int ImportOtherDownloaderArchive(CFileStore& store, bool doNotAsk);

// g_ImportSourceFolder, read and written under one lock (the folder watch
// reads it while a command may set it).
std::string GetImportSourceFolder();
void SetImportSourceFolder(const std::string& folder);

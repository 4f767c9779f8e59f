#pragma once
// What happens when one of the program's USB sticks arrives: the import of
// the files waiting in its transfer folder (deleted from the stick once they
// are in the store) and the backup of the store onto the stick, each run at
// once or after a Yes to a prompt, as [POMRICK] says (store/pomrick.h).
//
// The windows part (store/ui/pomrick_dialog.h, CPomrickDialog) owns one of
// these, gives it the prompt, and installs OnVolumeArrival as the main
// frame's volume-arrival handler. Everything here runs on the
// user-interface thread except the two workers:
//
//   - OnVolumeArrival (inside the main frame's device-change handling) and
//     the prompts it shows, modally;
//   - the import worker: ImportFolders of the transfer folder's "card"
//     sub-folder and the transfer folder, sources deleted after their import,
//     a balloon with the result, then the store's index rebuilt; a backup
//     prompt left pending meanwhile is posted to the user-interface thread
//     when it ends;
//   - the backup worker: waits for the import worker, then BackupFiles into
//     the stick's backup folder.
//
// Each worker sets the main frame's busy flag while it works. Its running
// flag is set before its thread starts and cleared as its last step, so
// another thread never sees a starting worker as idle. Workers ask their
// questions (AddFile's, the copy's Retry/Cancel) through the main frame's
// services, which take them to the user-interface thread, and hold no store
// lock meanwhile.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CFileStore;

// Which prompt: the import's (mode 0) or the backup's (mode 1).
enum class StickPromptMode : int { Import = 0, Backup = 1 };

struct StickPromptAnswer {
  bool yes = false;           // Yes pressed
  bool closed = false;        // the prompt was closed without an answer (nothing is saved)
  bool dontAskAgain = false;  // the check box "Do this automatically without prompting in future?"
};

// Shows the prompt modally on the user-interface thread and returns the
// answer. count: the files waiting on the stick (import only).
using StickPrompt = std::function<StickPromptAnswer(StickPromptMode mode, unsigned count)>;

class PomrickArrival {
 public:
  PomrickArrival(CFileStore& store, StickPrompt prompt);
  // Waits a little for running workers; a worker still running after that
  // keeps what it needs alive and ends on its own (the main frame closing
  // stops both at their next file).
  ~PomrickArrival();
  PomrickArrival(const PomrickArrival&) = delete;
  PomrickArrival& operator=(const PomrickArrival&) = delete;

  // The volume-arrival handler: true when the volume is a prepared stick (the
  // main frame then does nothing else with it). While the main frame is busy
  // nothing is started. A transfer or backup folder the marker names off the
  // stick is refused: that step is left out, with an error balloon.
  bool OnVolumeArrival(const std::string& mountPoint);

  // Start a worker unless one of its kind runs; true when one was started.
  // The folders are those of the last arrival.
  bool StartImportThread();
  bool StartBackupThread();

  bool IsImportRunning() const;
  bool IsBackupRunning() const;
  bool IsBackupPending() const;
  // For shut-down: waits at most timeout for both workers to end; true when
  // neither runs any more.
  bool WaitForWorkers(std::chrono::milliseconds timeout);

  // The last arrival: its drive, folders ("" when refused), the mode of the
  // last prompt and the count it showed.
  std::string Drive() const;
  std::string ImportFolder() const;
  std::string BackupFolder() const;
  StickPromptMode Mode() const;
  unsigned Count() const;

  // The number of files an import of folder would take: the files of the
  // known extensions directly in the folder and in its "card" sub-folder,
  // the two folders the import reads.
  static unsigned CountWaitingFiles(CFileStore& store, const std::string& folder);

 private:
  struct Shared;
  // Runs one prompt and acts on its answer.
  static void RunPrompt(const std::shared_ptr<Shared>& shared, StickPromptMode mode);
  static bool StartImport(const std::shared_ptr<Shared>& shared, const std::string& folder);
  static bool StartBackup(const std::shared_ptr<Shared>& shared, const std::string& folder);

  std::shared_ptr<Shared> m_shared;
};

#pragma once
// What the navigator's file commands do to the store, without a display:
// the inputs of the send wizard, the marking of files as sent or not sent,
// and the texts and answers of the related-files question.
//
// The windows ask their questions first, with no lock held and no busy flag
// set, and only then call in here.

#include <cstdint>
#include <string>

class CFileStore;

// ---- sending ----------------------------------------------------------------------

// The inputs of the send wizard (the main frame's SendFiles).
struct NavSendRequest {
  int tab = 0;              // the navigator's current tab
  int total = 0;            // files in the store
  int unsent = 0;           // of them not sent yet
  int32_t selectedId = -1;  // the selected row's file, -1 none
  bool selectedSent = false;
  int related = 0;        // the selected file and the other files of its driver or vehicle
  int relatedUnsent = 0;  // of those not sent yet
  int callerId = -1;      // 0 the navigator, -1 the main frame's Send Files command
};

// The request for the file selectedId (-1 none) on tab. The related counts
// cover as many files as the transfer itself takes (kNavMaxRelated others);
// a selected file that cannot be read counts no related files. Nothing but
// the tab and caller when the index lock cannot be had.
NavSendRequest MakeNavSendRequest(CFileStore& store, int tab, int32_t selectedId, int callerId);

// ---- marking ------------------------------------------------------------------------

// Marks the file (and withRelated the other files of its driver or vehicle,
// as many as kNavMaxRelated) sent or not sent. The ids are read under the
// index lock, which is let go before the first meta file is written; the
// main frame's index-busy flag is set only while the files are marked, so
// the store asks no refresh for each of them. Then the index is rebuilt.
// False when the file is gone or a meta file could not be written.
bool MarkStoredFiles(CFileStore& store, int32_t id, bool sent, bool withRelated);

// ---- the related-files question (dialog 122) ------------------------------------------

enum class RelatedMode : int { Remove = 0, MarkSent = 1, MarkNotSent = 2 };

// The dialog's answers: this file only, all files, cancelled.
inline constexpr int kRelatedMarkSentThis = 11;
inline constexpr int kRelatedMarkNotSentThis = 12;
inline constexpr int kRelatedMarkSentAll = 13;
inline constexpr int kRelatedMarkNotSentAll = 14;
inline constexpr int kRelatedCancelled = 20;
// A removal answers as a marking as sent does: 11 this file, 13 all.
int RelatedDialogResult(RelatedMode mode, bool all);
// Whether an answer takes in the related files.
bool IsRelatedAll(int result);

struct RelatedDialogTexts {
  std::string caption;
  std::string prompt;
  std::string thisFile;  // radio 1096
  std::string allFiles;  // radio 1097
  bool allEnabled = false;
  std::string ok;
  std::string cancel;
};
// The texts for the tab's kind of file, the mode and the number of related
// files the action will touch besides the selected one.
RelatedDialogTexts MakeRelatedDialogTexts(int tab, RelatedMode mode, int related);

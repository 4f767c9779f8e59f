#pragma once
// Names of files that enter the store under a generated name.
//
// A template is a text of the text table (the user picks one per kind of
// file in the options); its tokens, read left to right, first match wins:
//   ^c    the character c          N, R  identity 1 (holder / registration)
//   DDD   weekday name             DD    day of month, 2 digits
//   MMM, MNM  month name           MN    month number, 2 digits
//   YYYY  year                     YY    year % 100
//   HH MM SS  hour, minute, second L, V  identity 2 (licence / VIN)
//   CCC   certificate authority nation   XXX  identity 3 (card number)
// anything else is copied. Times are the current UTC time, taken once.
//
// Everything that comes from a file is cleaned: identities are trimmed and
// cut to 35 characters, and the whole name has control characters and
// / * < > ? : | " \ replaced by X, so no text from a file can add a path
// separator or name a parent folder; leading dots become X too, so no
// stored file is hidden from a file manager.

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "store/stored_file_record.h"

// The longest file name the store writes (bytes); longer names are cut
// before their extension.
inline constexpr std::size_t kMaxStoredFileName = 255;

// A name from outside (a template's expansion, a file's own name handed
// over, dropped, imported or taken from a stick) as the store keeps it:
// control characters, DEL, the C1 and the bidirectional controls and
// / * < > ? : | " \ become X, leading dots become X (no stored file is
// hidden, none names a folder), an empty name is "X", and a name longer than
// kMaxStoredFileName bytes is cut before its extension on a character
// boundary.
std::string CleanStoredFileName(std::string name);

// The templates a kind of file can use, in the order of the options list
// (type 6 vehicle unit, any other a card): the language's extra template
// (text 365 / 375) when it has one, then texts 361, 363 / 371, 373.
std::vector<std::string> FileNameTemplateCandidates(uint8_t type);
// The chosen one: [FILES] "CardNameProforma" / "VUNameProforma" indexes the
// candidates; a value out of range (negative too) chooses the first.
std::string ChooseFileNameTemplate(uint8_t type);

// The file name a template gives for the record at time now (UTC).
std::string ExpandTemplateName(const std::string& pattern, const StoredFileRecord& record,
                               const SystemTime& now);

// folder + "/" + the chosen template expanded for the record, at the current
// UTC time (or at now).
std::string ExpandFileNameTemplate(const std::string& folder, const StoredFileRecord& record);
std::string ExpandFileNameTemplate(const std::string& folder, const StoredFileRecord& record,
                                   const SystemTime& now);

// The current UTC time.
SystemTime CurrentSystemTime();

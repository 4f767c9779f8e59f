#pragma once
// The stored files a display window's filter bar offers: the opened file and
// the other files of the same driver or vehicle, read from the store's index
// (a copy: nothing here points into the index once the lock is released).
// Each entry is found again by its path, never by its text.

#include <cstdint>
#include <string>
#include <vector>

#include "store/stored_file_record.h"

class CFileStore;

struct RelatedFileEntry {
  std::string text;  // "period (file title)", with " G2" for a second-generation file
  std::string path;  // the stored file
  uint8_t type = 0;  // the record's type (kStoredTypeVehicleUnit for a vehicle unit)
  bool hasPeriod = false;
};

struct RelatedFiles {
  bool found = false;                     // the opened file is in the index
  StoredFileRecord record;                // its record, when found
  std::vector<RelatedFileEntry> entries;  // the opened file first, then the others in index order
};

// The filter bar's text of a stored file: its period text, " (", its title
// and ")", with " G2" after it for generation 2 (not for version 2 of it).
std::string RelatedFileText(const StoredFileRecord& record, const std::string& fileTitle);

// Looks the opened file up by its path under the index lock. A file the
// store has just stored is found before the index has it (its own entry
// only, when the index cannot be brought up to date). Nothing is found for a
// file the store does not hold (a file opened from elsewhere).
RelatedFiles FindRelatedFiles(CFileStore& store, const std::string& path, const std::string& fileTitle);

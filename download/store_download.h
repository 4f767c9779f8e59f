#pragma once
// Storing a fresh download: the card reader monitor and the vehicle-unit
// download both hand the whole image, in memory, to StoreDownloadedFile.
//
//   std::string stored;
//   if (!StoreDownloadedFile(bytes.data(), bytes.size(), &stored))
//     ... text 61 "Failed to create card file" (or the vehicle-unit text)
//
// The bytes are read with the store's file summary (ParseFileSummary) for
// the kind of file and the names in it: a vehicle-unit download goes to the
// vehicle-unit folder (GetVUDataDirectory) under the vehicle-unit naming
// template, everything else, a card download or bytes neither model reads,
// to the card folder (GetCardDataDirectory) under the card template
// ([FILES] "CardNameProforma" / "VUNameProforma", store/file_name_template.h).
//
// An earlier download is never lost: when the template's name is taken by a
// file with other bytes (the same driver read twice in one second, or a
// template without the time), the new file gets the next free name
// ("name_2.esm", "name_3.esm", ...); when it is taken by a file with the very
// same bytes, nothing is written and that file counts as the stored one. The
// file is written to a temporary file beside the target and renamed into
// place, so the folder never holds half a download.
//
// Plain functions without locks: they take no store index lock and ask the
// user nothing, so any thread may call them, also one that later waits for
// the user. The folder watch sees the new file and refreshes the index.

#include <cstddef>
#include <cstdint>
#include <string>

// The path the bytes are stored under before the free-name rule: the folder
// for their kind, "/" and the name the naming template gives them at the
// current UTC time. False for no bytes.
bool BuildDownloadFilePath(std::string& path, const uint8_t* bytes, std::size_t size);

// Writes the bytes into the store as described above. True when the store
// holds them afterwards; storedPath (when given) then receives the path of
// the file that holds them. False, with nothing written, when there are no
// bytes or the folder cannot be written (it must exist: none is created).
bool StoreDownloadedFile(const uint8_t* bytes, std::size_t size, std::string* storedPath = nullptr);

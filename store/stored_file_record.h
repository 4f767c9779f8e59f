#pragma once
// One file of the store as the index knows it: what the lists and the
// viewer need without opening the file again.
//
// Texts are UTF-8. File times ("ft") are 100-ns ticks since 1601-01-01 UTC,
// the unit the reminder rule counts in; "t" times are seconds since 1970 UTC.

#include <cstdint>
#include <string>

// Record types (m_nType) other than the card model's card types.
inline constexpr uint8_t kStoredTypeVehicleUnit = 6;
inline constexpr uint8_t kStoredTypeUnrecognised = 255;

// Send states the navigator writes into m_nSendState.
inline constexpr int32_t kSendStateSent = 8;
inline constexpr int32_t kSendStatePartlySent = 9;
inline constexpr int32_t kSendStateNotSent = 10;

// The fields of a record. Kept apart from the list link so that copying a
// record never copies a pointer into the index.
struct StoredFileData {
  std::string m_szPath;              // full path of the stored file
  std::string m_szFileName;          // file name, no folder
  std::string m_szFileTimeText;      // last-write time (UTC), set by the scan
  std::string m_szDownloadTimeText;  // vehicle-unit files: m_tDownload as text
  std::string m_szPeriodText;        // period covered, or text 240 "No activities"
  std::string m_szSendTimeText;      // m_tSendActionTime as text, set by the rebuild
  int32_t m_nId = 0;                 // unique while the program runs; list items carry it
  int32_t m_nNavState = 0;           // written by the navigator (row image, reminder level)
  int32_t m_nSendAction = 0;         // meta "SendFileAction"
  uint64_t m_ftLastWrite = 0;        // last-write time of the stored file
  uint64_t m_ftRecordTime = 0;       // orders files of one identity (VU: download time)
  std::string m_szIdentity1;         // holder name / registration number
  std::string m_szIdentity2;         // driving-licence number / VIN
  std::string m_szIdentity3;         // card number / empty
  std::string m_szKindText;          // text 28, 29 or 65
  std::string m_strExpiry;           // card expiry date text
  uint8_t m_nNation = 0;             // licence issuing nation / registering nation
  std::string m_strAuthorityNation;  // nation of the certificate authority
  uint8_t m_nType = 0;               // card type, 6 vehicle unit, 255 unrecognised
  int64_t m_tDownload = 0;           // VU: the unit's time at download
  int64_t m_tPeriodStart = 0;
  int64_t m_tPeriodEnd = 0;
  int64_t m_tSendActionTime = 0;  // meta "SendFileActionTime"
  bool m_bHasPeriod = false;      // the file has activity data
  bool m_bHasEvents = false;
  bool m_bSent = false;                      // meta "Sent"
  int32_t m_nSendState = kSendStateNotSent;  // written by the navigator
  int32_t m_nGeneration = 1;                 // 1, 2, 3 (second generation version 2)
  bool m_bValid = false;                     // one of the two models read the file
  bool m_bStale = false;                     // rebuild bookkeeping
  bool m_bMarked = false;                    // navigator mark
  bool m_bHeader = false;                    // a lead or extra bytes around the data
  int32_t m_nHeaderKind = 0;                 // the model's wrap kind
  // The file is not whole and is told so as it is shown: cut, damaged,
  // ending before its card's last elements, or with bytes after its last
  // element or block that were not read (FindDownloadShortfall).
  bool m_bNotWhole = false;
  // What the scan saw of the file, so a file replaced under the same name is
  // read again: size, inode and last-write time with nanoseconds.
  uint64_t m_nFileSize = 0;
  uint64_t m_nFileInode = 0;
  int64_t m_nFileTimeNs = 0;
};

struct StoredFileRecord : StoredFileData {
  StoredFileRecord() = default;
  // A copy carries every field but never the link into the index: copies are
  // what may be kept after the index lock is released.
  StoredFileRecord(const StoredFileRecord& other) : StoredFileData(other) {}
  StoredFileRecord& operator=(const StoredFileRecord& other) {
    StoredFileData::operator=(other);
    return *this;
  }
  void CopyFrom(const StoredFileRecord& other) { StoredFileData::operator=(other); }

  // Next record of the index list; only valid while the index lock is held.
  StoredFileRecord* m_pNext = nullptr;
};

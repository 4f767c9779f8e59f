#pragma once
// The card download engine: reads every elementary file (EF) of a tachograph
// driver card in a PC/SC reader and writes them in the card download file
// layout (per EF a data element: FID, appendix, 2-byte length, data; per
// signed EF a signature element after it). It speaks ISO 7816-4 commands
// through SCardTransmit and does the T=0 answer conventions (61xx, 6Cxx)
// itself.
//
// Plain functions with one piece of engine state, the connection the last
// DownloadCard worked on. Only one thread (the card reader monitor's) uses the
// engine, one download at a time, inside a PC/SC transaction the caller began.

#include <PCSC/winscard.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Progress and status line of a download; the card reader monitor shows them
// in its window, tests record them.
class CardDownloadProgress {
 public:
  virtual ~CardDownloadProgress() = default;
  // position of total; false means the user cancelled.
  virtual bool OnProgress(long position, long total) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

// Results: 0 success; the transmission layer's card error numbers; the two
// negative command results; DownloadCard's own -1 and -2.
enum : int {
  kCardErrNoService = 10001,        // SCARD_E_NO_SERVICE, SCARD_E_SERVICE_STOPPED
  kCardErrNoMemory = 10002,         // SCARD_E_NO_MEMORY, SCARD_E_INSUFFICIENT_BUFFER
  kCardErrBadArgument = 10004,      // bad command arguments, parameter errors
  kCardErrTransmit = 10005,         // any other transmission failure
  kCardErrSharing = 10006,          // SCARD_E_SHARING_VIOLATION
  kCardErrUnresponsive = 10030,     // SCARD_W_UNRESPONSIVE_CARD
  kCardErrNotReady = 10031,         // not ready, or an answer without status bytes
  kCardErrNoHandle = 10032,         // no card handle, SCARD_E_INVALID_HANDLE
  kCardErrNoCard = 10033,           // no usable card (removed, reset, unpowered)
  kCardErrSystemCancelled = 10034,  // SCARD_E_SYSTEM_CANCELLED
  kCardErrUnknownReader = 10035,    // SCARD_E_UNKNOWN_READER
  kCardErrUpdateRefused = -10007,   // UPDATE BINARY answered other than 90 00
  kCardEndOfFile = -10038,          // READ BINARY answered 67 00 or 6B 00
  kCardDownloadFailed = -1,         // a step failed, or the user cancelled
  kCardNotDriverCard = -2,          // EF Identification refused (69 82)
  kCardTempFileFailed = -3,         // DownloadCardToBytes: temporary file trouble
};

// Largest EF the engine reads; a larger one fails the download.
constexpr int kCardEFBufferSize = 32600;

// One row of an EF table.
struct CardEFEntry {
  uint8_t fid[2];    // file identifier, high byte first
  int minimumSize;   // sizes the first block of an EF of unknown size
  int maximumSize;   // size before the Application Identification is read; progress weight
  int isSigned;      // 1: hashed before and signed after reading
  int actualSize;    // bytes to read; -1 reads until the card reports the end of the file
  const char* name;  // label, never shown
};

extern CardEFEntry g_CardEFTableG1[16];  // Tachograph application (rows 1-2: under the MF)
extern CardEFEntry g_CardEFTableG2[17];  // Tachograph_G2 application
extern CardEFEntry g_CardEFTableG22[6];  // version-2 EFs of Tachograph_G2

// Progress totals: the maximum sizes of the tables read.
constexpr long kCardProgressTotalG1 = 24959;
constexpr long kCardProgressTotalG2 = 64934;
constexpr long kCardProgressTotalG22 = 120394;

struct CardApplicationId {
  uint8_t bytes[6];
  int length;
};
enum : int { kCardMasterFile = 0, kCardTachograph = 1, kCardTachographG2 = 2 };
extern const CardApplicationId g_CardApplicationIds[3];

// Command header. Lc is the data length; Le 0 means no answer data expected,
// 1..256 the number of answer bytes asked for (256 is sent as 00).
struct CardCommandHeader {
  uint8_t cla, ins, p1, p2;
  uint8_t lc;
  int le;
};

// Maps an SCard result to the card error numbers above (0 for SCARD_S_SUCCESS).
int CardErrorFromPcsc(LONG result);

// One command-response exchange on the current connection, following 61xx
// with GET RESPONSE and 6Cxx with the command again. answer may be null; when
// given, *answerLength holds its capacity on entry and the bytes copied on
// return: never more than the capacity nor than the length asked for.
int CardTransmit(const CardCommandHeader& header, const uint8_t* data, int dataLength, uint8_t* answer,
                 int* answerLength, uint16_t* statusWord);

int CardSelectFile(const uint8_t fid[2], uint16_t* statusWord);
int CardSelectAid(const uint8_t aid[6], uint16_t* statusWord);
// READ BINARY at offset P1 P2. Up to capacity bytes land in buffer.
int CardReadBinary(int le, uint8_t* buffer, int capacity, int* answerLength, uint16_t* statusWord, uint8_t p1,
                   uint8_t p2);
int CardPerformHash(uint16_t* statusWord);
// PSO COMPUTE DIGITAL SIGNATURE: 128 bytes on the first generation, the
// whole signature (its length set by the card's curve) on the second.
int CardComputeSignature(bool secondGeneration, uint8_t* buffer, int capacity, int* answerLength,
                         uint16_t* statusWord);
int CardUpdateBinary(const uint8_t data[4]);

// Reads the selected EF into buffer (kCardEFBufferSize bytes); the number of
// bytes read, -1, or -2 (EF Identification refused).
int CardReadFile(int minimumSize, int actualSize, const CardEFEntry& row, uint8_t* buffer, long progressBase,
                 long progressTotal, CardDownloadProgress& progress);

// Hash, read, write the data element, sign and write the signature element
// for the selected EF. generationMark 0 for the first-generation table.
// With copy, the EF's bytes are also handed back there.
int CardReadFileToOutput(const CardEFEntry& row, std::FILE* output, int generationMark, long progressBase,
                         long progressTotal, CardDownloadProgress& progress, std::vector<uint8_t>* copy);

// The whole download into output; the handle and protocol (from the caller's
// SCardConnect) become the engine's current connection. 0 on success, -1,
// -2, or a card error number.
int DownloadCard(SCARDHANDLE card, std::FILE* output, DWORD protocol, CardDownloadProgress& progress);

// The card error number of the last exchange of the current (or last)
// DownloadCard that failed below the status words: the transmission itself,
// or an answer without status bytes. 0 when the card answered every command.
// A download that fails so may have lost its card; one that fails with 0
// here was refused by a card that is still there.
int CardLastTransmitError();

// DownloadCard into a fresh temporary file fileName in folder (g_TempFolder
// when empty), then its bytes. The temporary file is removed in every case;
// bytes is filled only when the download succeeded.
int DownloadCardToBytes(SCARDHANDLE card, DWORD protocol, CardDownloadProgress& progress,
                        std::vector<uint8_t>& bytes, const std::string& folder = {},
                        const std::string& fileName = "tf_temp.esm");

// Writes the time (seconds since 1970 UTC) into EF Card Download of each
// application on the current connection; true when all were written.
bool CardWriteDownloadTime();
bool CardWriteDownloadTime(uint32_t timeReal);

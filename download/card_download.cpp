#include "download/card_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/text_table.h"
#include "platform/files.h"

// The EF tables. The actual sizes are reset to the maximum sizes at the start
// of every download and then taken from the Application Identification EFs.
CardEFEntry g_CardEFTableG1[16] = {
    {{0x00, 0x02}, 25, 25, 0, 25, "ICC"},
    {{0x00, 0x05}, 8, 8, 0, 8, "IC"},
    {{0x05, 0x01}, 10, 10, 1, 10, "EF Application Identification"},
    {{0xC1, 0x00}, 194, 194, 0, 194, "EF Card Certificate"},
    {{0xC1, 0x08}, 194, 194, 0, 194, "CA Certificate"},
    {{0x05, 0x20}, 143, 143, 1, 143, "EF Identification"},
    {{0x05, 0x0E}, 4, 4, 0, 4, "Card Download"},
    {{0x05, 0x21}, 53, 53, 1, 53, "Driving Licence Info"},
    {{0x05, 0x02}, 864, 1728, 1, 1728, "Events Data"},
    {{0x05, 0x03}, 576, 1152, 1, 1152, "Faults Data"},
    {{0x05, 0x04}, 5548, 13780, 1, 13780, "Driver activity Data"},
    {{0x05, 0x05}, 2606, 6202, 1, 6202, "Vehicles Used"},
    {{0x05, 0x06}, 841, 1121, 1, 1121, "Places"},
    {{0x05, 0x07}, 19, 19, 1, 19, "Current Usage"},
    {{0x05, 0x08}, 46, 46, 1, 46, "Control Activity Data"},
    {{0x05, 0x22}, 280, 280, 1, 280, "Specific Conditions"},
};

CardEFEntry g_CardEFTableG2[17] = {
    {{0x05, 0x01}, 17, 17, 1, 17, "EF Application Identification"},
    {{0xC1, 0x01}, 204, 341, 0, 341, "EF Card Sign Certificate"},
    {{0xC1, 0x08}, 204, 341, 0, 341, "EF CA Certificate"},
    {{0xC1, 0x09}, 204, 341, 0, 341, "EF Link Certificate"},
    {{0x05, 0x20}, 143, 143, 1, 143, "EF Identification"},
    {{0x05, 0x0E}, 4, 4, 0, 4, "Card Download"},
    {{0x05, 0x21}, 53, 53, 1, 53, "Driving Licence Info"},
    {{0x05, 0x02}, 1584, 3168, 1, 3168, "Events Data"},
    {{0x05, 0x03}, 576, 1152, 1, 1152, "Faults Data"},
    {{0x05, 0x04}, 5548, 13780, 1, 13780, "Driver activity Data"},
    {{0x05, 0x05}, 4034, 9602, 1, 9602, "Vehicles Used"},
    {{0x05, 0x06}, 1766, 2354, 1, 2354, " Places"},
    {{0x05, 0x07}, 19, 19, 1, 19, "Current Usage"},
    {{0x05, 0x08}, 46, 46, 1, 46, "Control Activity Data"},
    {{0x05, 0x22}, 282, 562, 1, 562, "Specific Conditions"},
    {{0x05, 0x23}, 842, 2002, 1, 2002, "Vehicle Units Used"},
    {{0x05, 0x24}, 4358, 6050, 1, 6050, "GNSS Places"},
};

CardEFEntry g_CardEFTableG22[6] = {
    {{0x05, 0x25}, 10, 10, 1, 10, "EF Application Identification V2"},
    {{0x05, 0x26}, 562, 562, 1, 562, "EF Places Auth"},
    {{0x05, 0x27}, 1682, 1682, 1, 1682, "EF GNSS Places Auth"},
    {{0x05, 0x28}, 19042, 19042, 1, 19042, "EF Border crossings"},
    {{0x05, 0x29}, 32482, 32482, 1, 32482, "EF Load/unload"},
    {{0x05, 0x30}, 1682, 1682, 1, 1682, "EF Load type"},
};

const CardApplicationId g_CardApplicationIds[3] = {
    {{0x3F, 0x00}, 2},
    {{0xFF, 0x54, 0x41, 0x43, 0x48, 0x4F}, 6},
    {{0xFF, 0x53, 0x4D, 0x52, 0x44, 0x54}, 6},
};

namespace {

constexpr uint16_t kStatusOk = 0x9000;
constexpr uint16_t kStatusFileNotFound = 0x6A82;
constexpr uint16_t kStatusSecurityNotSatisfied = 0x6982;

// 256 data bytes (a 6C00 or 61 00 answer asks for that many) and the status word.
constexpr int kAnswerBufferSize = 258;

// The status line while each part of the card is read: its first-generation
// data, its second-generation data and their version 2 files.
constexpr int kTextReadingG1 = 1763;
constexpr int kTextReadingG2 = 1764;
constexpr int kTextReadingV2 = 1765;

// An answer of 90 00 without data repeats the block; a card that keeps doing
// that would hold the reader for ever.
constexpr int kMaxEmptyAnswers = 3;

// The engine's current connection.
SCARDHANDLE s_card = 0;
DWORD s_protocol = SCARD_PROTOCOL_T0;
bool s_connected = false;
// The last exchange of the current download that went wrong below the
// status words (see CardLastTransmitError).
int s_lastTransmitError = 0;

int Exchange(const uint8_t* command, std::size_t length, uint8_t* answer, DWORD* answerLength) {
  SCARD_IO_REQUEST pci{s_protocol, sizeof(SCARD_IO_REQUEST)};
  *answerLength = kAnswerBufferSize;
  LONG rv = SCardTransmit(s_card, &pci, command, static_cast<DWORD>(length), nullptr, answer, answerLength);
  int error = CardErrorFromPcsc(rv);
  // A card pulled in the middle of a command leaves an answer without status bytes.
  if (error == 0 && *answerLength < 2) s_lastTransmitError = kCardErrNotReady;
  if (error != 0) s_lastTransmitError = error;
  return error;
}

int AskedLength(uint8_t p3) { return p3 == 0 ? 256 : p3; }

// CardTransmit that also tells how many answer bytes the last command sent
// asked for, so READ BINARY can tell a repeated 6Cxx from a new length.
int Transmit(const CardCommandHeader& header, const uint8_t* data, int dataLength, uint8_t* answer,
             int* answerLength, uint16_t* statusWord, int* lastAsked) {
  if (!s_connected) return kCardErrNoHandle;
  if (statusWord == nullptr) return kCardErrBadArgument;
  if (dataLength < 0 || dataLength > 255 || (dataLength > 0 && data == nullptr)) return kCardErrBadArgument;
  if (header.lc != dataLength || header.le < 0 || header.le > 256) return kCardErrBadArgument;

  uint8_t command[5 + 255 + 1];
  std::size_t length = 0;
  command[length++] = header.cla;
  command[length++] = header.ins;
  command[length++] = header.p1;
  command[length++] = header.p2;
  if (dataLength != 0 || header.lc != 0 || header.le != 0) {
    command[length++] = header.lc != 0 ? header.lc : static_cast<uint8_t>(header.le & 0xFF);
    std::copy(data, data + dataLength, command + length);
    length += static_cast<std::size_t>(dataLength);
    // Under T=0 such an answer comes through GET RESPONSE instead.
    if (s_protocol == SCARD_PROTOCOL_T1 && dataLength > 0 && header.le != 0)
      command[length++] = static_cast<uint8_t>(header.le & 0xFF);
  }
  int asked = header.le;

  uint8_t raw[kAnswerBufferSize];
  DWORD rawLength = 0;
  int rv = Exchange(command, length, raw, &rawLength);
  if (rv != 0) return rv;

  auto getResponse = [&](uint8_t count) {
    const uint8_t get[5] = {0x00, 0xC0, 0x00, 0x00, count};
    asked = AskedLength(count);
    return Exchange(get, sizeof get, raw, &rawLength);
  };
  if (rawLength == 2 && raw[0] == 0x61) {
    rv = getResponse(raw[1]);
  } else if (rawLength == 2 && raw[0] == 0x6C) {
    uint8_t again[5] = {command[0], command[1], command[2], command[3], raw[1]};
    asked = AskedLength(raw[1]);
    rv = Exchange(again, sizeof again, raw, &rawLength);
    if (rv == 0 && rawLength == 2 && raw[0] == 0x61) rv = getResponse(raw[1]);
  }
  if (rv != 0) return rv;
  if (rawLength < 2) return kCardErrNotReady;

  *statusWord = static_cast<uint16_t>((raw[rawLength - 2] << 8) | raw[rawLength - 1]);
  if (lastAsked) *lastAsked = asked;
  if (answerLength != nullptr) {
    // Never more than was asked for, nor than the caller's buffer holds: a
    // card that sends more must not write past the buffer.
    int n = std::min({static_cast<int>(rawLength) - 2, asked, answer ? *answerLength : 0});
    n = std::max(n, 0);
    if (n > 0) std::copy(raw, raw + n, answer);
    *answerLength = n;
  }
  return 0;
}

bool WriteElement(std::FILE* output, const uint8_t fid[2], int appendix, const uint8_t* data, int length) {
  const uint8_t header[5] = {fid[0], fid[1], static_cast<uint8_t>(appendix),
                             static_cast<uint8_t>((length >> 8) & 0xFF), static_cast<uint8_t>(length & 0xFF)};
  if (std::fwrite(header, 1, sizeof header, output) != sizeof header) return false;
  return length == 0 ||
         std::fwrite(data, 1, static_cast<std::size_t>(length), output) == static_cast<std::size_t>(length);
}

bool IsSecondGenerationSignatureLength(int n) { return n == 64 || n == 96 || n == 128 || n == 132; }

template <std::size_t N>
void ResetActualSizes(CardEFEntry (&table)[N]) {
  for (auto& row : table) row.actualSize = row.maximumSize;
}

CardEFEntry* FindRow(CardEFEntry* table, std::size_t count, uint8_t high, uint8_t low) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].fid[0] == high && table[i].fid[1] == low) return &table[i];
  return nullptr;
}

template <std::size_t N>
void SetActualSize(CardEFEntry (&table)[N], uint8_t high, uint8_t low, int size) {
  if (CardEFEntry* row = FindRow(table, N, high, low)) row->actualSize = size;
}

// The sizes of the first-generation EFs from EF Application Identification.
void SizeFromApplicationIdG1(const std::vector<uint8_t>& a) {
  auto& t = g_CardEFTableG1;
  SetActualSize(t, 0x05, 0x02, a[3] * 144);
  SetActualSize(t, 0x05, 0x03, a[4] * 48);
  SetActualSize(t, 0x05, 0x04, static_cast<int>(ReadBigEndian16(&a[5])) + 4);
  SetActualSize(t, 0x05, 0x05, static_cast<int>(ReadBigEndian16(&a[7])) * 31 + 2);
  SetActualSize(t, 0x05, 0x06, a[9] * 10 + 1);
}

void SizeFromApplicationIdG2(const std::vector<uint8_t>& a) {
  auto& t = g_CardEFTableG2;
  auto u16 = [&](int i) { return static_cast<int>(ReadBigEndian16(&a[static_cast<std::size_t>(i)])); };
  SetActualSize(t, 0x05, 0x02, a[3] * 264);
  SetActualSize(t, 0x05, 0x03, a[4] * 48);
  SetActualSize(t, 0x05, 0x04, u16(5) + 4);
  SetActualSize(t, 0x05, 0x05, u16(7) * 48 + 2);
  SetActualSize(t, 0x05, 0x06, u16(9) * 21 + 2);
  SetActualSize(t, 0x05, 0x24, u16(11) * 18 + 2);
  SetActualSize(t, 0x05, 0x22, u16(13) * 5 + 2);
  SetActualSize(t, 0x05, 0x23, u16(15) * 10 + 2);
  // The certificates' lengths depend on the curve: read each to its end.
  SetActualSize(t, 0xC1, 0x01, -1);
  SetActualSize(t, 0xC1, 0x08, -1);
  SetActualSize(t, 0xC1, 0x09, -1);
}

void SizeFromApplicationIdV2(const std::vector<uint8_t>& a) {
  auto& t = g_CardEFTableG22;
  SetActualSize(t, 0x05, 0x28, static_cast<int>(ReadBigEndian16(&a[2])) * 17 + 2);
  SetActualSize(t, 0x05, 0x29, static_cast<int>(ReadBigEndian16(&a[4])) * 20 + 2);
  SetActualSize(t, 0x05, 0x30, static_cast<int>(ReadBigEndian16(&a[6])) * 5 + 2);
}

bool IsFid(const CardEFEntry& row, uint8_t high, uint8_t low) {
  return row.fid[0] == high && row.fid[1] == low;
}

// Reads the rows of one application's table from firstRow on (the caller has
// selected the application). A row whose SELECT answers 6A 82 is skipped
// when skipMissing allows it. The Application Identification EF (firstRow)
// sizes the rest through sizeFrom; it must have its full length.
template <std::size_t N>
int ReadApplication(CardEFEntry (&table)[N], std::size_t firstRow, std::FILE* output, int generationMark,
                    const std::string& statusText, bool skipMissing, std::size_t applicationIdLength,
                    void (*sizeFrom)(const std::vector<uint8_t>&), long& position, long total,
                    CardDownloadProgress& progress) {
  for (std::size_t i = firstRow; i < N; ++i) {
    CardEFEntry& row = table[i];
    progress.SetStatusText(statusText);
    uint16_t sw = 0;
    if (CardSelectFile(row.fid, &sw) != 0) return kCardDownloadFailed;
    bool isApplicationId = i == firstRow;
    if (sw == kStatusFileNotFound && skipMissing && !isApplicationId) {
      position += row.maximumSize;
      if (!progress.OnProgress(position, total)) return kCardDownloadFailed;
      continue;
    }
    if (sw != kStatusOk) return kCardDownloadFailed;
    std::vector<uint8_t> copy;
    int rv = CardReadFileToOutput(row, output, generationMark, position, total, progress,
                                  isApplicationId ? &copy : nullptr);
    if (rv != 0) return rv;
    if (isApplicationId) {
      // The sizes come from fixed offsets: a short EF would size the rest
      // from bytes the card never sent.
      if (copy.size() < applicationIdLength) return kCardDownloadFailed;
      sizeFrom(copy);
    }
    position += row.maximumSize;
    if (!progress.OnProgress(position, total)) return kCardDownloadFailed;
  }
  return 0;
}

}  // namespace

int CardErrorFromPcsc(LONG result) {
  switch (result) {
    case SCARD_S_SUCCESS:
      return 0;
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
      return kCardErrNoService;
    case SCARD_E_NO_MEMORY:
    case SCARD_E_INSUFFICIENT_BUFFER:
      return kCardErrNoMemory;
    case SCARD_E_INVALID_PARAMETER:
    case SCARD_E_PROTO_MISMATCH:
    case SCARD_E_INVALID_VALUE:
      return kCardErrBadArgument;
    case SCARD_E_SHARING_VIOLATION:
      return kCardErrSharing;
    case SCARD_W_UNRESPONSIVE_CARD:
      return kCardErrUnresponsive;
    case SCARD_E_NOT_READY:
    case SCARD_E_READER_UNAVAILABLE:
    case SCARD_E_CARD_UNSUPPORTED:
      return kCardErrNotReady;
    case SCARD_E_INVALID_HANDLE:
      return kCardErrNoHandle;
    case SCARD_E_NO_SMARTCARD:
    case SCARD_W_UNPOWERED_CARD:
    case SCARD_W_RESET_CARD:
    case SCARD_W_REMOVED_CARD:
      return kCardErrNoCard;
    case SCARD_E_SYSTEM_CANCELLED:
      return kCardErrSystemCancelled;
    case SCARD_E_UNKNOWN_READER:
      return kCardErrUnknownReader;
    default:
      return kCardErrTransmit;
  }
}

int CardTransmit(const CardCommandHeader& header, const uint8_t* data, int dataLength, uint8_t* answer,
                 int* answerLength, uint16_t* statusWord) {
  return Transmit(header, data, dataLength, answer, answerLength, statusWord, nullptr);
}

int CardSelectFile(const uint8_t fid[2], uint16_t* statusWord) {
  return CardTransmit({0x00, 0xA4, 0x02, 0x0C, 2, 0}, fid, 2, nullptr, nullptr, statusWord);
}

int CardSelectAid(const uint8_t aid[6], uint16_t* statusWord) {
  return CardTransmit({0x00, 0xA4, 0x04, 0x0C, 6, 0}, aid, 6, nullptr, nullptr, statusWord);
}

int CardReadBinary(int le, uint8_t* buffer, int capacity, int* answerLength, uint16_t* statusWord, uint8_t p1,
                   uint8_t p2) {
  if (answerLength == nullptr || statusWord == nullptr) return kCardErrBadArgument;
  bool repeated = false;
  for (;;) {
    int n = capacity;
    int asked = le;
    int rv = Transmit({0x00, 0xB0, p1, p2, 0, le}, nullptr, 0, buffer, &n, statusWord, &asked);
    if (rv != 0) return rv;
    *answerLength = n;
    uint16_t sw = *statusWord;
    if (sw == 0x6700 || sw == 0x6B00) return kCardEndOfFile;
    if ((sw & 0xFF00) != 0x6C00) return 0;
    // 6C xx names the exact length (00 for 256). Naming once more the
    // length the card was just asked for means there is nothing left.
    int exact = AskedLength(static_cast<uint8_t>(sw & 0xFF));
    if (exact == asked) return kCardEndOfFile;
    if (repeated) return 0;
    repeated = true;
    le = exact;
  }
}

int CardPerformHash(uint16_t* statusWord) {
  return CardTransmit({0x80, 0x2A, 0x90, 0x00, 0, 0}, nullptr, 0, nullptr, nullptr, statusWord);
}

int CardComputeSignature(bool secondGeneration, uint8_t* buffer, int capacity, int* answerLength,
                         uint16_t* statusWord) {
  // Le 00 lets a second-generation card send the whole signature, whose
  // length follows from its curve (or answer 6C xx with that length).
  int le = secondGeneration ? 256 : 128;
  int n = capacity;
  int rv = CardTransmit({0x00, 0x2A, 0x9E, 0x9A, 0, le}, nullptr, 0, buffer, &n, statusWord);
  if (answerLength) *answerLength = rv == 0 ? n : 0;
  return rv;
}

int CardUpdateBinary(const uint8_t data[4]) {
  uint16_t sw = 0;
  int rv = CardTransmit({0x00, 0xD6, 0x00, 0x00, 4, 0}, data, 4, nullptr, nullptr, &sw);
  if (rv != 0) return rv;
  return sw == kStatusOk ? 0 : kCardErrUpdateRefused;
}

int CardReadFile(int minimumSize, int actualSize, const CardEFEntry& row, uint8_t* buffer, long progressBase,
                 long progressTotal, CardDownloadProgress& progress) {
  const int s = actualSize;
  const int m = minimumSize;
  if (s > kCardEFBufferSize) return kCardDownloadFailed;
  int b = 255;
  int o = 0;
  int emptyAnswers = 0;
  for (;;) {
    if (!progress.OnProgress(progressBase + o, progressTotal)) return kCardDownloadFailed;
    // Room left: up to the expected size, or up to the buffer's end.
    int room = (s > 0 ? s : kCardEFBufferSize) - o;
    if (room <= 0) return kCardDownloadFailed;  // buffer full without an end-of-file answer
    int le = s > 0 ? std::min(s - o, b) : std::min(m - o, b);
    if (le <= 0) le = b;
    le = std::min(le, room);

    int n = 0;
    uint16_t sw = 0;
    int rv = CardReadBinary(le, buffer + o, room, &n, &sw, static_cast<uint8_t>(o / 256),
                            static_cast<uint8_t>(o % 256));
    if (rv == kCardEndOfFile) {
      // 67 00 says the length is wrong, not that nothing is left: an EF
      // shorter than its Application Identification says still holds bytes
      // past the last whole block. Ask for less until one byte is refused.
      if (sw == 0x6700 && le > 1 && (s < 0 || o < s)) {
        b = le / 2;
        continue;
      }
      return o;
    }
    if (rv != 0) return kCardDownloadFailed;
    if (sw != kStatusOk) {
      if (sw == kStatusSecurityNotSatisfied && IsFid(row, 0x05, 0x20)) return kCardNotDriverCard;
      return kCardDownloadFailed;
    }
    if (n <= 0) {
      if (++emptyAnswers >= kMaxEmptyAnswers) return kCardDownloadFailed;
      continue;
    }
    emptyAnswers = 0;
    o += n;
    if (s > 0 && o >= s) return o;
    b = s < 0 ? 1 : n;
  }
}

int CardReadFileToOutput(const CardEFEntry& row, std::FILE* output, int generationMark, long progressBase,
                         long progressTotal, CardDownloadProgress& progress, std::vector<uint8_t>* copy) {
  if (row.actualSize > kCardEFBufferSize) return kCardDownloadFailed;
  uint16_t sw = 0;
  if (row.isSigned) {
    int rv = CardPerformHash(&sw);
    if (rv != 0) return rv;
    // Without a fresh hash the card would sign whatever it hashed before.
    if (sw != kStatusOk) return kCardDownloadFailed;
  }
  std::vector<uint8_t> buffer(kCardEFBufferSize);
  int n = CardReadFile(row.minimumSize, row.actualSize, row, buffer.data(), progressBase, progressTotal,
                       progress);
  if (n < 0) return n;
  const int appendix = generationMark ? 2 : 0;
  if (!WriteElement(output, row.fid, appendix, buffer.data(), n)) return kCardDownloadFailed;
  if (copy) copy->assign(buffer.begin(), buffer.begin() + n);

  if (row.isSigned) {
    int length = 0;
    int rv = CardComputeSignature(generationMark != 0, buffer.data(), kCardEFBufferSize, &length, &sw);
    if (rv != 0) return rv;
    // A refused signature leaves no signature to write.
    if (sw != kStatusOk) return kCardDownloadFailed;
    bool whole = generationMark ? IsSecondGenerationSignatureLength(length) : length == 128;
    if (!whole) return kCardDownloadFailed;
    if (!WriteElement(output, row.fid, appendix + 1, buffer.data(), length)) return kCardDownloadFailed;
  }
  return 0;
}

int DownloadCard(SCARDHANDLE card, std::FILE* output, DWORD protocol, CardDownloadProgress& progress) {
  s_card = card;
  s_protocol = protocol;
  s_connected = true;
  ResetActualSizes(g_CardEFTableG1);
  ResetActualSizes(g_CardEFTableG2);
  ResetActualSizes(g_CardEFTableG22);
  s_lastTransmitError = 0;
  long position = 0;
  long total = kCardProgressTotalG1;
  uint16_t sw = 0;

  // EF ICC and EF IC sit under the master file. A card that another program
  // or an earlier download on this connection left inside an application
  // (pcscd keeps a card powered for a moment after a disconnect) would
  // answer 6A 82 for them: the master file first. Its answer is not
  // examined; a failed transmission means the card is gone.
  if (int rv = CardSelectFile(g_CardApplicationIds[kCardMasterFile].bytes, &sw); rv != 0) return rv;
  const long iccTotal = g_CardEFTableG1[0].maximumSize + g_CardEFTableG1[1].maximumSize;
  for (int i = 0; i < 2; ++i) {
    const CardEFEntry& row = g_CardEFTableG1[i];
    int rv = CardSelectFile(row.fid, &sw);
    if (rv != 0) return rv;
    if (sw != kStatusOk) return kCardDownloadFailed;
    rv = CardReadFileToOutput(row, output, 0, position, iccTotal, progress, nullptr);
    if (rv != 0) return rv;
    position += row.maximumSize;
    if (!progress.OnProgress(position, total)) return kCardDownloadFailed;
  }

  // Which applications does the card carry?
  bool hasG2 = false;
  bool hasV2 = false;
  if (CardSelectAid(g_CardApplicationIds[kCardTachographG2].bytes, &sw) == 0 && sw == kStatusOk) {
    hasG2 = true;
    total = kCardProgressTotalG2;
    if (CardSelectFile(g_CardEFTableG22[0].fid, &sw) == 0 && sw == kStatusOk) {
      hasV2 = true;
      total = kCardProgressTotalG22;
    }
  }

  CardSelectFile(g_CardApplicationIds[kCardMasterFile].bytes, &sw);
  if (CardSelectAid(g_CardApplicationIds[kCardTachograph].bytes, &sw) != 0 || sw != kStatusOk)
    return kCardDownloadFailed;
  // What is being read, in the user's words: the generation of the data.
  int rv = ReadApplication(g_CardEFTableG1, 2, output, 0, g_TextTable.GetText(kTextReadingG1), false, 10,
                           SizeFromApplicationIdG1, position, total, progress);
  if (rv != 0) return rv;
  if (!hasG2) return 0;

  if (CardSelectAid(g_CardApplicationIds[kCardTachographG2].bytes, &sw) != 0 || sw != kStatusOk)
    return kCardDownloadFailed;
  rv = ReadApplication(g_CardEFTableG2, 0, output, 1, g_TextTable.GetText(kTextReadingG2), false, 17,
                       SizeFromApplicationIdG2, position, total, progress);
  if (rv != 0) return rv;
  if (!hasV2) return 0;

  const std::string readingV2 = g_TextTable.GetText(kTextReadingV2);
  progress.SetStatusText(readingV2);
  return ReadApplication(g_CardEFTableG22, 0, output, 1, readingV2, true, 10, SizeFromApplicationIdV2,
                         position, total, progress);
}

int DownloadCardToBytes(SCARDHANDLE card, DWORD protocol, CardDownloadProgress& progress,
                        std::vector<uint8_t>& bytes, const std::string& folder, const std::string& fileName) {
  bytes.clear();
  const std::string path = (folder.empty() ? g_TempFolder : folder) + "/" + fileName;
  // Created anew: a file left by an earlier run must not lend its bytes.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return kCardTempFileFailed;
  std::string made = path;
  int fd = platform::files::CreateNewFile(made, false, true);
  if (fd < 0) return kCardTempFileFailed;
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    return kCardTempFileFailed;
  }
  int rv = DownloadCard(card, file, protocol, progress);
  if (rv == 0) {
    if (std::fflush(file) != 0 || std::ferror(file) || std::fseek(file, 0, SEEK_SET) != 0) {
      rv = kCardTempFileFailed;
    } else {
      uint8_t chunk[8192];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
      if (std::ferror(file)) rv = kCardTempFileFailed;
    }
  }
  std::fclose(file);
  ::unlink(path.c_str());
  if (rv != 0) bytes.clear();
  return rv;
}

int CardLastTransmitError() { return s_lastTransmitError; }

bool CardWriteDownloadTime(uint32_t timeReal) {
  uint8_t time[4];
  WriteBigEndian32(time, timeReal);
  bool result = false;
  for (int application : {kCardTachograph, kCardTachographG2}) {
    // The second-generation EF is written only after the first one was.
    if (application == kCardTachographG2 && !result) break;
    uint16_t sw = 0;
    CardSelectFile(g_CardApplicationIds[kCardMasterFile].bytes, &sw);
    if (CardSelectAid(g_CardApplicationIds[application].bytes, &sw) != 0 || sw != kStatusOk) continue;
    result = false;
    const uint8_t cardDownload[2] = {0x05, 0x0E};
    if (CardSelectFile(cardDownload, &sw) == 0 && sw == kStatusOk) result = CardUpdateBinary(time) == 0;
  }
  return result;
}

bool CardWriteDownloadTime() { return CardWriteDownloadTime(static_cast<uint32_t>(std::time(nullptr))); }

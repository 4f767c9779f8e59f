// The card download engine's answer handling: a scripted card answers every
// command the engine transmits with what the input says, through the PC/SC
// call the engine uses (defined here, so the engine's calls land in this
// card and no reader or pcscd is needed). The engine must take any answers,
// of any length and status, without a crash or a read or write outside its
// buffers, and end.
//
// Input: the first byte picks the protocol (bit 0: T=1); then one control
// byte per command:
//   00-BF  a good answer: for a command that asks for bytes (Le), that many
//          data bytes taken from the input (zeros when it runs out), then
//          90 00; for any other command 90 00 alone
//   C0-EF  a status word alone, from a table; 61 xx and 6C xx take xx from
//          the next byte
//   F0-FE  a raw answer: the next byte gives its length (at most what the
//          engine's buffer holds), the bytes follow
//   FF     a PC/SC failure, the next byte choosing which
// When the input is used up the card is pulled (every command fails), so the
// engine's work per input is bounded by the input.

#include <PCSC/winscard.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "download/card_download.h"

namespace {

struct Script {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  bool AtEnd() const { return pos >= size; }
  uint8_t Next() { return pos < size ? data[pos++] : 0; }
};
Script g_script;

class QuietProgress : public CardDownloadProgress {
 public:
  bool OnProgress(long position, long total) override {
    m_sink += static_cast<unsigned long>(position + total);
    return true;
  }
  void SetStatusText(const std::string& text) override { m_sink += text.size(); }

 private:
  unsigned long m_sink = 0;
};

// Status words a card gives: success, more data (61 xx), wrong length
// (6C xx), file not found, security status, end of file, wrong P1 P2,
// a warning, an unknown instruction.
constexpr uint16_t kStatusWords[] = {0x9000, 0x6100, 0x6C00, 0x6A82, 0x6982, 0x6700,
                                     0x6B00, 0x6282, 0x6D00, 0x6A86, 0x6581, 0x9000};
constexpr LONG kFailures[] = {SCARD_W_REMOVED_CARD,   SCARD_E_NO_SMARTCARD,      SCARD_W_RESET_CARD,
                              SCARD_E_NOT_TRANSACTED, SCARD_W_UNRESPONSIVE_CARD, SCARD_E_READER_UNAVAILABLE,
                              SCARD_E_NO_SERVICE,     SCARD_E_INVALID_HANDLE,    SCARD_E_INSUFFICIENT_BUFFER,
                              SCARD_F_COMM_ERROR,     SCARD_E_SHARING_VIOLATION, SCARD_E_TIMEOUT};

// The bytes the command asks for: Le of a command of header and Le only
// (READ BINARY, GET RESPONSE, the signature), 0 for any other.
std::size_t AskedBytes(const uint8_t* command, DWORD length) {
  if (length != 5) return 0;
  return command[4] == 0 ? 256 : command[4];
}

}  // namespace

// The one PC/SC call of the engine, answered from the script.
extern "C" LONG SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE command, DWORD commandLength,
                              SCARD_IO_REQUEST*, LPBYTE answer, LPDWORD answerLength) {
  if (g_script.AtEnd()) return SCARD_W_REMOVED_CARD;
  const DWORD capacity = *answerLength;
  const uint8_t control = g_script.Next();
  std::size_t n = 0;
  if (control < 0xC0) {
    const std::size_t asked = std::min<std::size_t>(AskedBytes(command, commandLength), capacity - 2);
    for (; n < asked; ++n) answer[n] = g_script.Next();
    answer[n++] = 0x90;
    answer[n++] = 0x00;
  } else if (control < 0xF0) {
    uint16_t sw = kStatusWords[control % (sizeof kStatusWords / sizeof kStatusWords[0])];
    if (sw == 0x6100 || sw == 0x6C00) sw = static_cast<uint16_t>(sw | g_script.Next());
    answer[n++] = static_cast<uint8_t>(sw >> 8);
    answer[n++] = static_cast<uint8_t>(sw);
  } else if (control < 0xFF) {
    n = std::min<std::size_t>(g_script.Next(), capacity);
    for (std::size_t i = 0; i < n; ++i) answer[i] = g_script.Next();
  } else {
    return kFailures[g_script.Next() % (sizeof kFailures / sizeof kFailures[0])];
  }
  *answerLength = static_cast<DWORD>(n);
  return SCARD_S_SUCCESS;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::FILE* output = std::fopen("/dev/null", "wb");
  if (size == 0 || !output) return 0;
  g_script = Script{data, size, 1};
  QuietProgress progress;
  const DWORD protocol = (data[0] & 1) ? SCARD_PROTOCOL_T1 : SCARD_PROTOCOL_T0;
  const int result = DownloadCard(1, output, protocol, progress);
  CardLastTransmitError();
  if (result == 0) CardWriteDownloadTime(0x68C2C000);
  return 0;
}

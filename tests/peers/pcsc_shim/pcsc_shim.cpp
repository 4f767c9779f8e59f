// Preloaded (LD_PRELOAD) into a test process: the reader of a connection
// vanishes after a number of commands, as an unplugged reader or a smart-card
// service that ends does. Armed by a file named by the environment, read at
// each SCardConnect (a file, so the test may change it while threads run):
//
//   KESTRUM_PCSC_VANISH=PATH     PATH holds "SERIAL:AFTER:CODE", e.g. "3:12:80100017"
//
// The first connection made under a new SERIAL passes AFTER commands
// (SCardTransmit) to pcsc-lite; from then on every call on that connection
// (SCardTransmit, SCardStatus, SCardBeginTransaction, SCardEndTransaction)
// answers CODE (hex). SCardConnect itself answers CODE when AFTER is -1.
// SCardDisconnect always reaches pcsc-lite.
//
//   KESTRUM_PCSC_NO_READERS=PATH   while PATH exists, SCardListReaders
//                                  finds no reader (none attached)
//   KESTRUM_PCSC_MUTE=PATH         while PATH exists, a card present is mute:
//                                  SCardGetStatusChange adds
//                                  SCARD_STATE_MUTE, SCardConnect answers
//                                  SCARD_W_UNRESPONSIVE_CARD
//
// Everything else passes through.

#include <PCSC/winscard.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::string g_lastSerial;
SCARDHANDLE g_card = 0;  // the connection that vanishes
long g_left = -1;        // commands it still passes
LONG g_code = SCARD_S_SUCCESS;
bool g_vanished = false;

bool While(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr && ::access(path, F_OK) == 0;
}

template <class Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The code when the connection has vanished, else success.
LONG Vanished(SCARDHANDLE card, bool command) {
  std::lock_guard lock(g_mutex);
  if (card != g_card || g_card == 0) return SCARD_S_SUCCESS;
  if (!g_vanished && command && g_left-- <= 0) g_vanished = true;
  return g_vanished ? g_code : SCARD_S_SUCCESS;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) LONG SCardConnect(SCARDCONTEXT context, LPCSTR reader, DWORD share,
                                                         DWORD protocols, LPSCARDHANDLE card,
                                                         LPDWORD active) {
  using Fn = LONG (*)(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE, LPDWORD);
  std::string serial;
  long after = 0;
  LONG code = SCARD_S_SUCCESS;
  std::string text;
  if (const char* path = std::getenv("KESTRUM_PCSC_VANISH")) {
    std::ifstream in(path);
    std::getline(in, text);
  }
  {
    const auto one = text.find(':');
    const auto two = text.find(':', one + 1);
    if (one != std::string::npos && two != std::string::npos) {
      serial = text.substr(0, one);
      after = std::strtol(text.c_str() + one + 1, nullptr, 10);
      code = static_cast<LONG>(std::strtoul(text.c_str() + two + 1, nullptr, 16));
    }
  }
  bool arm = false;
  {
    std::lock_guard lock(g_mutex);
    arm = !serial.empty() && serial != g_lastSerial;
    if (arm) g_lastSerial = serial;
  }
  if (arm && after < 0) return code;
  if (While("KESTRUM_PCSC_MUTE")) return SCARD_W_UNRESPONSIVE_CARD;
  const LONG rv = Real<Fn>("SCardConnect")(context, reader, share, protocols, card, active);
  if (arm && rv == SCARD_S_SUCCESS) {
    std::lock_guard lock(g_mutex);
    g_card = *card;
    g_left = after;
    g_code = code;
    g_vanished = false;
  }
  return rv;
}

__attribute__((visibility("default"))) LONG SCardTransmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci,
                                                          LPCBYTE send, DWORD sendLength,
                                                          SCARD_IO_REQUEST* recvPci, LPBYTE recv,
                                                          LPDWORD recvLength) {
  using Fn =
      LONG (*)(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE, DWORD, SCARD_IO_REQUEST*, LPBYTE, LPDWORD);
  if (const LONG rv = Vanished(card, true); rv != SCARD_S_SUCCESS) return rv;
  return Real<Fn>("SCardTransmit")(card, sendPci, send, sendLength, recvPci, recv, recvLength);
}

__attribute__((visibility("default"))) LONG SCardStatus(SCARDHANDLE card, LPSTR names, LPDWORD namesLength,
                                                        LPDWORD state, LPDWORD protocol, LPBYTE atr,
                                                        LPDWORD atrLength) {
  using Fn = LONG (*)(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  if (const LONG rv = Vanished(card, false); rv != SCARD_S_SUCCESS) return rv;
  return Real<Fn>("SCardStatus")(card, names, namesLength, state, protocol, atr, atrLength);
}

__attribute__((visibility("default"))) LONG SCardBeginTransaction(SCARDHANDLE card) {
  using Fn = LONG (*)(SCARDHANDLE);
  if (const LONG rv = Vanished(card, false); rv != SCARD_S_SUCCESS) return rv;
  return Real<Fn>("SCardBeginTransaction")(card);
}

__attribute__((visibility("default"))) LONG SCardEndTransaction(SCARDHANDLE card, DWORD disposition) {
  using Fn = LONG (*)(SCARDHANDLE, DWORD);
  if (const LONG rv = Vanished(card, false); rv != SCARD_S_SUCCESS) {
    // The transaction is ended all the same, as pcscd ends it for a reader
    // that went: the next connection finds the card free.
    Real<Fn>("SCardEndTransaction")(card, disposition);
    return rv;
  }
  return Real<Fn>("SCardEndTransaction")(card, disposition);
}

__attribute__((visibility("default"))) LONG SCardListReaders(SCARDCONTEXT context, LPCSTR groups,
                                                             LPSTR readers, LPDWORD length) {
  using Fn = LONG (*)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD);
  if (While("KESTRUM_PCSC_NO_READERS")) return SCARD_E_NO_READERS_AVAILABLE;
  return Real<Fn>("SCardListReaders")(context, groups, readers, length);
}

__attribute__((visibility("default"))) LONG SCardGetStatusChange(SCARDCONTEXT context, DWORD timeout,
                                                                 SCARD_READERSTATE* states, DWORD count) {
  using Fn = LONG (*)(SCARDCONTEXT, DWORD, SCARD_READERSTATE*, DWORD);
  const LONG rv = Real<Fn>("SCardGetStatusChange")(context, timeout, states, count);
  if (rv == SCARD_S_SUCCESS && While("KESTRUM_PCSC_MUTE")) {
    for (DWORD i = 0; i < count; ++i) {
      if ((states[i].dwEventState & SCARD_STATE_PRESENT) != 0) states[i].dwEventState |= SCARD_STATE_MUTE;
    }
  }
  return rv;
}

__attribute__((visibility("default"))) LONG SCardDisconnect(SCARDHANDLE card, DWORD disposition) {
  using Fn = LONG (*)(SCARDHANDLE, DWORD);
  {
    std::lock_guard lock(g_mutex);
    if (card == g_card) g_card = 0;
  }
  return Real<Fn>("SCardDisconnect")(card, disposition);
}

}  // extern "C"

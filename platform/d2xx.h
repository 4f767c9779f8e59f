#pragma once
// The FTDI D2XX library, loaded at run time from "libftd2xx.so".
//
// Only the calls the download cable needs are used: open by description (or
// by index), the Win32-style read, write, purge, queue, state, time-out and
// escape calls, and the device list. The library is looked up on the normal
// search path (LD_LIBRARY_PATH first), and each entry point by name: when the
// library or an entry point is missing, that call answers kMissing and the
// others go on working.
//
// Types follow the library's Linux ABI: DWORD, ULONG and BOOL are 32 bits.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::d2xx {

using Handle = void*;

constexpr int kMissing = -1;  // the entry point (or the whole library) is absent
constexpr int kOk = 0;        // FT_OK

// Flags of FT_ListDevices and FT_OpenEx.
constexpr uint32_t kOpenByDescription = 0x00000002;
constexpr uint32_t kListAll = 0x20000000;
constexpr uint32_t kListByIndex = 0x40000000;
constexpr uint32_t kListNumberOnly = 0x80000000;

// Purge and escape codes of the Win32-style calls.
constexpr uint32_t kPurgeTxClear = 0x0004;
constexpr uint32_t kPurgeRxClear = 0x0008;
constexpr uint32_t kSetRts = 3;
constexpr uint32_t kClrRts = 4;
constexpr uint32_t kSetDtr = 5;
constexpr uint32_t kClrDtr = 6;

// A description the library reports is at most 64 bytes with its zero.
constexpr std::size_t kDescriptionSize = 64;

// The device control block of the Win32-style calls (the layout of the
// Windows DCB; the one-bit fields are packed into flags).
struct Dcb {
  uint32_t DCBlength = sizeof(Dcb);
  uint32_t BaudRate = 0;
  uint32_t flags = 0;
  uint16_t wReserved = 0;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 0;
  uint8_t Parity = 0;    // platform::serial::Parity values
  uint8_t StopBits = 0;  // platform::serial::StopBits values
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  uint16_t wReserved1 = 0;
};
static_assert(sizeof(Dcb) == 28);

// Bits of Dcb::flags.
namespace dcb {
constexpr uint32_t kBinary = 1u << 0;
constexpr uint32_t kParityCheck = 1u << 1;
constexpr uint32_t kOutxCtsFlow = 1u << 2;
constexpr uint32_t kOutxDsrFlow = 1u << 3;
constexpr uint32_t kDtrControlShift = 4;  // two bits
constexpr uint32_t kDtrControlMask = 3u << kDtrControlShift;
constexpr uint32_t kDsrSensitivity = 1u << 6;
constexpr uint32_t kTxContinueOnXoff = 1u << 7;
constexpr uint32_t kOutX = 1u << 8;
constexpr uint32_t kInX = 1u << 9;
constexpr uint32_t kRtsControlShift = 12;  // two bits
constexpr uint32_t kRtsControlMask = 3u << kRtsControlShift;
constexpr uint32_t kAbortOnError = 1u << 14;
constexpr uint32_t kControlEnable = 1;  // DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE
}  // namespace dcb

struct Timeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
};
constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

// Name the library is loaded by. Tests set another name (or a path) to see
// how the program behaves without the library or with a partial one.
constexpr const char* kLibraryName = "libftd2xx.so";
void SetLibraryName(const std::string& name);
std::string LibraryName();

// One reference to the loaded library with its resolved entry points. Every
// call answers kMissing while the library or that entry point is absent.
// Status calls answer the library's FT_STATUS (kOk = success); the Win32-style
// calls answer 1 for TRUE and 0 for FALSE.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library once; true while it is loaded.
  bool Load();
  void Unload();
  bool IsLoaded() const { return m_module != nullptr; }

  int OpenEx(const void* arg, uint32_t flags, Handle* handle) const;
  int Open(int device, Handle* handle) const;
  int ListDevices(void* arg1, void* arg2, uint32_t flags) const;
  int CloseHandle(Handle handle) const;
  int PurgeComm(Handle handle, uint32_t flags) const;
  int ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t* done) const;
  int WriteFile(Handle handle, const void* buffer, uint32_t size, uint32_t* done) const;
  int SetupComm(Handle handle, uint32_t inQueue, uint32_t outQueue) const;
  int GetCommState(Handle handle, Dcb* dcb) const;
  int SetCommState(Handle handle, const Dcb* dcb) const;
  int SetCommTimeouts(Handle handle, const Timeouts* timeouts) const;
  int EscapeCommFunction(Handle handle, uint32_t function) const;

 private:
  struct Entries;
  void* m_module = nullptr;
  Entries* m_entries = nullptr;
};

// The descriptions of the devices present, at most maxDevices of them, in the
// library's order. The devices are asked one by one (by index), so no number
// of devices can overrun a buffer, and only as many as the library counts are
// asked. False when the library cannot count them.
bool ListDescriptions(const Library& library, std::size_t maxDevices, std::vector<std::string>& out);

}  // namespace platform::d2xx

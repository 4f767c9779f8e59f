// A D2XX library of our own for tests: the entry points the program uses,
// with devices and their backing line described by the environment, read at
// each call so a test can change them while it runs:
//   KESTRUM_D2XX_STUB_DEVICES  descriptions of the devices present, "|" between them
//   KESTRUM_D2XX_STUB_COUNT    the device count the library reports (default:
//                              the number of devices), to model a list that
//                              changes between calls
//   KESTRUM_D2XX_STUB_TTY      pseudo-terminal an opened device talks through
//   KESTRUM_D2XX_STUB_LOG      file that gets one line per call
// Like the real library, FT_ListDevices with FT_LIST_ALL writes a
// description through every pointer it needs; where the caller's array is too
// short the stub stops the process rather than writing through garbage.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Emulates serial devices on top of a pseudo-terminal, behind FT_ calls that list and open devices
// and FT_W32_ calls in the style of the Windows serial API. Listing and opening rebuild the device
// list from the environment, and a position in that list is the device's index. Opening allocates
// a Device whose address becomes the handle; the FT_W32_ calls turn it back through Get, and
// closing frees it. g_opened, guarded by g_lock, holds an index to one handle at a time. Reads and
// writes use a non-blocking descriptor and keep to the time limits stored in the Device.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using DWORD = uint32_t;
using BOOL = uint32_t;
using FT_STATUS = uint32_t;

constexpr FT_STATUS FT_OK = 0;
[[maybe_unused]] constexpr FT_STATUS FT_INVALID_HANDLE = 1;  // the library's list, kept whole
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
constexpr DWORD FT_LIST_ALL = 0x20000000;

// The Windows DCB with its bit fields, as the library declares it.
struct FTDCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  uint16_t wReserved;
  uint16_t XonLim;
  uint16_t XoffLim;
  uint8_t ByteSize;
  uint8_t Parity;
  uint8_t StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  uint16_t wReserved1;
};
// The caller passes this block by pointer, so its layout must match byte for byte: two DWORDs (8),
// bit fields adding up to 32 bits (4), three 16-bit words (6), eight single bytes (8) and a last
// word (2) give 28 without padding.
static_assert(sizeof(FTDCB) == 28);

struct FTTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

// State behind one open handle. timeouts starts as all zeros, so until FT_W32_SetCommTimeouts is
// called a read or write gives up as soon as the line has nothing to give or no room.
struct Device {
  int index = 0;
  int fd = -1;
  FTDCB dcb{};
  FTTIMEOUTS timeouts{};
};

// Guards g_opened only; the fields of a Device are read and changed without it.
std::mutex g_lock;
std::set<int> g_opened;  // device indices with a handle

// Opens and closes the log on every call, so a line has left the process's buffers when the call
// returns and a test can read it while the program runs.
void Log(const char* format, ...) {
  const char* path = std::getenv("KESTRUM_D2XX_STUB_LOG");
  if (path == nullptr || *path == '\0') return;
  FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

// Splits at every bar and keeps empty pieces: "A||B" gives three devices, the middle one with an
// empty description, and "A|" gives two. An unset or empty variable gives none.
std::vector<std::string> Devices() {
  std::vector<std::string> out;
  const char* text = std::getenv("KESTRUM_D2XX_STUB_DEVICES");
  if (text == nullptr || *text == '\0') return out;
  std::string all = text;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = all.find('|', start);
    out.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Only the number told to the caller comes from here. Index checks and the filling of arrays go by
// the real list, which is how the two can be made to disagree.
DWORD ReportedCount(const std::vector<std::string>& devices) {
  const char* text = std::getenv("KESTRUM_D2XX_STUB_COUNT");
  if (text != nullptr && *text != '\0') return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
  return static_cast<DWORD>(devices.size());
}

// Writes at most 64 bytes, so the destination must have room for that: a description of 70
// characters is cut to 63 plus the terminating null.
void CopyDescription(char* destination, const std::string& description) {
  const std::size_t n = std::min<std::size_t>(description.size(), 63);
  std::memcpy(destination, description.data(), n);
  destination[n] = '\0';
}

// The lock is held from the check of g_opened to the insert, so two threads cannot both open the
// same index. A failure leaves *handle untouched. On success the caller owns the handle until
// FT_W32_CloseHandle.
FT_STATUS OpenIndex(int index, void** handle) {
  if (handle == nullptr) return FT_INVALID_PARAMETER;
  std::lock_guard lock(g_lock);
  if (g_opened.count(index) != 0) return FT_DEVICE_NOT_OPENED;  // one handle per device
  const char* tty = std::getenv("KESTRUM_D2XX_STUB_TTY");
  if (tty == nullptr) return FT_DEVICE_NOT_OPENED;
  // Non-blocking, so that FT_W32_ReadFile and FT_W32_WriteFile get EAGAIN instead of hanging and
  // can apply their own time limits. O_NOCTTY keeps the terminal from becoming the controlling
  // terminal of the program under test.
  const int fd = ::open(tty, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FT_DEVICE_NOT_OPENED;
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::cfsetspeed(&t, B9600);
  ::tcsetattr(fd, TCSANOW, &t);
  auto* d = new Device;
  d->index = index;
  d->fd = fd;
  // Agrees with the 9600 baud just set on the terminal, so FT_W32_GetCommState has a consistent
  // block to return before the first FT_W32_SetCommState.
  d->dcb.DCBlength = sizeof(FTDCB);
  d->dcb.BaudRate = 9600;
  d->dcb.fBinary = 1;
  d->dcb.ByteSize = 8;
  d->dcb.XonChar = 0x11;
  d->dcb.XoffChar = 0x13;
  g_opened.insert(index);
  *handle = d;
  return FT_OK;
}

// Reads the index through the pointer, so the handle must be null or a Device that is still
// allocated. Takes g_lock itself; the mutex is not recursive, so callers must not hold it.
Device* Get(void* handle) {
  std::lock_guard lock(g_lock);
  auto* d = static_cast<Device*>(handle);
  return (d != nullptr && g_opened.count(d->index) != 0) ? d : nullptr;
}

// Returns 0 for a rate outside this list, which FT_W32_SetCommState turns into a failure.
speed_t SpeedOf(DWORD baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return 0;
  }
}

int Elapsed(std::chrono::steady_clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

}  // namespace

STUB_EXPORT FT_STATUS FT_ListDevices(void* arg1, void* arg2, DWORD flags) {
  const auto devices = Devices();
  const DWORD count = ReportedCount(devices);
  if ((flags & FT_LIST_NUMBER_ONLY) != 0) {
    Log("ListDevices number");
    if (arg1 == nullptr) return FT_INVALID_PARAMETER;
    *static_cast<DWORD*>(arg1) = count;
    return FT_OK;
  }
  if ((flags & FT_OPEN_BY_DESCRIPTION) == 0) return FT_INVALID_PARAMETER;
  if ((flags & FT_LIST_BY_INDEX) != 0) {
    // In this mode the first argument is the index itself carried in a pointer, not an address to
    // read from.
    const auto index = reinterpret_cast<uintptr_t>(arg1);
    Log("ListDevices index %u", static_cast<unsigned>(index));
    if (arg2 == nullptr) return FT_INVALID_PARAMETER;
    if (index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    CopyDescription(static_cast<char*>(arg2), devices[index]);
    return FT_OK;
  }
  if ((flags & FT_LIST_ALL) != 0) {
    Log("ListDevices all");
    auto** slots = static_cast<char**>(arg1);
    if (slots == nullptr || arg2 == nullptr) return FT_INVALID_PARAMETER;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      // A short array is noticed by a null slot. With three devices and a reported count of 2, a
      // caller that sized its array by the count and ended it with null is stopped at slots[2].
      if (slots[i] == nullptr) {
        std::fprintf(stderr, "ftd2xx stub: FT_ListDevices array too short for %zu devices\n", devices.size());
        std::abort();
      }
      CopyDescription(slots[i], devices[i]);
    }
    *static_cast<DWORD*>(arg2) = count;
    return FT_OK;
  }
  return FT_INVALID_PARAMETER;
}

STUB_EXPORT FT_STATUS FT_OpenEx(void* arg, DWORD flags, void** handle) {
  if (flags != FT_OPEN_BY_DESCRIPTION || arg == nullptr) return FT_INVALID_PARAMETER;
  const std::string wanted = static_cast<const char*>(arg);
  Log("OpenEx %s", wanted.c_str());
  const auto devices = Devices();
  // The first match wins, so of two devices with the same description only the lower index can be
  // opened this way; the other needs FT_Open.
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i] == wanted) return OpenIndex(static_cast<int>(i), handle);
  return FT_DEVICE_NOT_FOUND;
}

STUB_EXPORT FT_STATUS FT_Open(int device, void** handle) {
  Log("Open %d", device);
  if (device < 0 || static_cast<std::size_t>(device) >= Devices().size()) return FT_DEVICE_NOT_FOUND;
  return OpenIndex(device, handle);
}

STUB_EXPORT BOOL FT_W32_CloseHandle(void* handle) {
  // Must come before the lock below, because Get locks the same mutex.
  Device* d = Get(handle);
  Log("CloseHandle");
  if (d == nullptr) return 0;
  std::lock_guard lock(g_lock);
  g_opened.erase(d->index);
  ::close(d->fd);
  delete d;
  return 1;
}

STUB_EXPORT BOOL FT_W32_SetupComm(void* handle, DWORD in, DWORD out) {
  Log("SetupComm %u %u", in, out);
  return Get(handle) != nullptr ? 1 : 0;
}

STUB_EXPORT BOOL FT_W32_GetCommState(void* handle, FTDCB* dcb) {
  Device* d = Get(handle);
  if (d == nullptr || dcb == nullptr) return 0;
  *dcb = d->dcb;
  return 1;
}

STUB_EXPORT BOOL FT_W32_SetCommState(void* handle, FTDCB* dcb) {
  Device* d = Get(handle);
  if (d == nullptr || dcb == nullptr) return 0;
  // Logged ahead of the checks, so refused settings show up in the log too.
  Log("SetCommState baud=%u bits=%u parity=%u stop=%u dtr=%u rts=%u outx=%u inx=%u abort=%u binary=%u",
      dcb->BaudRate, dcb->ByteSize, dcb->Parity, dcb->StopBits, dcb->fDtrControl, dcb->fRtsControl,
      dcb->fOutX, dcb->fInX, dcb->fAbortOnError, dcb->fBinary);
  const speed_t speed = SpeedOf(dcb->BaudRate);
  // Refuses before anything changes, leaving the terminal and the stored block as they were. Of an
  // accepted block only the baud rate reaches the terminal; the rest is kept for
  // FT_W32_GetCommState.
  if (speed == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8) return 0;
  termios t{};
  ::tcgetattr(d->fd, &t);
  ::cfsetspeed(&t, speed);
  ::tcsetattr(d->fd, TCSANOW, &t);
  d->dcb = *dcb;
  return 1;
}

// Gives the definition below its C linkage and visibility. With FTD2XX_STUB_PARTIAL defined there
// is no definition, so the built library lacks this entry point and a lookup by name fails.
STUB_EXPORT BOOL FT_W32_SetCommTimeouts(void* handle, FTTIMEOUTS* timeouts);
#ifndef FTD2XX_STUB_PARTIAL
BOOL FT_W32_SetCommTimeouts(void* handle, FTTIMEOUTS* timeouts) {
  Device* d = Get(handle);
  if (d == nullptr || timeouts == nullptr) return 0;
  Log("SetCommTimeouts %u %u %u %u %u", timeouts->ReadIntervalTimeout, timeouts->ReadTotalTimeoutMultiplier,
      timeouts->ReadTotalTimeoutConstant, timeouts->WriteTotalTimeoutMultiplier,
      timeouts->WriteTotalTimeoutConstant);
  d->timeouts = *timeouts;
  return 1;
}
#endif

STUB_EXPORT BOOL FT_W32_EscapeCommFunction(void* handle, DWORD function) {
  Log("Escape %u", function);
  return Get(handle) != nullptr ? 1 : 0;
}

STUB_EXPORT BOOL FT_W32_PurgeComm(void* handle, DWORD flags) {
  Device* d = Get(handle);
  Log("Purge %u", flags);
  if (d == nullptr) return 0;
  // The two bits are independent: 0x000C drops both unread input and unsent output. Other bits are
  // only logged.
  if ((flags & 0x0008) != 0) ::tcflush(d->fd, TCIFLUSH);
  if ((flags & 0x0004) != 0) ::tcflush(d->fd, TCOFLUSH);
  return 1;
}

STUB_EXPORT BOOL FT_W32_ReadFile(void* handle, void* buffer, DWORD size, DWORD* done, void* /*overlapped*/) {
  Device* d = Get(handle);
  if (d == nullptr || done == nullptr) return 0;
  *done = 0;
  const FTTIMEOUTS& t = d->timeouts;
  // Interval MAXDWORD with no totals: return at once with what is there.
  const bool immediate = t.ReadIntervalTimeout == 0xFFFFFFFF && t.ReadTotalTimeoutMultiplier == 0 &&
                         t.ReadTotalTimeoutConstant == 0;
  // Milliseconds for the whole call, not per chunk: a constant of 100 and a multiplier of 2 allow
  // 120 for 10 bytes. If 50 have passed, the next poll waits at most 70.
  const int limit =
      immediate ? 0 : static_cast<int>(t.ReadTotalTimeoutConstant + t.ReadTotalTimeoutMultiplier * size);
  const auto start = std::chrono::steady_clock::now();
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (*done < size) {
    const ssize_t n = ::read(d->fd, bytes + *done, size - *done);
    if (n > 0) {
      *done += static_cast<DWORD>(n);
      continue;
    }
    // EAGAIN only means nothing has arrived yet. Any other error fails the call, with *done still
    // counting the bytes already read.
    if (n < 0 && errno != EAGAIN) return 0;
    const int left = limit - Elapsed(start);
    if (left <= 0) break;
    pollfd p{d->fd, POLLIN, 0};
    ::poll(&p, 1, left);
  }
  // Running out of time is still success; the caller learns of a short read from *done.
  return 1;
}

STUB_EXPORT BOOL FT_W32_WriteFile(void* handle, const void* buffer, DWORD size, DWORD* done,
                                  void* /*overlapped*/) {
  Device* d = Get(handle);
  if (d == nullptr || done == nullptr) return 0;
  *done = 0;
  const int limit = static_cast<int>(d->timeouts.WriteTotalTimeoutConstant +
                                     d->timeouts.WriteTotalTimeoutMultiplier * size);
  const auto start = std::chrono::steady_clock::now();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (*done < size) {
    const ssize_t n = ::write(d->fd, bytes + *done, size - *done);
    if (n > 0) {
      *done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN) return 0;
    const int left = limit - Elapsed(start);
    if (left <= 0) break;
    pollfd p{d->fd, POLLOUT, 0};
    ::poll(&p, 1, left);
  }
  // Unlike a read, a write that runs out of time fails, and *done tells how much went out.
  return *done == size ? 1 : 0;
}

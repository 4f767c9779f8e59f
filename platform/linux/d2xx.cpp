// The FTDI D2XX library through dlopen.

#include "platform/d2xx.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::d2xx {
namespace {

// Binds the D2XX library at run time: the shared name is read under its lock, the library is
// opened, and a table of function pointers is filled by symbol name. Each wrapper checks the table
// and its own pointer first, then turns the library's unsigned answer into an int that cannot be
// confused with kMissing. Load has to come before the device calls; until then, and again after
// Unload, they answer kMissing. ListDescriptions is built on the public wrapper alone, so a
// missing library reaches it as an ordinary failed status.
std::mutex g_nameLock;
std::string g_name = kLibraryName;

using FtOpenEx = uint32_t (*)(void*, uint32_t, Handle*);
using FtOpen = uint32_t (*)(int, Handle*);
using FtListDevices = uint32_t (*)(void*, void*, uint32_t);
using W32CloseHandle = uint32_t (*)(Handle);
using W32PurgeComm = uint32_t (*)(Handle, uint32_t);
using W32ReadFile = uint32_t (*)(Handle, void*, uint32_t, uint32_t*, void*);
using W32WriteFile = uint32_t (*)(Handle, const void*, uint32_t, uint32_t*, void*);
using W32SetupComm = uint32_t (*)(Handle, uint32_t, uint32_t);
using W32GetCommState = uint32_t (*)(Handle, Dcb*);
using W32SetCommState = uint32_t (*)(Handle, Dcb*);
using W32SetCommTimeouts = uint32_t (*)(Handle, Timeouts*);
using W32EscapeCommFunction = uint32_t (*)(Handle, uint32_t);

// F must match the library's real signature, since dlsym gives an untyped address and the compiler
// cannot check it. An absent symbol gives null, which the wrappers test for.
template <typename F>
F Resolve(void* module, const char* name) {
  return reinterpret_cast<F>(::dlsym(module, name));
}

// A status never reads as kMissing, however odd its value.
int Status(uint32_t status) { return static_cast<int>(std::min<uint32_t>(status, 0x7FFFFFFF)); }
// Folds every nonzero answer to 1, so a TRUE given as 0xFFFFFFFF does not turn into -1, the value
// of kMissing.
int Bool(uint32_t value) { return value != 0 ? 1 : 0; }

}  // namespace

// A pointer left null after Load marks an entry point this library lacks; only the wrapper that
// uses it is affected.
struct Library::Entries {
  FtOpenEx openEx = nullptr;
  FtOpen open = nullptr;
  FtListDevices listDevices = nullptr;
  W32CloseHandle closeHandle = nullptr;
  W32PurgeComm purgeComm = nullptr;
  W32ReadFile readFile = nullptr;
  W32WriteFile writeFile = nullptr;
  W32SetupComm setupComm = nullptr;
  W32GetCommState getCommState = nullptr;
  W32SetCommState setCommState = nullptr;
  W32SetCommTimeouts setCommTimeouts = nullptr;
  W32EscapeCommFunction escapeCommFunction = nullptr;
};

// Takes effect at the next Load that really opens a library; one already loaded stays as it is.
void SetLibraryName(const std::string& name) {
  std::lock_guard lock(g_nameLock);
  g_name = name;
}

std::string LibraryName() {
  std::lock_guard lock(g_nameLock);
  return g_name;
}

Library::~Library() { Unload(); }

bool Library::Load() {
  // A repeated call opens nothing, so the single dlclose in Unload balances the single dlopen
  // here.
  if (m_module != nullptr) return true;
  // RTLD_NOW makes unresolved functions fail here rather than at a first call later; RTLD_LOCAL
  // keeps the library's symbols from satisfying those of libraries loaded afterwards.
  void* module = ::dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return false;
  auto* e = new Entries;
  e->openEx = Resolve<FtOpenEx>(module, "FT_OpenEx");
  e->open = Resolve<FtOpen>(module, "FT_Open");
  e->listDevices = Resolve<FtListDevices>(module, "FT_ListDevices");
  e->closeHandle = Resolve<W32CloseHandle>(module, "FT_W32_CloseHandle");
  e->purgeComm = Resolve<W32PurgeComm>(module, "FT_W32_PurgeComm");
  e->readFile = Resolve<W32ReadFile>(module, "FT_W32_ReadFile");
  e->writeFile = Resolve<W32WriteFile>(module, "FT_W32_WriteFile");
  e->setupComm = Resolve<W32SetupComm>(module, "FT_W32_SetupComm");
  e->getCommState = Resolve<W32GetCommState>(module, "FT_W32_GetCommState");
  e->setCommState = Resolve<W32SetCommState>(module, "FT_W32_SetCommState");
  e->setCommTimeouts = Resolve<W32SetCommTimeouts>(module, "FT_W32_SetCommTimeouts");
  e->escapeCommFunction = Resolve<W32EscapeCommFunction>(module, "FT_W32_EscapeCommFunction");
  // Reached even when some lookups gave null, so true means the library is open, not that every
  // call is available.
  m_module = module;
  m_entries = e;
  return true;
}

void Library::Unload() {
  // Lets the destructor run after an explicit Unload without closing twice.
  if (m_module == nullptr) return;
  // The table goes before the library its pointers lead into. Device handles are not tracked here,
  // so the caller closes them while CloseHandle can still reach the library.
  delete m_entries;
  m_entries = nullptr;
  ::dlclose(m_module);
  m_module = nullptr;
}

int Library::OpenEx(const void* arg, uint32_t flags, Handle* handle) const {
  if (m_entries == nullptr || m_entries->openEx == nullptr) return kMissing;
  // Status caps the answer: 0xFFFFFFFF becomes 0x7FFFFFFF, where a plain conversion would give -1.
  return Status(m_entries->openEx(const_cast<void*>(arg), flags, handle));
}

int Library::Open(int device, Handle* handle) const {
  if (m_entries == nullptr || m_entries->open == nullptr) return kMissing;
  return Status(m_entries->open(device, handle));
}

int Library::ListDevices(void* arg1, void* arg2, uint32_t flags) const {
  if (m_entries == nullptr || m_entries->listDevices == nullptr) return kMissing;
  return Status(m_entries->listDevices(arg1, arg2, flags));
}

int Library::CloseHandle(Handle handle) const {
  if (m_entries == nullptr || m_entries->closeHandle == nullptr) return kMissing;
  return Bool(m_entries->closeHandle(handle));
}

int Library::PurgeComm(Handle handle, uint32_t flags) const {
  if (m_entries == nullptr || m_entries->purgeComm == nullptr) return kMissing;
  return Bool(m_entries->purgeComm(handle, flags));
}

int Library::ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t* done) const {
  if (m_entries == nullptr || m_entries->readFile == nullptr) return kMissing;
  // The last argument is the Win32 overlapped block; null asks for a synchronous transfer. The
  // byte count comes back through done, apart from the TRUE or FALSE result.
  return Bool(m_entries->readFile(handle, buffer, size, done, nullptr));
}

int Library::WriteFile(Handle handle, const void* buffer, uint32_t size, uint32_t* done) const {
  if (m_entries == nullptr || m_entries->writeFile == nullptr) return kMissing;
  return Bool(m_entries->writeFile(handle, buffer, size, done, nullptr));
}

int Library::SetupComm(Handle handle, uint32_t inQueue, uint32_t outQueue) const {
  if (m_entries == nullptr || m_entries->setupComm == nullptr) return kMissing;
  return Bool(m_entries->setupComm(handle, inQueue, outQueue));
}

int Library::GetCommState(Handle handle, Dcb* dcb) const {
  if (m_entries == nullptr || m_entries->getCommState == nullptr) return kMissing;
  return Bool(m_entries->getCommState(handle, dcb));
}

int Library::SetCommState(Handle handle, const Dcb* dcb) const {
  if (m_entries == nullptr || m_entries->setCommState == nullptr) return kMissing;
  Dcb copy = *dcb;  // the library's prototype takes a non-const block
  return Bool(m_entries->setCommState(handle, &copy));
}

int Library::SetCommTimeouts(Handle handle, const Timeouts* timeouts) const {
  if (m_entries == nullptr || m_entries->setCommTimeouts == nullptr) return kMissing;
  // Copied for the same reason as the block in SetCommState; timeouts must not be null once the
  // entry point is present.
  Timeouts copy = *timeouts;
  return Bool(m_entries->setCommTimeouts(handle, &copy));
}

int Library::EscapeCommFunction(Handle handle, uint32_t function) const {
  if (m_entries == nullptr || m_entries->escapeCommFunction == nullptr) return kMissing;
  return Bool(m_entries->escapeCommFunction(handle, function));
}

bool ListDescriptions(const Library& library, std::size_t maxDevices, std::vector<std::string>& out) {
  out.clear();
  uint32_t count = 0;
  // With this flag the first argument is the address of the count. kMissing differs from kOk too,
  // so an absent library also ends here.
  if (library.ListDevices(&count, nullptr, kListNumberOnly) != kOk) return false;
  // With 5 devices and maxDevices 3, indexes 0, 1 and 2 are asked; with none, the loop is skipped
  // and the result is true with an empty list.
  const std::size_t asked = std::min<std::size_t>(count, maxDevices);
  for (std::size_t i = 0; i < asked; ++i) {
    // Room beyond the documented 64 bytes, and a zero at the end whatever the
    // library writes into it.
    char buffer[kDescriptionSize * 2] = {};
    // Here the first argument carries the index itself in the pointer's bits, not an address;
    // uintptr_t widens it to pointer size first.
    if (library.ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(i)), buffer,
                            kListByIndex | kOpenByDescription) != kOk)
      break;  // unplugged since it was counted
    // The string ends at its first zero, so at most 63 characters are kept.
    buffer[kDescriptionSize - 1] = '\0';
    out.emplace_back(buffer);
  }
  // Also true for a list cut short: if 3 were counted and index 1 fails, out holds just the first
  // description.
  return true;
}

}  // namespace platform::d2xx

// The INI reader over outside files: a settings file someone edited and the
// marker file a USB stick carries. Any bytes as the file go through the
// section and key readers, the integer parse, the stick's folder values
// (which must stay on the stick) and a write into the file, without a crash
// or a read outside the input.
//
// The file lives in a folder of its own under /dev/shm (memory), made once.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_touch.h"
#include "platform/ini.h"
#include "platform/ports.h"
#include "store/pomrick.h"

namespace {

// The stick's root: a folder with the marker file in it.
const std::string& StickRoot() {
  static const std::string root = [] {
    char folder[] = "/dev/shm/kestrum-fuzz-ini-XXXXXX";
    const char* made = ::mkdtemp(folder);
    return std::string(made ? made : "/tmp");
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string file = StickRoot() + "/" + kStickMarkerFile;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  namespace ini = platform::ini;
  int sections = 0;
  for (const std::string& section : ini::ReadSectionNames(file)) {
    fuzztouch::Text(section);
    if (++sections > 8) continue;  // a few sections read whole are enough
    for (const auto& [key, value] : ini::ReadSection(section, file)) {
      fuzztouch::Text(key);
      fuzztouch::Text(value);
      fuzztouch::g_sink = fuzztouch::g_sink + static_cast<uint64_t>(ini::ParseProfileInt(value, -1));
    }
  }
  fuzztouch::Text(ini::ReadString(kStickMarkerSection, "BackupPath", "", file, 255));
  fuzztouch::g_sink = fuzztouch::g_sink + static_cast<uint64_t>(ini::ReadInt(kStickMarkerSection, "Valid", 0, file));

  // The stick's folders, checked against its root.
  CPomrick stick;
  stick.SetDrive(StickRoot());
  if (const auto folder = stick.GetTransferPath()) fuzztouch::Text(*folder);
  if (const auto folder = stick.GetBackupPath()) fuzztouch::Text(*folder);

  // The same bytes as the program's settings file.
  const PomrickSettings settings = LoadPomrickSettings(file);
  fuzztouch::g_sink = fuzztouch::g_sink + settings.autoBackUp + settings.autoImportIn;
  for (const platform::ports::ComMapEntry& entry : platform::ports::ReadComMap(file))
    fuzztouch::Text(entry.devicePath);

  // A write keeps every other line of whatever the file held.
  ini::WriteString(kStickMarkerSection, "Valid", "1", file);
  fuzztouch::g_sink = fuzztouch::g_sink + static_cast<uint64_t>(ini::ReadInt(kStickMarkerSection, "Valid", 0, file));
  return 0;
}

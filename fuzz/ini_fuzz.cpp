// The INI reader over outside text: a settings file someone edited and the
// marker file a USB stick carries. Any bytes as the file's text go through
// the section and key readers, the integer parse, the stick's folder values
// (which must stay on the stick), the stick feature's settings, the COM map
// and a write into the text, without a crash or a read outside the input.
//
// The text is parsed from memory, as every file call parses what it read:
// a file read, lock and rename on every input would cost more than the
// parse. The stick's root is a folder of its own under /dev/shm, made once.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_touch.h"
#include "platform/ini.h"
#include "platform/ports.h"
#include "store/pomrick.h"

namespace {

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
  namespace ini = platform::ini;
  ini::Document document(std::string_view(reinterpret_cast<const char*>(data), size));
  int sections = 0;
  for (const std::string& section : document.ReadSectionNames()) {
    fuzztouch::Text(section);
    if (++sections > 8) continue;  // a few sections read whole are enough
    for (const auto& [key, value] : document.ReadSection(section)) {
      fuzztouch::Text(key);
      fuzztouch::Text(value);
      fuzztouch::g_sink = fuzztouch::g_sink + static_cast<uint64_t>(ini::ParseProfileInt(value, -1));
    }
  }
  fuzztouch::Text(document.ReadString(kStickMarkerSection, "BackupPath", "", 255));
  fuzztouch::g_sink =
      fuzztouch::g_sink + static_cast<uint64_t>(document.ReadInt(kStickMarkerSection, "Valid", 0));

  // The text as a stick's marker: its folders, checked against its root.
  for (const bool backup : {false, true})
    if (const auto folder = MarkerFolder(StickRoot(), document, backup)) fuzztouch::Text(*folder);

  // The same text as the program's settings file.
  const PomrickSettings settings = LoadPomrickSettings(document);
  fuzztouch::g_sink = fuzztouch::g_sink + settings.autoBackUp + settings.autoImportIn;
  for (const platform::ports::ComMapEntry& entry : platform::ports::ReadComMap(document))
    fuzztouch::Text(entry.devicePath);

  // A write keeps every other line of whatever the text held, and reads
  // back from the text written.
  document.WriteString(kStickMarkerSection, "Valid", "1");
  document.DeleteKey("PORTS", "COM1");
  const ini::Document written(document.Text());
  if (written.ReadInt(kStickMarkerSection, "Valid", 0) != 1) std::abort();
  fuzztouch::Text(written.Text());
  return 0;
}

// The download code loads the D2XX library by its plain name, as on a user's
// machine, so this test program runs with our stub library first on
// LD_LIBRARY_PATH. The loader reads that variable only when a program starts:
// when it is not set yet, the program starts itself again with it.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kStubFolder = KESTRUM_BINARY_DIR "/tests/peers/ftd2xx_stub/full";

struct StubLibraryPath {
  StubLibraryPath() {
    const char* current = std::getenv("LD_LIBRARY_PATH");
    const std::string path = current != nullptr ? current : "";
    if (path.rfind(kStubFolder, 0) == 0 || std::getenv("KESTRUM_STUB_PATH_SET") != nullptr) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t start = 0; start < all.size();) {
      const std::size_t end = all.find('\0', start);
      args.push_back(all.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (args.empty()) return;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string value = path.empty() ? std::string(kStubFolder) : std::string(kStubFolder) + ":" + path;
    ::setenv("LD_LIBRARY_PATH", value.c_str(), 1);
    ::setenv("KESTRUM_STUB_PATH_SET", "1", 1);  // never a second time, whatever happens
    ::execv("/proc/self/exe", argv.data());
    // Still here: the D2XX tests will say that the stub was not found.
  }
};

const StubLibraryPath g_stubLibraryPath;

}  // namespace

#pragma once
// For window tests that show the program's pages (CPageHost), header only.
//
//   const std::string& kWebData = kestrum::testing::SetUpWebViewTests();  // at namespace scope
//   ...
//   ASSERT_TRUE(kestrum::testing::WaitForPage(host));
//   EXPECT_EQ(kestrum::testing::EvaluateInPage(host, "document.title"), "Start");
//
// SetUpWebViewTests prepares the environment before the toolkit starts (a
// namespace-scope initialiser runs before main):
// - WebKit keeps a cache and data of its own below $XDG_CACHE_HOME and
//   $XDG_DATA_HOME (by default ~/.cache and ~/.local/share); both point at a
//   fresh folder of this test program, so test programs
//   running at the same time, or as root, never share such files. WebKit's
//   helper processes still write there while they wind down after the
//   program has ended, so the folder is not removed at exit: each program
//   removes the folders of test programs no longer running when it starts.
// - Xvfb has no graphics card: WebKit's DMA-buffer renderer then leaves the
//   first view of a program showing its first frame only, so the tests use
//   the shared-memory one (WEBKIT_DISABLE_DMABUF_RENDERER).

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/gdicmn.h>
#include <wx/webview.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/ui/page_host.h"
#include "support/ui/wx_test_env.h"

namespace kestrum::testing {

inline const std::string& SetUpWebViewTests() {
  static const std::string folder = [] {
    std::string made;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const std::string prefix = "kestrum-webdata-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const long pid = std::atol(name.c_str() + prefix.size());  // kestrum-webdata-<pid>-XXXXXX
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        std::filesystem::remove_all(entry.path(), ec);
    }
    std::string pattern = (temp / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return made;
    made = pattern;
    const std::filesystem::path root(made);
    for (const char* sub : {"cache", "data", "config"}) std::filesystem::create_directories(root / sub, ec);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    return made;
  }();
  return folder;
}

// Pumps until the host's page has loaded.
inline bool WaitForPage(CPageHost& host, int ms = 30000) {
  return PumpUntil([&] { return host.IsLoaded(); }, ms);
}

// The value of the script in the host's page as text (an object as JSON);
// nothing when it threw, the page is not loaded or no answer came.
inline std::optional<std::string> EvaluateInPage(CPageHost& host, const std::string& script, int ms = 30000) {
  bool done = false;
  std::optional<std::string> value;
  if (!host.RunScript(script, [&](bool ok, const std::string& result) {
        if (ok) value = result;
        done = true;
      }))
    return std::nullopt;
  PumpUntil([&] { return done; }, ms);
  return value;
}

// The screen rectangle of the page element with that id (its layout box
// scaled by the zoom), or an empty one.
inline wxRect ElementScreenRect(CPageHost& host, const std::string& id) {
  const std::optional<std::string> box =
      EvaluateInPage(host, "(function(){var e=document.getElementById(" + nlohmann::json(id).dump() +
                               ");if(!e)return '';var r=e.getBoundingClientRect();"
                               "return JSON.stringify([r.left,r.top,r.width,r.height]);})()");
  if (!box || box->empty()) return {};
  const nlohmann::json values = nlohmann::json::parse(*box, nullptr, false);
  if (!values.is_array() || values.size() != 4) return {};
  const double zoom = host.GetZoomFactor();
  const wxPoint origin = host.GetWebView()->GetScreenPosition();
  return wxRect(origin.x + static_cast<int>(values[0].get<double>() * zoom),
                origin.y + static_cast<int>(values[1].get<double>() * zoom),
                static_cast<int>(values[2].get<double>() * zoom),
                static_cast<int>(values[3].get<double>() * zoom));
}

}  // namespace kestrum::testing

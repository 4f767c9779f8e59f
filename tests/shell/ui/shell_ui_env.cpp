// The one wx environment of this test program, with the program's own
// application class so the top-window rules can be seen at work.
#include "shell/ui/multi_top_app.h"
#include "support/ui/wx_test_env.h"

namespace {
const auto* const kEnv = [] {
  kestrum::testing::WxEnvironment::SetAppFactory([] { return new CMultiTopApp; });
  return kestrum::testing::WxEnvironment::Register();
}();
}  // namespace

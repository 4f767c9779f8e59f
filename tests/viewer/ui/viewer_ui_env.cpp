// The one wx environment of this test program.
#include "support/ui/wx_test_env.h"

namespace {
const auto* const kEnv = kestrum::testing::WxEnvironment::Register();
}  // namespace

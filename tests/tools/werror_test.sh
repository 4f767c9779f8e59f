#!/usr/bin/env bash
# A packager's build with -DKESTRUM_WERROR=OFF goes on past a warning of the
# program's own code (one that a newer compiler might give, injected here
# into every source of the platform library), where the build with it on (the
# default) stops.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo 'inline int InjectedWarning() { int unused = 0; return 1; }' >"$work/injected.h"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
build() {  # build <KESTRUM_WERROR value>: configures and builds the library into its log
  cmake "${generator[@]}" -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_WITH_UI=OFF \
    -DKESTRUM_BUILD_TESTS=OFF -DKESTRUM_BUILD_BENCH=OFF -DKESTRUM_WERROR="$1" \
    "-DCMAKE_CXX_FLAGS=-include $work/injected.h" >"$work/$1.log" 2>&1 &&
    cmake --build "$work/build" --target kestrum_platform -j "${KESTRUM_JOBS:-4}" >>"$work/$1.log" 2>&1
}
status=0
if ! build OFF; then
  echo "the build with KESTRUM_WERROR=OFF stopped:"
  tail -n 20 "$work/OFF.log"
  status=1
elif ! grep -q 'warning: unused variable' "$work/OFF.log"; then
  echo "the build with KESTRUM_WERROR=OFF did not show the injected warning"
  status=1
fi
if build ON; then
  echo "the build with KESTRUM_WERROR=ON did not stop at the injected warning"
  status=1
fi
exit $status

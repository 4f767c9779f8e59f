#!/usr/bin/env bash
# A build without the windows has neither program: its install lays out no
# menu entry, icon, file types, manual page or guide of programs it did not
# build.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake "${generator[@]}" -S "$source" -B "$work/build" -DKESTRUM_WITH_UI=OFF -DKESTRUM_BUILD_TESTS=OFF \
  -DKESTRUM_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log"; exit 1; }
DESTDIR=$work/stage cmake --install "$work/build" --prefix /usr
if [ -e "$work/stage" ] && [ -n "$(find "$work/stage" ! -type d)" ]; then
  echo "the display-free build installed:"
  find "$work/stage" ! -type d
  exit 1
fi

#!/usr/bin/env bash
# Refreshes the guide's kept pictures (docs/guide/pictures) from the
# screenshots the window tests took in a build tree, so that a build without
# those tests still shows the windows as they are now. Run it after the
# window tests, e.g.:
#   (cd build && ctest -L ui) && docs/guide/refresh_pictures.sh build
# Each picture the guide names is taken from <build>/screenshots or, for
# Zorvane's, <build>; it is stripped of its metadata and, when wider than
# 1100 pixels, scaled down, to keep the kept copies small.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
missing=0
for name in $(grep -o 'src="pictures/[A-Za-z0-9_.-]*[.]png"' "$here/kestrum_en.html" | sed 's|src="pictures/||; s|"$||' | sort -u); do
  from=""
  for dir in "$build/screenshots" "$build"; do
    if [ -f "$dir/$name" ]; then from="$dir/$name"; break; fi
  done
  if [ -z "$from" ]; then
    echo "no screenshot $name in $build/screenshots: the kept copy stays" >&2
    missing=1
    continue
  fi
  convert "$from" -strip -resize '1100x>' -define png:compression-level=9 "$here/pictures/$name"
done
du -ch "$here"/pictures/*.png | tail -1
exit $missing

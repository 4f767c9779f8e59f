#!/usr/bin/env bash
# The Debian package of a build tree (cpack -G DEB), installed by dpkg into a
# fresh root: its files where a Linux desktop program keeps them, and the
# libraries and services it needs among its dependencies.
set -euo pipefail
build=$1
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: no package is made"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/kestrum_*.deb)
dpkg-deb -c "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in pcscd xdg-utils libwxgtk3.2 libwxgtk-webview3.2 libpcsclite1 libssl3; do
  case "$depends" in *"$needed"*) ;; *) echo "the package does not depend on $needed"; exit 1 ;; esac
done

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Its dependencies are the machine's, not in the empty root's database.
dpkg --root="$root" --force-depends --force-not-root -i "$deb"
status=0
for file in usr/bin/Kestrum usr/bin/Zorvane usr/share/applications/kestrum.desktop \
  usr/share/mime/packages/kestrum.xml usr/share/icons/hicolor/scalable/apps/kestrum.svg \
  usr/share/icons/hicolor/48x48/apps/kestrum.png; do
  [ -f "$root/$file" ] || { echo "not installed: /$file"; status=1; }
done
[ -x "$root/usr/bin/Kestrum" ] || { echo "/usr/bin/Kestrum is not executable"; status=1; }
dpkg --root="$root" --force-not-root -s kestrum | grep -q '^Status: install ok installed' ||
  { echo "dpkg does not list the package as installed"; status=1; }
exit $status

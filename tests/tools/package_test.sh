#!/usr/bin/env bash
# The README's install as a new user follows it, on a fresh copy of the
# source tree (no build in it): tools/run builds (with -STOP, which ends at
# once where no Kestrum runs, instead of starting the program), then
# "cmake --install build-release" into a staging folder and
# "cd build-release && cpack -G DEB". The staged files are those of a Linux
# desktop program, with valid AppStream metadata; the package holds its
# copyright and changelog, passes lintian (Debian's package check) without
# an error or a warning and with Debian's default hardening, depends on the
# libraries and services the programs need and installs with dpkg into a
# fresh root.
set -euo pipefail
source=$1
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps tar lintian appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: no package is made"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {  # fail <what> <log>
  echo "$1"
  tail -n 80 "$2"
  exit 1
}

# The source as it stands (changes not yet committed included), with no
# build folder.
copy=$work/kestrum
mkdir "$copy"
(source "$source/tools/lib.sh" && source_files | tar -C "$source" --null -T - -cf -) | tar -xf - -C "$copy"

# The copy's own build folders; ccache's paths relative to the copy, as a
# clone's are. tools/run wants a display only to start the program.
unset CCACHE_BASEDIR
mkdir -m 700 "$work/run"
(cd "$copy" && DISPLAY=${DISPLAY:-:0} XDG_RUNTIME_DIR=$work/run KESTRUM_DATA_ROOT=$work/data tools/run -STOP) \
  >"$work/run.log" 2>&1 || fail "tools/run failed" "$work/run.log"
stage=$work/stage
(cd "$copy" && DESTDIR=$stage cmake --install build-release --prefix /usr) >"$work/install.log" 2>&1 ||
  fail "cmake --install build-release failed after tools/run" "$work/install.log"
(cd "$copy/build-release" && cpack -G DEB) >"$work/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed after tools/run" "$work/cpack.log"
deb=$(ls "$copy"/build-release/kestrum_*.deb)

status=0
installed=(usr/bin/Kestrum usr/bin/Zorvane usr/share/applications/kestrum.desktop
  usr/share/mime/packages/kestrum.xml usr/share/icons/hicolor/scalable/apps/kestrum.svg
  usr/share/icons/hicolor/48x48/apps/kestrum.png usr/share/metainfo/org.example.kestrum.metainfo.xml
  usr/share/man/man1/Kestrum.1.gz usr/share/man/man1/Zorvane.1.gz
  usr/share/doc/kestrum/copyright usr/share/doc/kestrum/changelog.gz)
for file in "${installed[@]}"; do
  [ -f "$stage/$file" ] || { echo "cmake --install did not lay out /$file"; status=1; }
done

appstreamcli validate --no-net "$stage/usr/share/metainfo/org.example.kestrum.metainfo.xml" ||
  { echo "appstreamcli validate: the AppStream metadata is not valid"; status=1; }

dpkg-deb -c "$deb" | tee "$work/contents"
for file in usr/share/doc/kestrum/copyright usr/share/doc/kestrum/changelog.gz; do
  grep -q " \./$file\$" "$work/contents" || { echo "the package does not hold /$file"; status=1; }
done
lintian_status=0
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
# Run as root, lintian says first that it would rather not be.
grep -v 'running with root privileges' "$work/lintian.log" || true
[ $lintian_status -eq 0 ] || { echo "lintian reports an error or a warning"; status=1; }
# Debian's default hardening, which its tags at the level of information
# tell is missing: fortified functions, stack protector, RELRO with -z now,
# PIE, and no section a stripped program does not need.
if grep -E ': (hardening-[a-z-]+|binary-has-unneeded-section)( |$)' "$work/lintian.log"; then
  echo "lintian finds the programs without Debian's default hardening"
  status=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in pcscd xdg-utils libwxgtk3.2 libwxgtk-webview3.2 libpcsclite1 libssl3; do
  case "$depends" in *"$needed"*) ;; *) echo "the package does not depend on $needed"; status=1 ;; esac
done

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Its dependencies are the machine's, not in the empty root's database.
dpkg --root="$root" --force-depends --force-not-root -i "$deb"
for file in "${installed[@]}"; do
  [ -f "$root/$file" ] || { echo "the package did not install /$file"; status=1; }
done
[ -x "$root/usr/bin/Kestrum" ] || { echo "/usr/bin/Kestrum is not executable"; status=1; }
dpkg --root="$root" --force-not-root -s kestrum | grep -q '^Status: install ok installed' ||
  { echo "dpkg does not list the package as installed"; status=1; }
exit $status

# Shared by tools/test and tools/run: packages and the build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^#' "$root/tools/packages.txt" | tr -s ' \n' ' ')
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ccache hits across clones and build folders: paths below the tree are
# hashed relative to the build folder.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

jobs() { echo "${KESTRUM_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# Most tests spend their time waiting on a peer in real time (a card read
# through pcscd, a unit at 115200 baud, a window under Xvfb), not on a core:
# a small machine runs at least four at once.
test_jobs() {
  local n
  n=$(jobs)
  [ "$n" -lt 4 ] && n=4
  echo "${KESTRUM_TEST_JOBS:-$n}"
}

build() {  # build <folder> [cmake options...]
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

# The build that tools/run starts Kestrum from and that tools/test runs every
# test against: Release, as configured by default (precompiled wx header on).
release_dir="$root/build-release"
build_release() {  # build_release [cmake --build options, e.g. --target Kestrum]
  cmake -S "$root" -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DKESTRUM_PCH=ON >/dev/null
  cmake --build "$release_dir" -j "$(jobs)" "$@"
}

# The whole tree again with clang, AddressSanitizer and UBSan, windows
# included, with libFuzzer's coverage in every library and the parsers' fuzz
# targets (tools/fuzz runs them from here).
sanitize_dir="$root/build-sanitize"
build_sanitize() {  # build_sanitize [cmake --build options]
  cmake -S "$root" -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DKESTRUM_SANITIZE=ON -DKESTRUM_BUILD_FUZZ=ON >/dev/null
  cmake --build "$sanitize_dir" -j "$(jobs)" "$@"
}

# What the sanitizers do when they find something: stop the program with a
# stack trace. GTK, GLib and fontconfig keep caches until exit that a leak
# check would report, so leaks are not checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

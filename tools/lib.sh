# Shared by tools/test and tools/run: packages and the build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^#' "$root/tools/packages.txt" | tr -s ' \n' ' ')
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing the Debian packages it needs: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  # apt's own lines go to a log, shown when it fails.
  mkdir -p "$root/build-logs"
  local log="$root/build-logs/packages.log"
  if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The packages could not be installed (log: build-logs/packages.log)" >&2
    return 1
  fi
}

# The files of the source, NUL-separated, whose names match the patterns
# (every file without one): in a git checkout those git tracks or would
# track (changes not yet committed included), in an unpacked source tarball
# every file outside the build folders.
source_files() {  # source_files [name patterns, e.g. '*.cpp'...]
  if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$root" && pwd -P)" ]; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard -- "$@" |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done)
  else
    local names=() pattern
    for pattern in "$@"; do names+=(${names[0]:+-o} -name "$pattern"); done
    [ ${#names[@]} -gt 0 ] || names=(-true)
    (cd "$root" && find . \( -path './build*' -o -path ./.git \) -prune -o -type f \( "${names[@]}" \) -print0)
  fi
}

# ccache hits across clones and build folders: paths below the tree are
# hashed relative to the build folder.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

jobs() { echo "${KESTRUM_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# The cores that are idle now, measured over a second (whole cores, at
# least 0): other work on a shared runner or a desktop takes the rest.
free_cores() {
  local a b
  read -r -a a < <(grep '^cpu ' /proc/stat)
  sleep 1
  read -r -a b < <(grep '^cpu ' /proc/stat)
  awk -v n="$(jobs)" -v busy=$(( (b[1]+b[2]+b[3]+b[6]+b[7]+b[8]) - (a[1]+a[2]+a[3]+a[6]+a[7]+a[8]) )) \
    -v idle=$(( (b[4]+b[5]) - (a[4]+a[5]) )) \
    'BEGIN { t = busy + idle; f = t > 0 ? int(n * idle / t + 0.5) : n; print (f < 0 ? 0 : f) }'
}

# Most tests spend their time waiting on a peer in real time (a card read
# through pcscd, a unit at 115200 baud, a window under Xvfb), not on a core:
# a small machine runs at least four at once. On a busy machine only the
# cores that are free run tests beside each other (four at least): a test's
# waits are sized for a peer that answers, not for one starved of the CPU.
test_jobs() {
  local n
  n=$(free_cores)
  [ "$n" -lt 4 ] && n=4
  echo "${KESTRUM_TEST_JOBS:-$n}"
}

# Whether tools/with-services can give a command a mount and network
# namespace of its own (sets userns to the unshare options it needs).
private_services() {
  userns=()
  [ "$(id -u)" -ne 0 ] && userns=(--map-root-user)
  [ "${KESTRUM_SHARED_SERVICES:-}" != 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
    { [ -d /run/pcscd ] || mkdir -p /run/pcscd 2>/dev/null; } &&
    unshare "${userns[@]}" --mount --net --propagation private true 2>/dev/null
}

# Ninja starts a test program's sources as soon as a core is free, where
# make waits for the libraries it links first. A folder configured before
# with another generator is configured afresh (its objects are rebuilt, most
# from ccache). A warning stops the build here, whatever a packager chooses.
configure() {  # configure <folder> [cmake options...]
  local dir=$1; shift
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if [ -f "$dir/CMakeCache.txt" ] && [ ${#generator[@]} -gt 0 ] &&
    ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake "${generator[@]}" -S "$root" -B "$dir" -DKESTRUM_WERROR=ON "$@" >/dev/null
}

# The build that tools/run starts Kestrum from and that tools/test runs every
# test against: Release, as configured by default (precompiled wx header on).
release_dir="$root/build-release"
build_release() {  # build_release [cmake --build options, e.g. --target Kestrum]
  configure "$release_dir" -DCMAKE_BUILD_TYPE=Release -DKESTRUM_PCH=ON
  cmake --build "$release_dir" -j "$(jobs)" "$@"
}

# A build for a person at the terminal: one line that counts the steps, the
# compiler's own output only when the build fails (the rest stays in the log,
# with the library-internal warnings some compilers print).
build_quietly() {  # build_quietly <what> <build function> [its options...]
  local what=$1; shift
  mkdir -p "$root/build-logs"
  local log="$root/build-logs/${1#build_}.log"
  echo "Configuring and building $what (log: build-logs/${log##*/})"
  "$@" >"$log" 2>&1 &
  local pid=$! step="" last=""
  while kill -0 "$pid" 2>/dev/null; do
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -n 1 | tr -d '[]' || true)
    if [ -t 1 ] && [ -n "$step" ] && [ "$step" != "$last" ]; then
      printf '\rBuilding %s: step %s of %s ' "$what" "${step%/*}" "${step#*/}"
      last=$step
    fi
    sleep 1
  done
  local status=0
  wait "$pid" || status=$?
  [ -t 1 ] && [ -n "$last" ] && printf '\n'
  if [ $status -ne 0 ]; then
    echo "The build of $what failed; the compiler said:" >&2
    grep -E -A30 '^FAILED:|CMake Error' "$log" | head -n 150 >&2
    return $status
  fi
  echo "Built $what"
}

# The whole tree again with clang, AddressSanitizer and UBSan, windows
# included, with libFuzzer's coverage in every library and the parsers' fuzz
# targets (tools/fuzz runs them from here).
sanitize_dir="$root/build-sanitize"
build_sanitize() {  # build_sanitize [cmake --build options]
  configure "$sanitize_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DKESTRUM_SANITIZE=ON -DKESTRUM_BUILD_FUZZ=ON
  cmake --build "$sanitize_dir" -j "$(jobs)" "$@"
}

# What the sanitizers do when they find something: stop the program with a
# stack trace. GTK, GLib and fontconfig keep caches until exit that a leak
# check would report, so leaks are not checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
# UBSan's false reports from uninstrumented libraries are listed, each with
# its reason, in tools/ubsan.supp.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions='$root/tools/ubsan.supp'}"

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

jobs() { nproc 2>/dev/null || echo 2; }

build() {  # build <folder> [cmake options...]
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

# The build that tools/run starts Kestrum from, and that tools/test builds
# whole so that it stays clean: Release (g++ warns differently at -O3), and
# without the precompiled wx header, so every window source also compiles on
# its own includes.
release_dir="$root/build-release"
build_release() {  # build_release [cmake --build options, e.g. --target Kestrum]
  cmake -S "$root" -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DKESTRUM_PCH=OFF >/dev/null
  cmake --build "$release_dir" -j "$(jobs)" "$@"
}

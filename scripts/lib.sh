# Shared by the set-up scripts: installs the Debian packages that are missing, builds with CMake.

root=$(cd "$(dirname "$0")/.." && pwd)

# The packages the program, its tests and its benchmarks build with.
TAVREL_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev \
googletest libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core curl desktop-file-utils dpkg-dev \
libmosquitto-dev nlohmann-json3-dev mosquitto mosquitto-clients openssl"
# The metrics tests: Debian's Prometheus (with promtool) scrapes the program.
TAVREL_PACKAGES="$TAVREL_PACKAGES prometheus"
# A real X server and a pair of hands for the window tests of the real program.
TAVREL_PACKAGES="$TAVREL_PACKAGES xvfb xdotool"

# What the window tests on a private X display need (scripts/test).
TAVREL_X11_TEST_PACKAGES="xvfb xdotool x11-utils fonts-dejavu-extra"

install_missing() {
  missing=""
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends $missing
}

jobs() { echo "${TAVREL_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# configure_and_build BUILD_DIR TARGETS... -- CMAKE_ARGS...
configure_and_build() {
  dir=$1
  shift
  targets=""
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    targets="$targets $1"
    shift
  done
  [ $# -gt 0 ] && shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    return 1
  }
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$(jobs)" --target $targets
  else
    cmake --build "$dir" -j "$(jobs)"
  fi
}

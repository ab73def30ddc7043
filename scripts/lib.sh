# Shared by the set-up scripts: the Debian packages each needs, installing what is missing, building
# with CMake.

root=$(cd "$(dirname "$0")/.." && pwd)

# The package groups, one variable each; the comment says who needs it.

# Building and running the program (scripts/run, and every other script builds on it). Nothing here
# may bring a system service. libsqlite3-dev: for the history store, which is on its way.
TAVREL_RUN_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libmosquitto-dev \
nlohmann-json3-dev libsqlite3-dev fonts-dejavu-core"

# What the tests and benchmarks compile against (scripts/test, scripts/idle-cost).
TAVREL_TEST_BUILD_PACKAGES="googletest libgtest-dev libgmock-dev libbenchmark-dev"

# The tools and servers the tests run (scripts/test): curl fetches the pages, openssl makes the TLS
# certificates, desktop-file-utils and dpkg-dev check the installed layout and the Debian package,
# the mosquitto broker and its clients, Prometheus with promtool, clang-format for the source check.
TAVREL_TEST_PACKAGES="curl openssl desktop-file-utils dpkg-dev mosquitto mosquitto-clients prometheus \
clang-format-14"

# The window tests on a private X display (scripts/test).
TAVREL_X11_TEST_PACKAGES="xvfb xdotool x11-utils fonts-dejavu-extra"

# Wine, with its Recommends: its X11 driver, TLS and fonts load them at run time (scripts/test-windows,
# scripts/test-windows-gui).
TAVREL_WINE_PACKAGES="wine wine64"

# The Windows cross build of everything but the windows, and its unit tests (scripts/test-windows).
TAVREL_WINDOWS_TEST_PACKAGES="g++-mingw-w64-x86-64 googletest nlohmann-json3-dev cmake ninja-build"

# The Windows program: Qt for mingw from Debian's source, the help file, the zip and the installer
# (scripts/build-windows).
TAVREL_WINDOWS_BUILD_PACKAGES="g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev qt6-base-dev perl \
nlohmann-json3-dev fp-utils nsis zip"

# The Windows program and its installer under Wine on a private X display (scripts/test-windows-gui).
TAVREL_WINDOWS_GUI_TEST_PACKAGES="fonts-wine xvfb xdotool x11-utils curl iproute2 imagemagick"

# The fuzz targets with clang's libFuzzer (scripts/fuzz).
TAVREL_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev cmake ninja-build nlohmann-json3-dev"

# The load and soak runs (scripts/load).
TAVREL_LOAD_PACKAGES="wrk perl curl"

# The idle cost beside psensor (scripts/idle-cost).
TAVREL_IDLE_COST_PACKAGES="xvfb psensor python3 dbus"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# install_missing [--with-recommends] PACKAGE...
# Installs those not installed yet, in one apt-get run.
install_missing() {
  local recommends have missing pkg
  recommends=--no-install-recommends
  if [ "${1:-}" = --with-recommends ]; then
    recommends=""
    shift
  fi
  # One query for all of them; dpkg names those it does not know on stderr.
  have=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null | awk '$1 == "ii" { printf "%s ", $2 }')"
  missing=""
  for pkg in "$@"; do
    case "$have$missing " in *" $pkg "*) continue ;; esac
    missing="$missing $pkg"
  done
  [ -n "$missing" ] || return 0
  echo "Installing:$missing"
  as_root apt-get -o DPkg::Lock::Timeout=900 update -q
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
    $recommends $missing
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

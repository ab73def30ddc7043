# Shared by the set-up scripts: the Debian packages each needs, installing what is missing without
# leaving new system services running, building with CMake.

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
# The broker and Prometheus come with system services, which install_missing stops and disables.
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

# Everything below acts on the system under this folder; only the set-up scripts' own test sets it.
TAVREL_SYSTEM_ROOT=${TAVREL_SYSTEM_ROOT:-}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

installed_packages() {
  { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 2>/dev/null || true; } | awk '$1 == "ii" { print $2 }'
}

# The system services in files a package list names: systemd units, and init scripts, which
# systemd runs as NAME.service.
service_units() {
  sed -n -E -e 's#^(/usr)?/lib/systemd/system/([^/@]+\.(service|socket|timer|path))$#\2#p' \
    -e 's#^/etc/init\.d/([^/.]+)$#\1.service#p' | sort -u
}

# The services that exist before an install, by name, in the form a policy script can hold.
known_services() {
  local dir
  for dir in /etc/init.d /lib/systemd/system /usr/lib/systemd/system /etc/systemd/system; do
    if [ -d "$TAVREL_SYSTEM_ROOT$dir" ]; then ls "$TAVREL_SYSTEM_ROOT$dir"; fi
  done | sed -n '/^[A-Za-z0-9_.:@-]*$/p' | sort -u | tr '\n' ' '
}

policy_rc_d() { echo "$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d"; }
policy_marker() { echo "# tavrel-set-up: held for process $1"; }

# Debian's packages ask /usr/sbin/policy-rc.d before they start a service. For the length of one
# install, a policy of ours lets the services that were there go on as usual (a library upgrade
# may restart them) and keeps those the new packages bring from starting at all. A policy the
# user has is left alone (the services are then stopped after the install); one of ours left by a
# run that was killed is replaced. Fails when none of ours is in place.
hold_new_services() {
  local policy owner
  policy=$(policy_rc_d)
  if [ -e "$policy" ] || [ -L "$policy" ]; then
    owner=$(sed -n 's/^# tavrel-set-up: held for process \([0-9][0-9]*\)$/\1/p' "$policy" 2>/dev/null) || owner=""
    if [ -z "$owner" ] || [ -d "/proc/$owner" ]; then
      return 1
    fi
    as_root rm -f "$policy"
  fi
  {
    echo "#!/bin/sh"
    policy_marker $$
    echo "# Written by Tavrel's set-up scripts for one package install and removed after it: the services"
    echo "# that were there before may start as usual, the new ones may not. Allows all once that process is gone."
    echo "[ -d /proc/$$ ] || exit 0"
    echo "known=\" $(known_services)\""
    cat <<'POLICY'
for arg; do
  case $arg in --*) continue ;; esac
  name=${arg%.service}
  case $known in *" $name "* | *" $name.service "*) exit 0 ;; esac
  exit 101
done
exit 0
POLICY
  } | as_root sh -c 'umask 022 && cat >"$1.tavrel" && chmod 755 "$1.tavrel" && ln "$1.tavrel" "$1"; status=$?; rm -f "$1.tavrel"; exit $status' \
    sh "$policy" 2>/dev/null
}

release_new_services() {
  local policy
  policy=$(policy_rc_d)
  if grep -qxF "$(policy_marker $$)" "$policy" 2>/dev/null; then
    as_root rm -f "$policy"
  fi
}

# The system services that packages installed since BEFORE (a list of installed packages) brought
# are stopped and disabled: nothing of Tavrel's uses them, its tests start their own on 127.0.0.1.
# Without systemctl, or where it cannot reach systemd (containers, CI), there is nothing to stop.
quiet_new_services() {
  local new units quieted failed kind unit ok acted
  command -v systemctl >/dev/null 2>&1 || return 0
  new=$(installed_packages | TAVREL_BEFORE="$1" awk 'BEGIN { n = split(ENVIRON["TAVREL_BEFORE"], b, "\n")
    for (i = 1; i <= n; i++) had[b[i]] = 1 } !($0 in had)')
  [ -n "$new" ] || return 0
  # shellcheck disable=SC2086
  units=$({ dpkg-query -L $new 2>/dev/null || true; } | service_units)
  quieted=""
  failed=""
  # Sockets, paths and timers first: each may start its service again.
  for kind in socket path timer service; do
    for unit in $units; do
      case $unit in *."$kind") ;; *) continue ;; esac
      ok=yes
      acted=""
      if [ "$(systemctl is-enabled "$unit" 2>/dev/null)" = enabled ]; then
        acted=yes
        as_root systemctl disable --quiet "$unit" >/dev/null 2>&1 || ok=""
      fi
      if systemctl is-active --quiet "$unit" >/dev/null 2>&1; then
        acted=yes
        as_root systemctl stop "$unit" >/dev/null 2>&1 || ok=""
      fi
      [ -n "$acted" ] || continue
      if [ -n "$ok" ]; then quieted="$quieted $unit"; else failed="$failed $unit"; fi
    done
  done
  [ -z "$quieted" ] || echo "Stopped and disabled the system services the new packages brought (Tavrel's tests start their own):$quieted"
  [ -z "$failed" ] || echo "systemctl could not stop or disable:$failed"
  return 0
}

# install_missing [--with-recommends] PACKAGE...
# Installs those not installed yet, in one apt-get run; the system services the new packages bring
# are kept from starting and then stopped and disabled.
install_missing() {
  local recommends have missing pkg before status
  recommends=--no-install-recommends
  if [ "${1:-}" = --with-recommends ]; then
    recommends=""
    shift
  fi
  # One query for all of them; it fails for those dpkg does not know yet (fine, also under pipefail).
  have=" $({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null || true; } |
    awk '$1 == "ii" { printf "%s ", $2 }')"
  missing=""
  for pkg in "$@"; do
    case "$have$missing " in *" $pkg "*) continue ;; esac
    missing="$missing $pkg"
  done
  [ -n "$missing" ] || return 0
  echo "Installing:$missing"
  before=$(installed_packages)
  status=0
  as_root apt-get -o DPkg::Lock::Timeout=900 update -q || status=$?
  if [ "$status" -eq 0 ]; then
    # A subshell of its own, so its traps leave the caller's alone; the hold ends however it ends.
    (
      if hold_new_services; then
        trap release_new_services EXIT
        trap 'exit 130' INT TERM HUP
      fi
      # shellcheck disable=SC2086
      as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
        $recommends $missing
    ) || status=$?
  fi
  quiet_new_services "$before"
  return "$status"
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

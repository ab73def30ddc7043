# Shared by the set-up scripts: the Debian packages each needs, installing what is missing without
# leaving new system services running, building with CMake.

root=$(cd "$(dirname "$0")/.." && pwd)

# The package groups, one variable each; the comment says who needs it.

# Building and running the program (scripts/run, and every other script builds on it). Nothing here
# may bring a system service. libsqlite3-dev: for the history store.
TAVREL_RUN_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libmosquitto-dev \
nlohmann-json3-dev libsqlite3-dev fonts-dejavu-core"

# What the tests and benchmarks compile against (scripts/test, scripts/idle-cost); ccache keeps the
# compiled objects of every build of the test command in the cache folder for the next run.
TAVREL_TEST_BUILD_PACKAGES="googletest libgtest-dev libgmock-dev libbenchmark-dev ccache"

# The tools and servers the tests run (scripts/test): curl fetches the pages, openssl makes the TLS
# certificates, desktop-file-utils and dpkg-dev check the installed layout and the Debian package,
# the mosquitto broker and its clients, Prometheus with promtool, clang-format for the source check,
# faketime for a clock that starts where a test wants it (the program's log boundary within seconds),
# the sqlite3 tool checks the history database.
# The broker and Prometheus come with system services, which install_missing stops and disables.
TAVREL_TEST_PACKAGES="curl openssl desktop-file-utils dpkg-dev mosquitto mosquitto-clients prometheus \
clang-format-14 faketime sqlite3"

# The window tests on a private X display (scripts/test).
TAVREL_X11_TEST_PACKAGES="xvfb xdotool x11-utils fonts-dejavu-extra"

# Wine, with its Recommends: its X11 driver, TLS and fonts load them at run time (scripts/test-windows,
# scripts/test-windows-gui).
TAVREL_WINE_PACKAGES="wine wine64"

# The Windows cross build of everything but the windows, and its unit tests (scripts/test-windows).
# SQLite is compiled in from the amalgamation made from Debian's sqlite3 source (dpkg-dev, tcl).
TAVREL_WINDOWS_TEST_PACKAGES="g++-mingw-w64-x86-64 googletest nlohmann-json3-dev cmake ninja-build dpkg-dev tcl \
libsqlite3-dev"

# The Windows program: Qt for mingw from Debian's source, the help file, the zip and the installer
# (scripts/build-windows).
TAVREL_WINDOWS_BUILD_PACKAGES="g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev qt6-base-dev perl \
nlohmann-json3-dev fp-utils nsis zip tcl libsqlite3-dev"

# The Windows program and its installer under Wine on a private X display (scripts/test-windows-gui),
# with a C compiler for its small Windows tool and sqlite3 to read the history the program kept.
TAVREL_WINDOWS_GUI_TEST_PACKAGES="fonts-wine xvfb xdotool x11-utils curl iproute2 imagemagick mosquitto mosquitto-clients locales binutils \
gcc-mingw-w64-x86-64 sqlite3"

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

# use_ccache: the builds that follow compile through ccache, its objects in the cache folder. Paths
# are taken relative to the checkout, so a fresh clone elsewhere finds the objects of the last one.
# Sets compiler_launcher to the CMake arguments (empty where ccache is missing). TAVREL_CCACHE=0
# turns it off.
compiler_launcher="-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER="
use_ccache() {
  [ "${TAVREL_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null 2>&1 || return 0
  CCACHE_DIR=${CCACHE_DIR:-"$(cache_parent)/ccache"}
  CCACHE_BASEDIR=$root
  CCACHE_NOHASHDIR=1
  CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
  export CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_MAXSIZE
  compiler_launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
}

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
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$dir" -G Ninja $compiler_launcher "$@" >"$dir.configure.log" 2>&1 || {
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

# Progress lines of the shared steps; a script may give its own.
say() { echo "$(basename "$0"): $*"; }

# The cached builds live outside the repository, one folder each, named after the Debian versions
# they are built from; a new version builds a new folder.
cache_parent() {
  if [ -n "${TAVREL_CACHE:-${TAVREL_QT_CACHE:-}}" ]; then
    echo "${TAVREL_CACHE:-$TAVREL_QT_CACHE}"
  elif mkdir -p /var/cache/tavrel 2>/dev/null && [ -w /var/cache/tavrel ]; then
    echo /var/cache/tavrel
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/tavrel"
  fi
}

cache_tag() { echo "$1" | tr '+~:' '___'; }

# fetch_source WORK PACKAGE VERSION DIR [newest]: Debian's source package PACKAGE=VERSION, unpacked
# into DIR. It comes through a private apt configuration in WORK/apt with deb-src entries for the
# Debian archive the machine already uses, so neither the system's sources nor its package lists
# change. With "newest", a VERSION whose source the archive no longer holds gives way to the newest
# one it does. Sets fetched_version.
fetch_source() {
  local work package version dir fallback apt_dir f v
  work=$1
  package=$2
  version=$3
  dir=$4
  fallback=${5:-}
  apt_dir="$work/apt"
  set -- -o Dir::Etc::SourceList="$apt_dir/sources.list" \
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" \
    -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User=root \
    -o Acquire::Languages=none
  if [ ! -f "$apt_dir/updated" ]; then
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    {
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Keep the stanzas that point at the Debian archive and make them carry source too.
        awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian\.org/ {
               sub(/Types:[^\n]*/, "Types: deb deb-src"); print }' "$f"
      done
      if [ -f /etc/apt/sources.list ]; then
        awk '$1 == "deb" && /debian\.org/ { print; $1 = "deb-src"; print }' /etc/apt/sources.list
      fi
    } >"$apt_dir/all-sources"
    # One-line entries cannot live in a .sources file.
    grep -E '^deb(-src)? ' "$apt_dir/all-sources" >"$apt_dir/sources.list" || true
    grep -vE '^deb(-src)? ' "$apt_dir/all-sources" >"$apt_dir/sources.list.d/tavrel-src.sources" || true
    say "updating the private apt lists in $apt_dir"
    apt-get "$@" update -q
    : >"$apt_dir/updated"
  fi
  say "fetching the $package $version source"
  fetched_version=$version
  if ! (cd "$work" && apt-get "$@" source --download-only -q "$package=$version"); then
    [ "$fallback" = newest ] || return 1
    fetched_version=""
    for v in $(apt-cache "$@" showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V -u); do
      [ "$v" = "$version" ] && continue
      if (cd "$work" && apt-get "$@" source --download-only -q "$package=$v"); then
        fetched_version=$v
        break
      fi
    done
    [ -n "$fetched_version" ] || return 1
    say "the archive holds no source of $package $version; using $fetched_version, the newest it holds"
  fi
  rm -rf "$dir"
  dpkg-source -x "$work/${package}_${fetched_version#*:}.dsc" "$dir"
}

sqlite_version() { dpkg-query -W -f='${source:Version}' libsqlite3-dev; }
sqlite_folder() { echo "$(cache_parent)/sqlite-$(cache_tag "$(sqlite_version)")-amalgamation"; }

# The SQLite amalgamation (sqlite3.c, sqlite3.h) of the version of the build machine's
# libsqlite3-dev, made once in the cache folder from Debian's sqlite3 source; prints its folder.
ensure_sqlite_amalgamation() {
  local version folder
  version=$(sqlite_version)
  folder=$(sqlite_folder)
  if [ ! -f "$folder/sqlite3.c" ] || [ ! -f "$folder/sqlite3.h" ]; then
    mkdir -p "$(dirname "$folder")"
    # The test command makes it in the background while its other stages may ask for it too.
    if command -v flock >/dev/null 2>&1; then
      (flock 9 && make_sqlite_amalgamation "$version" "$folder") 9>"$folder.lock" || return 1
    else
      make_sqlite_amalgamation "$version" "$folder" || return 1
    fi
  fi
  echo "$folder"
}

make_sqlite_amalgamation() {
  local version folder work
  version=$1
  folder=$2
  if [ ! -f "$folder/sqlite3.c" ] || [ ! -f "$folder/sqlite3.h" ]; then
    work="$folder.work"
    rm -rf "$work" "$folder"
    mkdir -p "$work"
    fetch_source "$work" sqlite3 "$version" "$work/src" >&2
    # The amalgamation is made by the source's own make rule with tclsh; nothing else is built.
    (cd "$work/src" && ./configure >"$work/configure.log" 2>&1 && make sqlite3.c >"$work/make.log" 2>&1) || {
      cat "$work/configure.log" "$work/make.log" >&2 2>/dev/null
      return 1
    }
    rm -rf "$folder.tmp"
    mkdir -p "$folder.tmp"
    cp "$work/src/sqlite3.c" "$work/src/sqlite3.h" "$folder.tmp/"
    mv "$folder.tmp" "$folder"
    rm -rf "$work"
  fi
}

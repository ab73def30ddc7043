#!/bin/sh
# What scripts/run and scripts/test install, run with --install-only over a package database of the
# test's own: apt-get, dpkg-query, systemctl, sudo and id are recorders on PATH, and nothing else of
# the system is reached. Checks the package lists for a machine with nothing, with everything and
# with some of it installed, and that the system services the new packages bring are kept from
# starting, then stopped and disabled, while those the user had are left as they were.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# The groups as lib.sh defines them; sourced in a subshell, so its root and functions stay there.
group() { (. "$repo/scripts/lib.sh" && eval "echo \$TAVREL_$1_PACKAGES"); }
words() { printf '%s\n' $* | sort -u | tr '\n' ' '; }

# The tools the scripts and the recorders may use; the rest of the system is out of reach.
mkdir -p "$work/tools"
for tool in sh bash env cat grep sed awk sort tr ls rm chmod ln mkdir touch dirname date; do
  ln -s "$(command -v "$tool")" "$work/tools/$tool"
done

mkdir -p "$work/fake"
cat >"$work/fake/apt-get" <<'FAKE'
#!/bin/sh
# "install" adds the packages and their dependencies; each unit they bring is enabled and then
# started unless policy-rc.d answers 101, as Debian's package scripts do. Before that, every
# service there already is asked to restart, as a library upgrade does.
echo "apt-get $*" >>"$FAKE/log"
case " $* " in *" install "*) ;; *) exit 0 ;; esac
policy=$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d
ask() {
  if [ -x "$policy" ]; then
    "$policy" "$1" "$2" >/dev/null 2>&1 && echo allowed || echo "denied $?"
  else
    echo allowed
  fi
}
for unit in $(ls "$TAVREL_SYSTEM_ROOT/lib/systemd/system"); do
  echo "restart $unit: $(ask "$unit" restart)" >>"$FAKE/log"
done
have=" $(tr '\n' ' ' <"$FAKE/installed") "
add() {
  local deps files dep file unit
  case $have in *" $1 "*) return 0 ;; esac
  have="$have$1 "
  deps=""
  files=""
  [ ! -f "$FAKE/catalogue/$1.deps" ] || read -r deps <"$FAKE/catalogue/$1.deps"
  [ ! -f "$FAKE/catalogue/$1.files" ] || read -r files <"$FAKE/catalogue/$1.files"
  for dep in $deps; do add "$dep"; done
  echo "$1" >>"$FAKE/installed"
  echo "/usr/share/doc/$1" >"$FAKE/files/$1"
  for file in $files; do
    echo "$file" >>"$FAKE/files/$1"
    mkdir -p "$TAVREL_SYSTEM_ROOT${file%/*}"
    touch "$TAVREL_SYSTEM_ROOT$file"
    case $file in *@.*) continue ;; */init.d/*) unit=${file##*/}.service ;; *) unit=${file##*/} ;; esac
    touch "$FAKE/enabled/$unit"
    answer=$(ask "$unit" start)
    echo "start $unit: $answer" >>"$FAKE/log"
    [ "$answer" = allowed ] && touch "$FAKE/active/$unit"
  done
}
request=""
for arg; do
  case $arg in -o) skip=yes ;; -*) ;; update | install) ;; *) [ -n "${skip:-}" ] || { add "$arg"; request="$request $arg"; } ;; esac
  [ "$arg" = -o ] || skip=""
done
case " $* " in *" --no-install-recommends "*) echo "plain$request" ;; *) echo "recommends$request" ;; esac >>"$FAKE/installs"
[ -z "${FAKE_APT_FAILS:-}" ] || exit 100
FAKE

cat >"$work/fake/dpkg-query" <<'FAKE'
#!/bin/sh
case $1 in
  -L)
    shift
    cd "$FAKE/files" && cat "$@"
    ;;
  -W)
    shift 2
    [ $# -gt 0 ] || { sed 's/^/ii  /' "$FAKE/installed"; exit 0; }
    have=" $(tr '\n' ' ' <"$FAKE/installed") "
    status=0
    for pkg; do
      case $have in *" $pkg "*) echo "ii  $pkg" ;; *) echo "dpkg-query: no packages found matching $pkg" >&2 && status=1 ;; esac
    done
    exit $status
    ;;
  *) echo "dpkg-query: not recorded: $*" >&2; exit 2 ;;
esac
FAKE

cat >"$work/fake/systemctl" <<'FAKE'
#!/bin/sh
# FAKE_SYSTEMCTL=broken: every change fails, as where systemd is not running.
case $1 in is-*) ;; *) echo "systemctl $*" >>"$FAKE/log" ;; esac
action=$1
shift
[ "${1:-}" = --quiet ] && shift
case $action in
  is-enabled)
    [ -e "$FAKE/enabled/$1" ] && echo enabled && exit 0
    echo disabled
    exit 1
    ;;
  is-active) [ -e "$FAKE/active/$1" ] ;;
  disable | stop)
    [ "${FAKE_SYSTEMCTL:-}" != broken ] || { echo "Failed to connect to bus" >&2; exit 1; }
    [ "$action" = disable ] && rm -f "$FAKE/enabled/$1" || rm -f "$FAKE/active/$1"
    ;;
  *) echo "systemctl: not recorded: $action" >&2; exit 2 ;;
esac
FAKE

cat >"$work/fake/sudo" <<'FAKE'
#!/bin/sh
echo "sudo $*" >>"$FAKE/log"
exec "$@"
FAKE
printf '#!/bin/sh\necho 1000\n' >"$work/fake/id"
chmod +x "$work/fake/"*

# new_case NAME: an empty machine. The catalogue: the broker and Prometheus with their units and init
# scripts as Debian ships them; Prometheus pulls in an exporter with a socket, a service and a
# template, which no list names.
new_case() {
  case_name=$1
  FAKE="$work/$1/db"
  TAVREL_SYSTEM_ROOT="$work/$1/root"
  export FAKE TAVREL_SYSTEM_ROOT
  mkdir -p "$FAKE/catalogue" "$FAKE/files" "$FAKE/enabled" "$FAKE/active" "$TAVREL_SYSTEM_ROOT/usr/sbin" \
    "$TAVREL_SYSTEM_ROOT/lib/systemd/system"
  : >"$FAKE/installed"
  : >"$FAKE/log"
  : >"$FAKE/installs"
  echo "/lib/systemd/system/mosquitto.service /etc/init.d/mosquitto" >"$FAKE/catalogue/mosquitto.files"
  echo "/lib/systemd/system/prometheus.service /etc/init.d/prometheus" >"$FAKE/catalogue/prometheus.files"
  echo "exporter-fixture" >"$FAKE/catalogue/prometheus.deps"
  echo "/usr/lib/systemd/system/exporter-fixture.service /usr/lib/systemd/system/exporter-fixture.socket \
/usr/lib/systemd/system/exporter-fixture@.service" >"$FAKE/catalogue/exporter-fixture.files"
}

# preinstall PACKAGE...: installed before the case starts, their services enabled and running.
preinstall() {
  PATH="$work/fake:$work/tools" apt-get install -y "$@" >/dev/null
  : >"$FAKE/log"
  : >"$FAKE/installs"
  for unit in $(ls "$FAKE/enabled"); do touch "$FAKE/active/$unit"; done
}

# run_script SCRIPT ARGS...: the exit code in $status, its output in $out.
out="$work/out"
run_script() {
  status=0
  env PATH="$work/fake:$work/tools" sh "$repo/scripts/$@" >"$out" 2>&1 || status=$?
}

expect_installs() {
  got=$(cat "$FAKE/installs")
  [ "$got" = "$1" ] || fail "apt-get install calls: expected [$1], got [$got]"
}
expect_set() {
  [ "$(words $2)" = "$(words $3)" ] || fail "$1: expected [$(words $2)], got [$(words $3)]"
}
expect_log() { grep -qxF "$1" "$FAKE/log" || fail "no '$1' in the log: $(cat "$FAKE/log")"; }
expect_no_log() { ! grep -qE "$1" "$FAKE/log" || fail "the log has '$1': $(grep -E "$1" "$FAKE/log")"; }
expect_status() { [ "$status" -eq "$1" ] || fail "exit code $status, expected $1: $(cat "$out")"; }
expect_policy_gone() { [ ! -e "$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d" ] || fail "policy-rc.d left behind"; }
# The one line naming what was stopped and disabled, and that these units are neither.
expect_quieted() {
  lines=$(grep -c '^Stopped and disabled' "$out") || true
  [ "$lines" = 1 ] || fail "expected one 'Stopped and disabled' line, got $lines: $(cat "$out")"
  said=$(sed -n 's/^Stopped and disabled[^:]*://p' "$out")
  expect_set "units stopped and disabled" "$1" "$said"
  for unit in $1; do
    [ ! -e "$FAKE/enabled/$unit" ] || fail "$unit still enabled"
    [ ! -e "$FAKE/active/$unit" ] || fail "$unit still running"
  done
}

run_group=$(group RUN)
quick_groups="$run_group $(group TEST_BUILD) $(group TEST) $(group X11_TEST)"
all_plain="$quick_groups $(group WINDOWS_TEST) $(group WINDOWS_BUILD) $(group WINDOWS_GUI_TEST) $(group FUZZ)"
wine=$(group WINE)
new_units="mosquitto.service prometheus.service exporter-fixture.service exporter-fixture.socket"

# The run group: what building and running need, none of the test kit, nothing with a service.
case_name=run-group
for pkg in cmake ninja-build g++ qt6-base-dev libmosquitto-dev nlohmann-json3-dev libsqlite3-dev fonts-dejavu-core; do
  case " $run_group " in *" $pkg "*) ;; *) fail "scripts/run does not install $pkg" ;; esac
done
for pkg in googletest libgtest-dev libbenchmark-dev xvfb xdotool mosquitto prometheus curl; do
  case " $run_group " in *" $pkg "*) fail "scripts/run installs $pkg, which only the tests need" ;; esac
done

# Nothing installed yet.
new_case nothing-run
run_script run --install-only
expect_status 0
expect_installs "plain $run_group"
expect_log "sudo apt-get -o DPkg::Lock::Timeout=900 update -q"
expect_no_log "^systemctl|^start"
expect_policy_gone

new_case nothing-quick
run_script test quick --install-only
expect_status 0
expect_set "scripts/test quick" "$quick_groups" "$(sed 's/^plain//' "$FAKE/installs")"
grep -q '^plain ' "$FAKE/installs" || fail "installed with Recommends: $(cat "$FAKE/installs")"
# Held while installing (our policy answers 101), then stopped and disabled through sudo.
for unit in $new_units; do
  expect_log "start $unit: denied 101"
  expect_log "sudo systemctl disable --quiet $unit"
done
expect_no_log "^systemctl stop"
expect_quieted "$new_units"
expect_policy_gone
expect_no_log "exporter-fixture@"

new_case nothing-all
run_script test --install-only
expect_status 0
[ "$(grep -c . "$FAKE/installs")" = 2 ] || fail "expected two apt-get install calls: $(cat "$FAKE/installs")"
expect_set "scripts/test" "$all_plain" "$(sed -n 's/^plain//p' "$FAKE/installs")"
expect_set "scripts/test with Recommends" "$wine" "$(sed -n 's/^recommends//p' "$FAKE/installs")"
expect_quieted "$new_units"

# Everything installed: nothing asked of apt-get or systemctl, nothing said.
new_case everything
preinstall $all_plain $wine
for script in "run --install-only" "test quick --install-only" "test --install-only"; do
  # shellcheck disable=SC2086
  run_script $script
  expect_status 0
  [ ! -s "$out" ] || fail "scripts/$script said: $(cat "$out")"
done
[ ! -s "$FAKE/log" ] || fail "calls made: $(cat "$FAKE/log")"
for unit in $new_units; do
  [ -e "$FAKE/enabled/$unit" ] && [ -e "$FAKE/active/$unit" ] || fail "$unit changed"
done

# The broker already there, running: left as it was, free to restart while Prometheus is held.
new_case broker-present
preinstall mosquitto
run_script test quick --install-only
expect_status 0
case " $(cat "$FAKE/installs") " in *" mosquitto "*) fail "installed again: mosquitto" ;; esac
expect_log "restart mosquitto.service: allowed"
expect_log "start prometheus.service: denied 101"
expect_no_log "systemctl .*mosquitto"
[ -e "$FAKE/enabled/mosquitto.service" ] && [ -e "$FAKE/active/mosquitto.service" ] || fail "the user's broker changed"
expect_quieted "prometheus.service exporter-fixture.service exporter-fixture.socket"

# The user's own policy-rc.d, one that lets everything start: kept byte for byte; the new services
# start during the install and are stopped and disabled after it.
new_case own-policy
printf '#!/bin/sh\n# the user'"'"'s\nexit 0\n' >"$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d"
chmod 755 "$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d"
cp "$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d" "$work/own-policy.copy"
run_script test quick --install-only
expect_status 0
cmp -s "$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d" "$work/own-policy.copy" || fail "the user's policy-rc.d changed"
expect_log "start prometheus.service: allowed"
expect_log "sudo systemctl stop prometheus.service"
expect_quieted "$new_units"

# One of ours left by a run that was killed (its process is gone): replaced, then removed.
new_case stale-policy
printf '#!/bin/sh\n# tavrel-set-up: held for process 999999999\nexit 0\n' >"$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d"
chmod 755 "$TAVREL_SYSTEM_ROOT/usr/sbin/policy-rc.d"
run_script test quick --install-only
expect_status 0
expect_log "start prometheus.service: denied 101"
expect_policy_gone

# A failing apt-get: its failure is the script's, and the hold and the new services end anyway.
new_case apt-fails
FAKE_APT_FAILS=1 run_script test quick --install-only
[ "$status" -ne 0 ] || fail "the failed install was reported as success"
expect_policy_gone
expect_quieted "$new_units"
unset FAKE_APT_FAILS

# systemctl that fails (no systemd running): said, not an error.
new_case systemctl-fails
FAKE_SYSTEMCTL=broken run_script test quick --install-only
expect_status 0
grep -q "^systemctl could not stop or disable:.*prometheus.service" "$out" || fail "no word of the failure: $(cat "$out")"
unset FAKE_SYSTEMCTL

# No systemctl at all: nothing to stop, not an error.
new_case no-systemctl
mkdir -p "$work/fake-nosystemd"
for tool in apt-get dpkg-query sudo id; do ln -s "$work/fake/$tool" "$work/fake-nosystemd/$tool"; done
status=0
env PATH="$work/fake-nosystemd:$work/tools" sh "$repo/scripts/test" quick --install-only >"$out" 2>&1 || status=$?
expect_status 0
grep -q "prometheus" "$FAKE/installs" || fail "prometheus not installed"
expect_policy_gone

# scripts/load's shell, bash with pipefail: dpkg-query failing on a package it does not know yet must
# not end the script.
new_case bash-pipefail
status=0
env PATH="$work/fake:$work/tools" bash -c 'set -euo pipefail; . "$1"; install_missing wrk mosquitto' sh \
  "$repo/scripts/lib.sh" >"$out" 2>&1 || status=$?
expect_status 0
expect_installs "plain wrk mosquitto"
expect_quieted "mosquitto.service"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "package selection and service handling: all cases passed"

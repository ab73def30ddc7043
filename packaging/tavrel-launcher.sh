#!/bin/sh
# Starts Tavrel from its own folder, where it finds its help file and driver libraries. Without
# TAVREL_DRIVER it reads a Linux sensor, unless the probe's own driver library lies beside it.
set -eu
dir="$(dirname "$(readlink -f "$0")")/../lib/tavrel"
if [ -z "${TAVREL_DRIVER:-}" ] && [ ! -e "$dir/libRododiRover.so" ]; then
  TAVREL_DRIVER="$dir/libtavrel_linux_sensors.so"
  export TAVREL_DRIVER
fi
exec "$dir/tavrel" "$@"

#!/bin/sh
# scripts/check-source's layer check over a small tree of its own: each fault named by file and
# line, a clean tree passing.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/scripts" "$work/src/storage" "$work/src/chart" "$work/src/platform/win" "$work/src/ui/adapters" "$work/src/core"
cp "$repo/scripts/check-source" "$work/scripts/"
# Allowed: down the layers, Qt and _WIN32 in the window code, Qt in the adapters beside the
# windows, _WIN32 in the platform layer.
printf '#include "storage/ini.h"\n#include "probe/probe.h"\n#include "common/format.h"\n' >"$work/src/storage/ini.cpp"
printf '#include <QWidget>\n#include "ui/adapters/socket.h"\n#include "core/reader.h"\n#ifdef _WIN32\n#endif\n' >"$work/src/ui/window.cpp"
printf '#include <QTcpServer>\n#include "web/server.h"\n' >"$work/src/ui/adapters/socket.cpp"
printf '#if defined(_WIN32)\n#endif\n' >"$work/src/platform/win/a.cpp"

check() {
  out=$(sh "$work/scripts/check-source" layers 2>&1) && status=0 || status=$?
}

check
if [ "$status" != 0 ]; then
  echo "FAIL: a clean tree is refused: $out" >&2
  failures=$((failures + 1))
fi

# Up the layers, sideways, an adapter reaching a window, Qt below the windows, _WIN32 in a logic folder.
printf '#include "ui/window.h"\n' >>"$work/src/ui/adapters/socket.cpp"
printf '#include "chart/draw.h"\n\n#include "core/reader.h"\n' >>"$work/src/storage/ini.cpp"
printf '#include <QString>\n#ifndef _WIN32\n#endif\n' >"$work/src/chart/draw.h"
printf 'int x;\n#if defined(_WIN32) && 1\n#endif\n' >"$work/src/core/reader.cpp"
check
for expected in \
  'src/storage/ini.cpp:4: src/storage must not include "chart/draw.h"' \
  'src/storage/ini.cpp:6: src/storage must not include "core/reader.h"' \
  'src/chart/draw.h:1: Qt belongs in src/ui and src/main.cpp only' \
  'src/chart/draw.h:2: what differs between systems comes from src/platform' \
  'src/core/reader.cpp:2: what differs between systems comes from src/platform' \
  'src/ui/adapters/socket.cpp:3: src/ui/adapters must not include "ui/window.h"'; do
  case "$out" in
    *"$expected"*) ;;
    *)
      echo "FAIL: missing \"$expected\" in: $out" >&2
      failures=$((failures + 1))
      ;;
  esac
done
if [ "$status" != 1 ] || [ "$(printf '%s\n' "$out" | wc -l)" != 6 ]; then
  echo "FAIL: status $status, expected 1 and six lines: $out" >&2
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "check-source: all cases passed"
exit "$failures"

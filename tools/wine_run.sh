#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the build's
# CROSSCOMPILING_EMULATOR, so CTest and test discovery start every test
# executable through it.
#
#   wine_run.sh PREFIX PROGRAM.exe [ARGUMENT...]
#
# The Wine prefix lives in the build tree and is made on first use, once, even
# when many tests start at the same moment. Wine runs headless (no display, no
# desktop integration, no download prompt for Mono or Gecko) and silent (no
# debug channels), so that a test's output is the program's alone.
set -euo pipefail
prefix=$(realpath -m "$1")
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

command -v wine >/dev/null || { echo "wine_run.sh: wine is not installed (Debian: wine64)" >&2; exit 127; }

if [ ! -f "$prefix/.tomescan-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # A prefix that a killed run left half made is made again.
  flock -o "$prefix.lock" bash -c '
    prefix=$1
    [ -f "$prefix/.tomescan-ready" ] && exit 0
    rm -rf "$prefix"
    wineboot --init >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
    wineserver --wait
    touch "$prefix/.tomescan-ready"' _ "$prefix" ||
    { echo "wine_run.sh: could not make the Wine prefix $prefix" >&2; exit 1; }
fi

# Wine's first process starts its system processes (services, devices, the
# desktop), which inherit that process's standard handles and live on until
# the server ends: started by a test, they would hold its output pipes open
# and CTest would wait for them. So the server is started here, kept for a
# while between runs (TOMESCAN_WINE_PERSIST seconds after the last one ends;
# `WINEPREFIX=PREFIX wineserver -k` ends it at once), and its system
# processes are started with no handles of a test's.
flock -o "$prefix.lock" bash -c '
  if wineserver --persistent=$1 </dev/null >/dev/null 2>&1; then
    wine wineboot </dev/null >/dev/null 2>&1
  fi' _ "${TOMESCAN_WINE_PERSIST:-15}"

exec wine "$@"

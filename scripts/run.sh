#!/usr/bin/env bash
# Installs what is needed, builds Twinmirror.exe and starts it under Wine in a
# real window. Without a display it runs under Xvfb and saves a screenshot.
# Only the program is built (no tests, no drivers), and a missing Wine prefix
# is made while it builds.
# Usage: scripts/run.sh
set -euo pipefail
root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
prefix=${TWINMIRROR_WINEPREFIX:-$HOME/.twinmirror-wine}
prefix_job=
if [ ! -d "$prefix" ]; then
  "$root/scripts/wine-prefix.sh" "$prefix" --graphics x11 </dev/null &
  prefix_job=$!
fi
# A failed build still waits for the prefix, which is then whole for the next try.
trap '[ -z "$prefix_job" ] || wait "$prefix_job" || true' EXIT
"$root/scripts/build.sh" win --target Twinmirror
if [ -n "$prefix_job" ]; then
  job=$prefix_job
  prefix_job=
  wait "$job" || { echo "run.sh: the Wine prefix could not be made" >&2; exit 1; }
fi
workdir=${TWINMIRROR_WORKDIR:-$HOME/Twinmirror}
mkdir -p "$workdir"
cd "$workdir"
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
echo "Config.dat goes into $workdir"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec wine "$root/build/win/Twinmirror.exe"
fi
shot=$workdir/twinmirror-screenshot.png
"$root/scripts/with-display.sh" bash -c '
  wine "$1" & pid=$!
  # Waits until the window is there and painted (a blank capture is tiny).
  for i in $(seq 1 300); do
    if xdotool search --name "^Twinmirror$" >/dev/null 2>&1 &&
       "$2/scripts/screenshot.sh" "$3" Twinmirror >/dev/null 2>&1 &&
       [ "$(stat -c %s "$3")" -gt 4000 ]; then
      break
    fi
    sleep 0.2
  done
  echo "No display: Twinmirror runs under Xvfb; screenshot saved to $3"
  wait $pid' _ "$root/build/win/Twinmirror.exe" "$root" "$shot"

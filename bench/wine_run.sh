#!/usr/bin/env bash
# Runs a command (run.sh's measure.py) with what the programs under Wine need:
# a fresh Wine prefix made by scripts/wine-prefix.sh with the X11 driver, an X
# display (Xvfb when there is none), and a Wine server that stays up from the
# first run to the last, so that no run pays for the server's start.
#
#   bench/wine_run.sh BENCH_DIR COMMAND [ARGS...]
#
# On a display that has no X resources (a bare Xvfb: no RESOURCE_MANAGER
# property on its root window, no ~/.Xdefaults), one harmless resource is set
# before the first Wine program opens it. Without any, Xlib looks for
# ~/.Xdefaults anew at every XGetDefault, and Wine's X11 driver asks it for
# its font settings at every font selection: three failed file lookups each
# time, tens of thousands a run, which a desktop session, whose resources are
# always loaded, never pays.
#
# The prefix lies in a temporary folder in BENCH_DIR; it is removed at the
# end, its server and the server's socket folder too. The command gets
# TWINMIRROR_WINEPREFIX and TWINMIRROR_WINE_CRLF=lf, which scripts/wine-run
# reads. The exit code is the command's.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
[ $# -ge 2 ] || { echo "usage: bench/wine_run.sh BENCH_DIR COMMAND [ARGS...]" >&2; exit 2; }
base=$1
shift

tmp=$(mktemp -d "$base/wine.XXXXXX")
prefix=$tmp/prefix
cleanup() {
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    # Debian's Wine keeps the server's socket folder, named in PREFIX/wineserver.
    server=$(cat -- "$prefix/wineserver" 2>/dev/null || true)
    case "$server" in
      wine-??????)
        for dir in "${TMPDIR:-/tmp}" /tmp; do
          [ ! -d "$dir/$server" ] || [ -L "$dir/$server" ] || rm -rf -- "${dir:?}/$server"
        done ;;
    esac
  fi
  rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

echo "== a Wine prefix for the run in $prefix"
"$repo/scripts/wine-prefix.sh" "$prefix" --graphics x11 </dev/null
export TWINMIRROR_WINEPREFIX=$prefix TWINMIRROR_WINE_CRLF=lf
# On the display: the server is started with -p, so that it stays up until
# it is killed at the end. The session's background processes (services.exe,
# explorer.exe, ...) inherit the stdio of the program that starts them: a
# trivial one with /dev/null starts them, so that no timed program's output
# pipe stays open after it has ended.
rc=0
"$repo/scripts/with-display.sh" bash -c '
  if command -v xprop >/dev/null && xprop -root RESOURCE_MANAGER 2>&1 | grep -q "not found"; then
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "twinmirror.bench: 1
"
  fi
  WINEPREFIX=$TWINMIRROR_WINEPREFIX WINEARCH=win64 wineserver -p </dev/null >/dev/null 2>&1
  "$1" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  shift
  exec "$@"' _ "$repo/scripts/wine-run" "$@" || rc=$?
exit "$rc"

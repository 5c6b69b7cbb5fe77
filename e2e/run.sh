#!/usr/bin/env bash
# Runs the end-to-end cases: e2e_driver.exe starts Twinmirror.exe under Wine,
# in a fresh prefix and on an X display (Xvfb when there is none), uses its
# main window as a person would and checks Config.dat, the exit codes and
# the trees and logs of its runs. As root it also mounts a FAT volume image.
#
# Usage: e2e/run.sh [CASE...]        (default: every case)
#
# Environment:
#   TWINMIRROR_WIN_BUILD     the Windows build folder (default <repo>/build/win);
#                            Twinmirror.exe and e2e/e2e_driver.exe are built
#                            there only when they are missing.
#   TWINMIRROR_SCREENSHOTS   where the PNGs of the windows go
#                            (default <repo>/build/screenshots).
#   TWINMIRROR_WINEDEBUG     WINEDEBUG for the run (default -all).
#
# The last line is "N passed, M failed"; the exit code is non-zero on any failure.
set -euo pipefail
root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${1:-}" = --inside-display ]; then
  # Second stage, on the display: answers the driver's screenshot requests
  # while the driver runs. Arguments: TMP SHOTS EXE DRIVER [CASE...]
  shift
  tmp=$1 shots=$2 exe=$3 driver=$4
  shift 4
  work=$tmp/work
  (
    while :; do
      if [ -e "$work/screenshot-request" ]; then
        name=$(basename -- "$(head -n1 "$work/screenshot-request")")
        title=$(sed -n 2p "$work/screenshot-request")
        rm -f -- "$work/screenshot-request"
        if "$root/scripts/screenshot.sh" "$shots/$name" "${title:-Twinmirror}" >"$tmp/screenshot.log" 2>&1; then
          answer=ok
        else
          answer="failed: $(tr '\n' ' ' <"$tmp/screenshot.log")"
        fi
        printf '%s\n' "$answer" >"$work/screenshot-reply.new"
        mv -f -- "$work/screenshot-reply.new" "$work/screenshot-reply"
      fi
      sleep 0.1  # polling interval of the request file
    done
  ) &
  watcher=$!
  trap 'kill "$watcher" 2>/dev/null || true' EXIT
  rc=0
  TWINMIRROR_WINE_CRLF=lf "$root/scripts/wine-run" "$driver" --screenshots "$exe" "$work" "$@" ||
    rc=$?
  exit "$rc"
fi

build=${TWINMIRROR_WIN_BUILD:-$root/build/win}
shots=${TWINMIRROR_SCREENSHOTS:-$root/build/screenshots}
exe=$build/Twinmirror.exe
driver=$build/e2e/e2e_driver.exe

if [ ! -f "$exe" ] || [ ! -f "$driver" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
  fi
  cmake --build "$build" --target Twinmirror e2e_driver -j "${TWINMIRROR_JOBS:-$(nproc)}"
fi
build=$(cd -- "$build" && pwd)
exe=$build/Twinmirror.exe
driver=$build/e2e/e2e_driver.exe

tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinmirror-e2e.XXXXXX")
fat_mounts=()  # unmounted by cleanup, the upper one first

# A FAT volume for the case that meets its 2-second times: fusefat mounts the
# image, bindfs over it ignores the chmod that every attribute change of Wine
# makes. The case gets the folder in TWINMIRROR_E2E_FAT, or the reason why not.
mount_fat() {
  local tool
  if [ "$(id -u)" != 0 ]; then
    export TWINMIRROR_E2E_FAT_SKIP="not run as root"
    return
  fi
  for tool in mkfs.fat fusefat bindfs fusermount; do
    if ! command -v "$tool" >/dev/null; then
      export TWINMIRROR_E2E_FAT_SKIP="$tool is missing (packages dosfstools, fusefat, bindfs)"
      return
    fi
  done
  mkdir -p -- "$tmp/fat-volume" "$tmp/fat"
  truncate -s 32M "$tmp/fat.img"
  if mkfs.fat -F 16 "$tmp/fat.img" >"$tmp/fat.log" 2>&1 &&
    fusefat -o rw+ "$tmp/fat.img" "$tmp/fat-volume" >>"$tmp/fat.log" 2>&1 &&
    fat_mounts=("$tmp/fat-volume") &&
    bindfs --chmod-ignore --xattr-none "$tmp/fat-volume" "$tmp/fat" >>"$tmp/fat.log" 2>&1 &&
    fat_mounts=("$tmp/fat" "$tmp/fat-volume"); then
    export TWINMIRROR_E2E_FAT=$tmp/fat
  else
    export TWINMIRROR_E2E_FAT_SKIP="no FAT volume: $(tr '\n' ' ' <"$tmp/fat.log")"
  fi
}
cleanup() {
  if [ -d "$tmp/prefix" ]; then
    WINEPREFIX=$tmp/prefix wineserver -k >/dev/null 2>&1 || true
    # Debian's Wine keeps the server's socket folder, named in PREFIX/wineserver.
    server=$(cat -- "$tmp/prefix/wineserver" 2>/dev/null || true)
    case "$server" in
      wine-??????)
        for base in "${TMPDIR:-/tmp}" /tmp; do
          [ ! -d "$base/$server" ] || [ -L "$base/$server" ] || rm -rf -- "${base:?}/$server"
        done ;;
    esac
  fi
  for mount in "${fat_mounts[@]}"; do
    fusermount -u -- "$mount" 2>/dev/null || fusermount -u -z -- "$mount" 2>/dev/null || true
  done
  rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkdir -p -- "$tmp/work" "$shots"
mount_fat
shots=$(cd -- "$shots" && pwd)
export TWINMIRROR_WINEPREFIX=$tmp/prefix
rc=0
{
  "$root/scripts/wine-prefix.sh" "$tmp/prefix" --graphics x11 </dev/null &&
    "$root/scripts/with-display.sh" "$root/e2e/run.sh" --inside-display "$tmp" "$shots" "$exe" "$driver" "$@"
} 2>&1 | tee "$tmp/run.log" || rc=$?

if ! tail -n1 "$tmp/run.log" | tr -d '\r' | grep -qE '^[0-9]+ passed, [0-9]+ failed$'; then
  echo "e2e/run.sh: the driver did not finish its cases"
  echo "0 passed, 1 failed"
  exit 1
fi
exit "$rc"

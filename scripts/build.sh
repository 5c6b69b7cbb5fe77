#!/usr/bin/env bash
# Configures and builds one or more of the four builds.
# Usage: scripts/build.sh [native] [asan] [tsan] [win] [--target NAME]...
#   (default: all four builds, every target; --target builds only the named
#   targets, e.g. --target Twinmirror for the program alone)
set -euo pipefail
root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TWINMIRROR_JOBS:-$(nproc)}
builds=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target) [ $# -ge 2 ] || { echo "build.sh: --target needs a name" >&2; exit 2; }
      targets+=(--target "$2"); shift ;;
    *) builds+=("$1") ;;
  esac
  shift
done
[ ${#builds[@]} -gt 0 ] || builds=(native asan tsan win)
for b in "${builds[@]}"; do
  case "$b" in
    native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) args=(-DCMAKE_BUILD_TYPE=Debug -DTWINMIRROR_SANITIZE=ON) ;;
    tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINMIRROR_TSAN=ON) ;;
    win) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake") ;;
    *) echo "build.sh: unknown build $b" >&2; exit 2 ;;
  esac
  cmake -S "$root" -B "$root/build/$b" "${args[@]}" >/dev/null
  cmake --build "$root/build/$b" -j "$jobs" "${targets[@]}"
done

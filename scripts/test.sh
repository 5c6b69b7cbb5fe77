#!/usr/bin/env bash
# Installs what is needed, builds all four builds and runs every suite:
# native, native under ASan and UBSan, native under TSan, cross-built under
# Wine, end to end.
# Usage: scripts/test.sh
set -euo pipefail
root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" native asan tsan win

jobs=${TWINMIRROR_JOBS:-$(nproc)}
export TWINMIRROR_WINEPREFIX=${TWINMIRROR_WINEPREFIX:-$(mktemp -d /tmp/twinmirror-ci-wine.XXXXXX)/prefix}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

status=0
for b in native asan tsan win; do
  echo "== tests: $b"
  ctest --test-dir "$root/build/$b" --output-on-failure -j "$jobs" || status=1
done
echo "== tests: end to end"
"$root/e2e/run.sh" || status=1
exit $status

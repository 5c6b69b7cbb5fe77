#!/bin/bash
# Where a run's time goes: one Twinmirror run on the benchmark's trees
# (run bench/run.sh first), recorded with perf (call graphs by DWARF) and
# counted with strace. Prints the heaviest functions by inclusive time, the
# heaviest by their own time, and the system calls made.
#
#   bench/profile.sh [SIZE] [JOB]    SIZE 10000 | 100000 | 300000 (100000),
#                                    JOB nochange | first | mutation | compare
#
# Environment: BENCH_DIR as for run.sh. Writes BENCH_DIR/profile-SIZE-JOB.txt.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
base="${BENCH_DIR:-/tmp/twinmirror-bench}"
size="${1:-100000}"
job="${2:-nochange}"
dir="$base/$size"
runner="$repo/build/bench/bench/bench_runner"
[ -f "$dir/stamp" ] && [ -x "$runner" ] || { echo "profile.sh: run bench/run.sh first" >&2; exit 1; }

missing=()
perf stat -e task-clock true >/dev/null 2>&1 || missing+=(linux-perf)
command -v strace >/dev/null || missing+=(strace)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

src="$dir/src"
extra=()
prepare() {
  rm -rf "$dir/diff"
  mkdir -p "$dir/diff" "$dir/work"
  case "$job" in
    first) rm -rf "$dir/dst"; mkdir "$dir/dst" ;;
    *) rsync -a --delete "$dir/src/" "$dir/dst/" ;;
  esac
  sync
}
case "$job" in
  nochange | first) ;;
  compare) extra=(--compare) ;;
  mutation) src="$dir/src1" ;;
  *) echo "profile.sh: unknown job $job" >&2; exit 2 ;;
esac
run=("$runner" "$src" "$dir/dst" "$dir/diff" --workdir "$dir/work" "${extra[@]}")

out="$base/profile-$size-$job.txt"
data="$base/perf-$size-$job.data"
prepare
perf record -q -F 999 --call-graph dwarf,16384 -o "$data" "${run[@]}" >/dev/null
set +o pipefail  # head ends the reports early
{
  echo "# $size files, $job: perf, inclusive time (children), user-space functions"
  perf report -i "$data" --children -g none --sort symbol 2>/dev/null |
    grep '%' | grep -v '^#' | grep -v '\[k\]' | head -60 | cut -c1-140
  echo
  echo "# own time (self), all functions"
  perf report -i "$data" --no-children -g none --sort dso,symbol 2>/dev/null |
    grep '%' | grep -v '^#' | head -40 | cut -c1-140
  echo
  echo "# system calls (strace -c)"
  prepare
  strace -c -o "$base/strace.txt" "${run[@]}" >/dev/null
  head -25 "$base/strace.txt"
} >"$out"
rm -f "$data"
cat "$out"

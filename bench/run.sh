#!/bin/bash
# The whole benchmark in one command: installs what it needs, builds
# bench_runner, generates the trees (once; kept for the next run), measures
# Twinmirror, rsync, cp -a and the floor side by side, prints the table and
# writes bench/RESULTS.md and bench/results.png.
#
#   bench/run.sh [--no-300k] [--no-large] [--reps N] [--sizes 10000,100000,300000]
#   bench/run.sh --wine [--reps N] [--sizes 10000] [--wine-budget S]
#   bench/run.sh --per-folder [--wine] [--reps N] [--sizes 1000,5000,20000,50000]
#               [--wine-budget S]
#
# --wine measures the real program instead: Twinmirror.exe under Wine and
# Xvfb, started and used by bench/bench_driver.exe as the end-to-end driver
# does, on the 10,000-file tree (first mirror, nothing changed), beside the
# native engine, rsync and the floor under Wine (bench/wine_floor.exe). It
# builds Twinmirror.exe and the two programs in build/win, makes a fresh Wine
# prefix for the run, and rewrites only the part of RESULTS.md under Wine.
# Twinmirror.exe runs as many of the N repetitions of a job as fit into
# --wine-budget seconds (default 600), judged by its first run: with a window
# that costs minutes per run, that is one or two, and the whole run takes
# about 20 minutes (a minute less when the trees are there from before).
#
# --per-folder measures the first mirror of one flat folder of N files for
# each N of --sizes (default 1,000, 5,000, 20,000 and 50,000): the native
# engine, rsync and cp -a, and with --wine also Twinmirror.exe under Wine
# (as many runs of a size as fit into --wine-budget seconds, at least one; a
# run is capped at BENCH_TIMEOUT). It writes only the "Files per folder"
# part of RESULTS.md.
#
# Environment: BENCH_DIR, where the trees go (default /tmp/twinmirror-bench;
# never inside the repository); BENCH_TIMEOUT, the cap of one run in seconds
# (default 600).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
base="${BENCH_DIR:-/tmp/twinmirror-bench}"
timeout="${BENCH_TIMEOUT:-600}"
sizes=""
large=1
reps=5
wine=0
wine_budget=600
per_folder=0
command_line="bench/run.sh${*:+ $*}"
usage() {
  echo "usage: bench/run.sh [--no-300k] [--no-large] [--reps N] [--sizes LIST]" >&2
  echo "       bench/run.sh --wine [--reps N] [--sizes LIST] [--wine-budget S]" >&2
  echo "       bench/run.sh --per-folder [--wine] [--reps N] [--sizes LIST] [--wine-budget S]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --300k) ;;  # the default now; kept for old command lines
    --no-300k) sizes="${sizes:-10000,100000}" ;;
    --no-large) large=0 ;;
    --reps) reps="$2"; shift ;;
    --sizes) sizes="$2"; shift ;;
    --wine) wine=1 ;;
    --wine-budget) wine_budget="$2"; shift ;;
    --per-folder) per_folder=1 ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) usage ;;
  esac
  shift
done
if [ "$per_folder" = 1 ]; then
  sizes="${sizes:-1000,5000,20000,50000}"
  large=0
elif [ "$wine" = 1 ]; then
  sizes="${sizes:-10000}"
  large=0
else
  sizes="${sizes:-10000,100000,300000}"
fi

mkdir -p "$base"
base="$(cd "$base" && pwd)"
case "$base/" in
  "$repo"/*) echo "run.sh: BENCH_DIR must lie outside the repository" >&2; exit 2 ;;
esac
case "$base" in
  *[!A-Za-z0-9/._-]*) echo "run.sh: BENCH_DIR must be a plain ASCII path" >&2; exit 2 ;;
esac

# --- what the benchmark needs, installed only when missing
missing=()
command -v rsync >/dev/null || missing+=(rsync)
[ -x /usr/bin/time ] || missing+=(time)
[ -x /usr/bin/python3 ] || missing+=(python3)
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || missing+=(python3-matplotlib)
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ "$wine" = 1 ] && ! { command -v wine && command -v Xvfb &&
  command -v x86_64-w64-mingw32-g++-posix; } >/dev/null; then
  "$repo/scripts/install-deps.sh"
fi
py=/usr/bin/python3

# --- bench_runner, Release (with symbols, for profiles)
build="$repo/build/bench"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-g >/dev/null
fi
cmake --build "$build" --target bench_runner -j"$(nproc)" >/dev/null
runner="$build/bench/bench_runner"

# --- under Wine: Twinmirror.exe and the two programs of the Windows build
if [ "$wine" = 1 ]; then
  win="$repo/build/win"
  # Configured every time: a build folder from before the bench programs
  # existed would not know their targets.
  cmake -S "$repo" -B "$win" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" >/dev/null
  cmake --build "$win" --target Twinmirror bench_driver wine_floor -j"$(nproc)" >/dev/null
fi

# --- room on the disk: about 30 kB a file for src, dst and the rest, and
# 6 GiB for the large files and their copies
need_kib=0
IFS=, read -ra size_list <<<"$sizes"
for n in "${size_list[@]}"; do need_kib=$((need_kib + n * 30)); done
[ "$large" = 1 ] && need_kib=$((need_kib + 6 * 1024 * 1024))
free_kib=$(df -Pk "$base" | awk 'NR == 2 {print $4}')
if [ "$free_kib" -lt $((need_kib + 2 * 1024 * 1024)) ]; then
  echo "run.sh: $base has $((free_kib / 1024)) MiB free; the trees need about $((need_kib / 1024)) MiB and 2 GiB to spare" >&2
  exit 1
fi

# --- trees, made again only when the generator or the parameters changed
stamp_of() { echo "$* $(sha1sum "$here/gen_tree.py" | cut -c1-12)"; }
for n in "${size_list[@]}"; do
  [ "$per_folder" = 0 ] || break
  dir="$base/$n"
  stamp="$(stamp_of tree "$n" 1)"
  if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "== generating the $n-file trees in $dir"
    chmod -R u+w "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    $py "$here/gen_tree.py" tree "$dir/src" --files "$n" --seed 1
    $py "$here/gen_tree.py" mutate "$dir/src" "$dir/src1" --seed 1 --percent 1
    echo "$stamp" >"$dir/stamp"
  fi
done
if [ "$per_folder" = 1 ]; then
  for n in "${size_list[@]}"; do
    dir="$base/flat-$n"
    stamp="$(stamp_of flat "$n" 1)"
    if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
      echo "== generating a folder of $n files in $dir"
      rm -rf "$dir"
      mkdir -p "$dir"
      $py "$here/gen_tree.py" flat "$dir/src" --files "$n" --seed 1
      echo "$stamp" >"$dir/stamp"
    fi
  done
fi
if [ "$large" = 1 ]; then
  dir="$base/large"
  stamp="$(stamp_of large 3 1)"
  if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "== generating three 1 GiB files in $dir"
    rm -rf "$dir"
    mkdir -p "$dir"
    $py "$here/gen_tree.py" large "$dir/src" --count 3 --gib 1
    echo "$stamp" >"$dir/stamp"
  fi
fi

# --- measure, then the table, the chart and RESULTS.md
results="$base/results.json"
[ "$wine" = 1 ] && results="$base/wine-results.json"
[ "$per_folder" = 1 ] && results="$base/per-folder-results.json"
# The code measured: the commit, and whether the system's sources differed from it.
code="the working tree"
if commit="$(git -C "$repo" rev-parse --short HEAD 2>/dev/null)"; then
  code="commit $commit"
  if [ -n "$(git -C "$repo" status --porcelain -- app scan sync report platform res 2>/dev/null)" ]; then
    code="$code with uncommitted changes in the system's sources"
  fi
fi
if [ "$per_folder" = 1 ]; then
  per=(--per-folder --runner "$runner" --base "$base" --sizes "$sizes" --reps "$reps"
    --timeout "$timeout" --code "$code" --out "$results")
  if [ "$wine" = 1 ]; then
    "$here/wine_run.sh" "$base" $py "$here/measure.py" "${per[@]}" --wine \
      --wine-budget "$wine_budget" --wine-run "$repo/scripts/wine-run" \
      --exe "$win/Twinmirror.exe" --driver "$win/bench/bench_driver.exe"
  else
    $py "$here/measure.py" "${per[@]}"
  fi
  $py "$here/report.py" --per-folder "$results" --png "$here/results.png" --md "$here/RESULTS.md" \
    --command "$command_line" --base "$base"
elif [ "$wine" = 1 ]; then
  "$here/wine_run.sh" "$base" \
    $py "$here/measure.py" --wine --runner "$runner" --base "$base" --sizes "$sizes" \
    --reps "$reps" --wine-budget "$wine_budget" --timeout "$timeout" --code "$code" \
    --wine-run "$repo/scripts/wine-run" --exe "$win/Twinmirror.exe" \
    --driver "$win/bench/bench_driver.exe" --floor "$win/bench/wine_floor.exe" --out "$results"
  $py "$here/report.py" --wine "$results" --png "$here/results.png" --md "$here/RESULTS.md" \
    --command "$command_line" --base "$base"
else
  large_flag=()
  [ "$large" = 1 ] && large_flag=(--large)
  $py "$here/measure.py" --runner "$runner" --base "$base" --sizes "$sizes" "${large_flag[@]}" \
    --reps "$reps" --timeout "$timeout" --code "$code" --out "$results"
  $py "$here/report.py" "$results" --png "$here/results.png" --md "$here/RESULTS.md" \
    --command "$command_line" --base "$base"
fi
echo "== wrote $here/RESULTS.md and $here/results.png (raw timings: $results)"

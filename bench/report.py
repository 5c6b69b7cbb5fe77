#!/usr/bin/python3
"""Turns measure.py's raw timings into the table of medians and ratios, the
check of the targets, a chart and RESULTS.md.

  report.py results.json --png bench/results.png --md bench/RESULTS.md
            --command "bench/run.sh" --base DIR
"""
import argparse
import json
import os
import platform
import statistics
import subprocess

MARKER = "<!-- Written by hand below this line; report.py keeps it. -->"
HEAD = """# Benchmark results

Measured from {started} to {finished} by `{command}`, on {code}.

{machine}

## How it was measured

- Twinmirror: `bench_runner`, the native build (Release), running the main
  window headlessly and pressing Execute: subfolders on, a difference folder,
  the log on, every question answered OK/Yes. Its time runs from the start of
  the program until the progress window's button reads "OK" (the lists are
  freed by then); the run's fixed 100 ms poll for the OK press and the exit
  are not counted.
- rsync: `rsync -a --delete --backup --backup-dir=DIFF SRC/ DST/` (with `-c`
  for the content comparison). cp: `cp -a SRC/. DST/` (first mirror only).
- floor: `find SRC -printf '%s %T@\\n'` and the same on DST; for the 1 GiB
  files also reading and writing their bytes once through user space
  (`dd bs=128K` into DST; `cat` and `cp -a` copy inside the kernel with
  `copy_file_range`, which no program that reads and writes can do). For the
  first mirror of a tree the floor is only the listing, so there its ratio
  says little; compare with cp -a.
- Median of {reps} runs (3 for the content comparison and the 300k tree);
  the tools take turns, each repetition starting with the next one; each run
  is capped at {timeout} s.
- Warm page cache: each job first reads its trees once, untimed, and nothing
  drops the cache. Every run starts from the same state (destination and
  difference folder removed or restored, then `sync`, all untimed).
- Peak memory: the maximum resident set size from `/usr/bin/time -v`. rsync
  runs as several processes; the figure is its largest one.

## Medians (seconds) and ratios

{table}

## Targets

{targets}

## Checks

{checks}

"""

TOOLS = ["twinmirror", "rsync", "cp", "floor"]
JOBS = {
    "first": "first mirror into an empty destination",
    "nochange": "nothing changed",
    "compare": "nothing changed, contents compared (rsync -c)",
    "mutation": "after 1 % changed, 1 % added, 1 % deleted",
}


def median(runs):
    """Median seconds, or the text of a timeout or failure."""
    if not runs:
        return None
    if any(r["seconds"] is None for r in runs):
        return f"timed out after {runs[-1]['timeout']:.0f} s"
    if any(r["rc"] != 0 for r in runs):
        return f"failed (exit {next(r['rc'] for r in runs if r['rc'] != 0)})"
    return statistics.median(r["seconds"] for r in runs)


def peak(runs):
    values = [r["rss_kib"] for r in runs if r.get("rss_kib")]
    return max(values) if values else None


def fmt_seconds(value):
    if value is None:
        return "–"
    return value if isinstance(value, str) else f"{value:.3f}"


def ratio(a, b):
    if isinstance(a, float) and isinstance(b, float) and b > 0:
        return a / b
    return None


def fmt_ratio(value):
    return "–" if value is None else f"{value:.2f}"


def fmt_mib(kib):
    return "–" if kib is None else f"{kib / 1024:.0f}"


def rows(results):
    out = []
    for key, runs in results["runs"].items():
        size, job = key.split("/")
        med = {tool: median(runs.get(tool, [])) for tool in TOOLS}
        out.append({
            "key": key, "size": size, "job": job, "med": med,
            "n": len(runs.get("twinmirror", [])),
            "peak": {tool: peak(runs.get(tool, [])) for tool in TOOLS},
            "tm_rsync": ratio(med["twinmirror"], med["rsync"]),
            "tm_floor": ratio(med["twinmirror"], med["floor"]),
            "tm_cp": ratio(med["twinmirror"], med["cp"]),
        })
    return out


def table(table_rows):
    lines = ["| size | job | runs | Twinmirror s | rsync s | cp -a s | floor s | TM÷rsync | TM÷floor"
             " | TM÷cp | peak MiB TM | rsync | cp |",
             "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for r in table_rows:
        m, p = r["med"], r["peak"]
        lines.append(
            f"| {r['size']} | {r['job']} | {r['n']} | {fmt_seconds(m['twinmirror'])} | "
            f"{fmt_seconds(m['rsync'])} | {fmt_seconds(m['cp'])} | {fmt_seconds(m['floor'])} | "
            f"{fmt_ratio(r['tm_rsync'])} | {fmt_ratio(r['tm_floor'])} | {fmt_ratio(r['tm_cp'])} | "
            f"{fmt_mib(p['twinmirror'])} | {fmt_mib(p['rsync'])} | {fmt_mib(p['cp'])} |")
    return "\n".join(lines)


def targets(table_rows):
    by = {r["key"]: r for r in table_rows}
    checks = []

    def add(name, value, limit):
        if value is None:
            checks.append(f"| {name} | not measured | ≤ {limit} | – |")
        else:
            verdict = "met" if value <= limit else f"missed by {value / limit:.2f}×"
            checks.append(f"| {name} | {value:.2f} | ≤ {limit} | {verdict} |")

    def get(key, field):
        return by[key][field] if key in by else None

    add("100k no change ÷ rsync", get("100k/nochange", "tm_rsync"), 0.7)
    add("100k no change ÷ floor", get("100k/nochange", "tm_floor"), 1.3)
    add("100k first mirror ÷ rsync", get("100k/first", "tm_rsync"), 1.0)
    add("100k first mirror ÷ cp -a", get("100k/first", "tm_cp"), 1.4)
    add("100k 1 % run ÷ rsync", get("100k/mutation", "tm_rsync"), 0.7)
    add("1 GiB files ÷ floor", get("large/first", "tm_floor"), 1.15)
    if "300k/nochange" in by and "100k/nochange" in by:
        add("300k no change ÷ 100k no change",
            ratio(by["300k/nochange"]["med"]["twinmirror"], by["100k/nochange"]["med"]["twinmirror"]),
            3.5)
    else:
        add("300k no change ÷ 100k no change", None, 3.5)
    tm = [r["peak"]["twinmirror"] for r in table_rows if r["size"] == "300k"]
    rs = [r["peak"]["rsync"] for r in table_rows if r["size"] == "300k"]
    add("300k peak memory TM ÷ rsync (largest of its jobs)",
        max(tm) / max(rs) if tm and rs and all(tm) and all(rs) else None, 1.0)
    return "\n".join(["| target | measured | limit | |", "|---|--:|--:|---|"] + checks)


def chart(table_rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    sizes = list(dict.fromkeys(r["size"] for r in table_rows))
    counts = [sum(1 for r in table_rows if r["size"] == s) for s in sizes]
    fig, axes = plt.subplots(1, len(sizes), figsize=(2.2 + 1.6 * sum(counts), 4.8),
                             squeeze=False, gridspec_kw={"width_ratios": counts})
    colours = {"twinmirror": "#c0392b", "rsync": "#2c7fb8", "cp": "#7fcdbb", "floor": "#999999"}
    width = 0.2
    for ax, size in zip(axes[0], sizes):
        mine = [r for r in table_rows if r["size"] == size]
        values = [r["med"][t] for r in mine for t in TOOLS if isinstance(r["med"][t], float)]
        low = min(values) / 2 if values else 0.01
        for t, tool in enumerate(TOOLS):
            xs, ys = [], []
            for j, r in enumerate(mine):
                x, v = j + (t - 1.5) * width, r["med"][tool]
                if isinstance(v, float):
                    xs.append(x)
                    ys.append(v)
                    ax.text(x, v * 1.05, f"{v:.2f}", ha="center", va="bottom", fontsize=6,
                            rotation=90)
                elif isinstance(v, str):
                    ax.text(x, low * 1.1, v, rotation=90, fontsize=6, va="bottom", ha="center")
            ax.bar(xs, ys, width, label="cp -a" if tool == "cp" else tool, color=colours[tool])
        ax.set_xticks(range(len(mine)), [r["job"] for r in mine])
        ax.set_yscale("log")
        ax.set_ylim(bottom=low, top=max(values) * 2.5 if values else 1)
        ax.set_title("3 files of 1 GiB" if size == "large" else f"{size} files")
        ax.grid(axis="y", which="both", alpha=0.3)
    axes[0][0].set_ylabel("median seconds (log scale)")
    axes[0][0].legend(fontsize=8, loc="upper right")
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def shell(command):
    try:
        return subprocess.run(command, shell=True, capture_output=True, text=True).stdout.strip()
    except OSError:
        return "?"


def machine(base):
    cpu = shell("lscpu | sed -n 's/^Model name: *//p'")
    memory = shell("awk '/MemTotal/ {printf \"%.1f GiB\", $2/1048576}' /proc/meminfo")
    disk = shell(f"df -hT {base} | tail -1 | awk '{{print $2\", \"$3\" in all, \"$5\" free\"}}'")
    return [f"- CPU: {cpu}; nproc {os.cpu_count()}", f"- memory: {memory}",
            f"- disk of the trees ({base}): {disk}", f"- kernel: Linux {platform.release()}",
            f"- rsync: {shell('rsync --version | head -1')}",
            f"- cp: {shell('cp --version | head -1')}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--png", required=True)
    parser.add_argument("--md", required=True)
    parser.add_argument("--command", default="bench/run.sh")
    parser.add_argument("--base", default="/tmp/twinmirror-bench")
    args = parser.parse_args()
    with open(args.results) as f:
        results = json.load(f)
    table_rows = rows(results)
    text_table = table(table_rows)
    text_targets = targets(table_rows)
    print(text_table)
    print()
    print(text_targets)
    chart(table_rows, args.png)
    # The hand-written part after the marker (the profile and what it says)
    # is kept from the previous RESULTS.md.
    kept = MARKER + "\n"
    if os.path.exists(args.md):
        with open(args.md) as f:
            previous = f.read()
        if MARKER in previous:
            kept = previous[previous.index(MARKER):]
    with open(args.md, "w") as f:
        f.write(HEAD.format(
            started=results.get("started", "?"), finished=results.get("finished", "?"),
            code=results.get("code") or "the working tree",
            command=args.command, machine="\n".join(machine(args.base)),
            reps=results["reps"], timeout=f"{results['timeout']:.0f}",
            table=text_table, targets=text_targets,
            checks="\n".join(f"- {c}" for c in results["checks"]) or "- none"))
        f.write("\n" + kept)


if __name__ == "__main__":
    main()

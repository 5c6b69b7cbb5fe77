#!/usr/bin/python3
"""Turns measure.py's raw timings into the table of medians and ratios, the
check of the targets, a chart and RESULTS.md.

  report.py results.json --png bench/results.png --md bench/RESULTS.md
            --command "bench/run.sh" --base DIR
  report.py --wine wine-results.json --png ... --md ... --command ... --base DIR

RESULTS.md has three parts: the native benchmark's, the part under Wine
(between WINE_BEGIN and WINE_END), and the hand-written notes after MARKER.
Each report rewrites its own part and keeps the other two. The chart is drawn
from the tables of medians of both parts as RESULTS.md then holds them, so
either report draws all of it.
"""
import argparse
import json
import os
import platform
import statistics
import subprocess

MARKER = "<!-- Written by hand below this line; report.py keeps it. -->"
WINE_BEGIN = "<!-- The part under Wine: report.py --wine writes it, the native report keeps it. -->"
WINE_END = "<!-- End of the part under Wine. -->"
FLAT_BEGIN = "<!-- Files per folder: report.py --per-folder writes it, the other reports keep it. -->"
FLAT_END = "<!-- End of files per folder. -->"
FLAT_TOOLS = [("twinmirror", "Twinmirror s"), ("before", "before s"), ("wine", "Twinmirror.exe under Wine s"),
              ("rsync", "rsync s"), ("cp", "cp -a s")]
HEAD = """# Benchmark results

Measured from {started} to {finished} by `{command}`, on {code}.

{machine}

## How it was measured

- Twinmirror: `bench_runner`, the native build (Release), running the main
  window headlessly and pressing Execute: subfolders on, a difference folder,
  the log on, every question answered OK/Yes. Its time runs from the start of
  the program until the progress window's button reads "OK" (the lists are
  freed by then); the run's fixed 100 ms poll for the OK press and the exit
  are not counted. It takes as many workers as the machine has cores, at
  most 8 (here {workers}); "/threads 1" is the same run with one worker, as
  `/threads 1` gives it, and "workers' gain" is its time over the default's.
- unattended: the same build's run by the program's command line, as a
  scheduled task makes it (`/run 0 /allow-deletes /report FILE`, the report
  written to a file as the run goes), from its start until the run returns.
- rsync: `rsync -a --delete --backup --backup-dir=DIFF SRC/ DST/` (with `-c`
  for the content comparison). cp: `cp -a SRC/. DST/` (first mirror only).
- floor: `find SRC -printf '%s %T@\\n'` and the same on DST; for the 1 GiB
  files also reading and writing their bytes once through user space
  (`dd bs=128K` into DST; `cat` and `cp -a` copy inside the kernel with
  `copy_file_range`, which no program that reads and writes can do). For the
  first mirror of a tree the floor is only the listing, so there its ratio
  says little; compare with cp -a.
- Median of {reps} runs (3 for the content comparison); of the 300k tree only
  the no-change run, which its target needs, 3 times;
  the tools take turns, each repetition starting with the next one; each run
  is capped at {timeout} s.
- Warm page cache: each job first reads its trees once, untimed, and nothing
  drops the cache. Every run starts from the same state (destination and
  difference folder removed or restored, then `sync`, all untimed).
- Peak memory: the maximum resident set size from `/usr/bin/time -v`. rsync
  runs as several processes; the figure is its largest one.

## Medians (seconds) and ratios

{table}

## Window operations per file

What the run asked of its windows from Execute until "OK", counted in the
headless window layer (`platform/posix/testing/testing_counts.h`) and divided by the
files of the source tree: texts set (`WM_SETTEXT`: the title, the status line,
the button), bar positions (`PBM_SETPOS`), report lines appended
(`EM_REPLACESEL`), `PeekMessageA` calls (one per pump while nothing is
queued) and all messages sent. The counts of a run do not vary; the first
run's are shown.

{operations}

## Targets

{targets}

## Checks

{checks}

"""

WINE_HEAD = """## Twinmirror.exe under Wine

Measured from {started} to {finished} by `{command}`, on {code}; {wine}.

- Twinmirror.exe: the Windows build (Release) under Wine with its X11 driver
  on Xvfb, in a fresh prefix made by `scripts/wine-prefix.sh`, started by
  `bench/bench_driver.exe` (built on the end-to-end driver's code) in a
  working folder whose `Config.dat` has slot 0 current: subfolders on,
  contents not compared, a difference folder, the log on. The driver waits
  for the visible main window, presses Execute (a posted `BM_CLICK`, as the
  end-to-end cases press it) and reads the progress window's button with
  `WM_GETTEXT` every 10 ms. The time runs from pressing Execute until the
  button reads "OK"; the program's start, the OK press and the exit are not
  counted. Every message box would be answered Yes/OK and fail the run.
- native engine: `bench_runner`, as in the native benchmark (from its start
  until "OK").
- rsync: `rsync -a --delete --backup --backup-dir=DIFF SRC/ DST/`.
- Wine floor: `bench/wine_floor.exe` through the same Wine: both trees listed
  with `FindFirstFileW`/`FindNextFileW` on `\\\\?\\` paths and every file's
  attributes read with `GetFileAttributesExW`; for the first mirror it first
  creates every folder and reads and writes every file's bytes once (128 KiB
  blocks). Its own clock, without its process start.
- Median of {reps} runs for the native engine, rsync and the floor.
  Twinmirror.exe runs as many of them as fit into {budget} s per job, judged
  by its first run (its runs column). The tools take turns; warm page cache;
  every run starts from the same state; each run is capped at {timeout} s.

### Medians (seconds) and ratios

{table}

{targets}

Twinmirror.exe's own start, from its process to its visible main window (not
in the times above): median {start}.

### Window operations per file (the native engine, same runs)

{operations}

### Checks

{checks}

"""

TOOLS = ["twinmirror", "serial", "unattended", "rsync", "cp", "floor"]
WINE_TOOLS = ["wine", "twinmirror", "rsync", "floor"]
# The columns of seconds in the two tables of medians, and the tools of the chart.
NATIVE_COLUMNS = [("Twinmirror s", "twinmirror"), ("/threads 1 s", "serial"), ("rsync s", "rsync"),
                  ("cp -a s", "cp"), ("floor s", "floor")]
WINE_COLUMNS = [("Twinmirror.exe s", "exe"), ("native s", "twinmirror"), ("rsync s", "rsync"),
                ("Wine floor s", "winefloor")]
LABELS = {"exe": "Twinmirror.exe (Wine)", "twinmirror": "Twinmirror (native)",
          "serial": "Twinmirror /threads 1", "rsync": "rsync",
          "cp": "cp -a", "floor": "floor", "winefloor": "Wine floor"}
COLOURS = {"exe": "#7b241c", "twinmirror": "#c0392b", "serial": "#f1948a", "rsync": "#2c7fb8",
           "cp": "#7fcdbb",
           "floor": "#999999", "winefloor": "#666666"}
OPERATIONS = [("text_sets", "text sets"), ("bar_positions", "bar positions"),
              ("report_appends", "report appends"), ("peeks", "PeekMessageA calls"),
              ("messages", "messages sent")]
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
            "gain": ratio(med["serial"], med["twinmirror"]),
        })
    return out


def table(table_rows):
    lines = ["| size | job | runs | Twinmirror s | /threads 1 s | unattended s | rsync s | cp -a s"
             " | floor s | TM÷rsync | TM÷floor | TM÷cp | workers' gain | peak MiB TM | unattended"
             " | rsync | cp |",
             "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for r in table_rows:
        m, p = r["med"], r["peak"]
        lines.append(
            f"| {r['size']} | {r['job']} | {r['n']} | {fmt_seconds(m['twinmirror'])} | "
            f"{fmt_seconds(m['serial'])} | {fmt_seconds(m['unattended'])} | "
            f"{fmt_seconds(m['rsync'])} | {fmt_seconds(m['cp'])} | {fmt_seconds(m['floor'])} | "
            f"{fmt_ratio(r['tm_rsync'])} | {fmt_ratio(r['tm_floor'])} | {fmt_ratio(r['tm_cp'])} | "
            f"{fmt_ratio(r['gain'])} | {fmt_mib(p['twinmirror'])} | {fmt_mib(p['unattended'])} | "
            f"{fmt_mib(p['rsync'])} | {fmt_mib(p['cp'])} |")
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

    def peak_ratio(key, tool):
        if key not in by:
            return None
        mine, theirs = by[key]["peak"][tool], by[key]["peak"]["rsync"]
        return mine / theirs if mine and theirs else None

    add("100k first mirror ÷ rsync", get("100k/first", "tm_rsync"), 0.6)
    add("100k first mirror ÷ cp -a", get("100k/first", "tm_cp"), 1.0)
    add("100k nothing changed ÷ rsync", get("100k/nochange", "tm_rsync"), 0.7)
    add("100k 1 % changed ÷ rsync", get("100k/mutation", "tm_rsync"), 0.7)
    add("100k contents compared ÷ rsync -c", get("100k/compare", "tm_rsync"), 0.8)
    add("1 GiB files ÷ floor", get("large/first", "tm_floor"), 1.2)
    if "300k/nochange" in by and "100k/nochange" in by:
        add("300k nothing changed ÷ 100k nothing changed",
            ratio(by["300k/nochange"]["med"]["twinmirror"], by["100k/nochange"]["med"]["twinmirror"]),
            3.2)
    else:
        add("300k nothing changed ÷ 100k nothing changed", None, 3.2)
    add("100k nothing changed, peak memory ÷ rsync's (the window's report)",
        peak_ratio("100k/nochange", "twinmirror"), 2.5)
    add("100k nothing changed, peak memory ÷ rsync's (unattended)",
        peak_ratio("100k/nochange", "unattended"), 1.5)
    return "\n".join(["| target | measured | limit | |", "|---|--:|--:|---|"] + checks)


def operations(results):
    """The table of window operations per source file, from the first run of
    the native engine in each job."""
    lines = ["| size | job | source files | " + " | ".join(name for _, name in OPERATIONS) + " |",
             "|---|---|--:|" + "--:|" * len(OPERATIONS)]
    for key, runs in results["runs"].items():
        fields = next((r["fields"] for r in runs.get("twinmirror", [])
                       if r.get("rc") == 0 and "fields" in r), None)
        if not fields or "text_sets" not in fields:
            continue
        size, job = key.split("/")
        files = fields.get("source_files") or 0
        cells = [f"{fields[k] / files:.2f}" if files else "–" for k, _ in OPERATIONS]
        lines.append(f"| {size} | {job} | {files:.0f} | " + " | ".join(cells) + " |")
    return "\n".join(lines) if len(lines) > 2 else "No counts (a runner without them)."


def wine_rows(results):
    out = []
    for key, runs in results["runs"].items():
        size, job = key.split("/")
        med = {tool: median(runs.get(tool, [])) for tool in WINE_TOOLS}
        out.append({
            "size": size, "job": job, "med": med,
            "n": {tool: len(runs.get(tool, [])) for tool in WINE_TOOLS},
            "exe_rsync": ratio(med["wine"], med["rsync"]),
            "exe_floor": ratio(med["wine"], med["floor"]),
            "exe_native": ratio(med["wine"], med["twinmirror"]),
        })
    return out


def wine_table(table_rows):
    lines = ["| size | job | Twinmirror.exe s | runs | native s | rsync s | Wine floor s | runs"
             " | exe÷rsync | exe÷Wine floor | exe÷native |",
             "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for r in table_rows:
        m, n = r["med"], r["n"]
        lines.append(
            f"| {r['size']} | {r['job']} | {fmt_seconds(m['wine'])} | {n['wine']} | "
            f"{fmt_seconds(m['twinmirror'])} | {fmt_seconds(m['rsync'])} | "
            f"{fmt_seconds(m['floor'])} | {min(n['twinmirror'], n['rsync'], n['floor'])} | "
            f"{fmt_ratio(r['exe_rsync'])} | {fmt_ratio(r['exe_floor'])} | "
            f"{fmt_ratio(r['exe_native'])} |")
    return "\n".join(lines)


def start_median(results):
    starts = [r["fields"]["start_seconds"] for runs in results["runs"].values()
              for r in runs.get("wine", []) if r.get("rc") == 0 and "fields" in r
              and "start_seconds" in r["fields"]]
    return f"{statistics.median(starts):.2f} s of {len(starts)} starts" if starts else "–"


def parse_cell(cell):
    try:
        return float(cell)
    except ValueError:
        return None if cell in ("", "–") else cell


def parse_medians(text, first_column, columns):
    """The chart's rows from a table of medians in RESULTS.md: the table whose
    header's third cell is first_column."""
    lines = text.splitlines()
    for at, line in enumerate(lines):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) > 2 and cells[:2] == ["size", "job"] and cells[2] == first_column:
            header = cells
            break
    else:
        return []
    out = []
    for line in lines[at + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        row = dict(zip(header, cells))
        out.append({"size": row["size"], "job": row["job"],
                    "med": {tool: parse_cell(row.get(name, "")) for name, tool in columns}})
    return out


def chart(text, path):
    """Bars of the medians in both tables of RESULTS.md: one panel per size of
    the native benchmark, one for the runs under Wine."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    native = parse_medians(text, "runs", NATIVE_COLUMNS)
    wine = parse_medians(text, "Twinmirror.exe s", WINE_COLUMNS)
    panels = []
    for size in dict.fromkeys(r["size"] for r in native):
        rows_ = [r for r in native if r["size"] == size]
        title = "3 files of 1 GiB" if size == "large" else f"{size} files"
        panels.append((title, rows_, [tool for _, tool in NATIVE_COLUMNS]))
    for size in dict.fromkeys(r["size"] for r in wine):
        rows_ = [r for r in wine if r["size"] == size]
        panels.append((f"{size} files, under Wine", rows_, [tool for _, tool in WINE_COLUMNS]))
    if not panels:
        return
    counts = [len(p[1]) for p in panels]
    fig, axes = plt.subplots(1, len(panels), figsize=(2.6 + 1.6 * sum(counts), 4.8),
                             squeeze=False, gridspec_kw={"width_ratios": counts})
    width = 0.8 / max(len(p[2]) for p in panels)
    for ax, (title, mine, tools) in zip(axes[0], panels):
        values = [r["med"][t] for r in mine for t in tools if isinstance(r["med"][t], float)]
        low = min(values) / 2 if values else 0.01
        for t, tool in enumerate(tools):
            xs, ys = [], []
            for j, r in enumerate(mine):
                x, v = j + (t - (len(tools) - 1) / 2) * width, r["med"][tool]
                if isinstance(v, float):
                    xs.append(x)
                    ys.append(v)
                    ax.text(x, v * 1.05, f"{v:.2f}", ha="center", va="bottom", fontsize=6,
                            rotation=90)
                elif isinstance(v, str):
                    ax.text(x, low * 1.1, v, rotation=90, fontsize=6, va="bottom", ha="center")
            ax.bar(xs, ys, width, label=LABELS[tool], color=COLOURS[tool])
        ax.set_xticks(range(len(mine)), [r["job"] for r in mine])
        ax.set_yscale("log")
        # The panel under Wine spans more decades: room above for its legend.
        room = 40 if tools[0] == "exe" else 2.5
        ax.set_ylim(bottom=low, top=max(values) * room if values else 1)
        ax.set_title(title)
        ax.grid(axis="y", which="both", alpha=0.3)
    axes[0][0].set_ylabel("median seconds (log scale)")
    axes[0][0].legend(fontsize=8, loc="upper right")
    if wine:
        axes[0][-1].legend(fontsize=7, loc="upper right")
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


def split(previous):
    """The native part, the part under Wine (with its markers) and the
    hand-written part (from MARKER on) of a RESULTS.md."""
    hand = MARKER + "\n"
    if MARKER in previous:
        previous, hand = previous[:previous.index(MARKER)], previous[previous.index(MARKER):]
    wine = ""
    if WINE_BEGIN in previous and WINE_END in previous:
        begin, end = previous.index(WINE_BEGIN), previous.index(WINE_END) + len(WINE_END)
        previous, wine = previous[:begin] + previous[end:], previous[begin:end]
    return previous.rstrip("\n") + "\n", wine, hand


def native_part(results, args):
    table_rows = rows(results)
    text_table = table(table_rows)
    text_targets = targets(table_rows)
    print(text_table)
    print()
    print(text_targets)
    return HEAD.format(
        started=results.get("started", "?"), finished=results.get("finished", "?"),
        code=results.get("code") or "the working tree",
        command=args.command, machine="\n".join(machine(args.base)),
        reps=results["reps"], timeout=f"{results['timeout']:.0f}",
        workers=min(os.cpu_count() or 1, 8),
        table=text_table, operations=operations(results), targets=text_targets,
        checks="\n".join(f"- {c}" for c in results["checks"]) or "- none")


def wine_part(results, args):
    table_rows = wine_rows(results)
    text_table = wine_table(table_rows)
    print(text_table)
    checks = []
    for r in table_rows:
        if r["size"] == "10k" and r["job"] in ("first", "nochange"):
            value, name = r["exe_rsync"], f"10k {JOBS[r['job']]}, Twinmirror.exe ÷ rsync"
            verdict = ("not measured" if value is None else
                       "met" if value <= 2.5 else f"missed by {value / 2.5:.2f}×")
            checks.append(f"| {name} | {fmt_ratio(value)} | ≤ 2.5 | {verdict} |")
    text_targets = "\n".join(["| target | measured | limit | |", "|---|--:|--:|---|"] + checks)
    body = WINE_HEAD.format(
        started=results.get("started", "?"), finished=results.get("finished", "?"),
        code=results.get("code") or "the working tree", command=args.command,
        wine=results.get("wine_version") or "Wine",
        reps=results["reps"], budget=f"{results.get('wine_budget', 0):.0f}",
        timeout=f"{results['timeout']:.0f}", table=text_table, targets=text_targets,
        start=start_median(results),
        operations=operations(results),
        checks="\n".join(f"- {c}" for c in results["checks"]) or "- none")
    return WINE_BEGIN + "\n" + body + WINE_END


def per_folder_part(results, args):
    """The first mirror of one flat folder, seconds against files per folder."""
    runs = results["runs"]
    sizes = sorted(int(key.split("/")[1]) for key in runs)
    shown = [(tool, title) for tool, title in FLAT_TOOLS
             if any(runs[f"flat/{n}"].get(tool) for n in sizes)]
    head = "| files in the folder | " + " | ".join(t for _, t in shown)
    head += " | µs a file (Twinmirror) |"
    if any(tool == "wine" for tool, _ in shown):
        head += " µs a file (Wine) |"
    lines = [head, "|" + "--:|" * (head.count("|") - 1)]
    for n in sizes:
        med = {tool: median(runs[f"flat/{n}"].get(tool, [])) for tool, _ in shown}
        cells = [f"{n:,}"] + [fmt_seconds(med[tool]) for tool, _ in shown]
        for tool in ("twinmirror", "wine"):
            if any(t == tool for t, _ in shown):
                value = med[tool]
                cells.append(f"{value / n * 1e6:.0f}" if isinstance(value, float) else "–")
        lines.append("| " + " | ".join(cells) + " |")
    text_table = "\n".join(lines)
    print(text_table)
    counts = {tool: sorted({len(runs[k].get(tool, [])) for k in runs}) for tool, _ in shown}
    body = (f"## Files per folder\n\nMeasured from {results.get('started', '?')} to "
            f"{results.get('finished', '?')} by `{args.command}`, on "
            f"{results.get('code') or 'the working tree'}. The first mirror of one folder that "
            f"holds N small files (0 to 4 KiB, `gen_tree.py flat`) and nothing else; medians "
            f"(runs: " + ", ".join(f"{t} {'/'.join(map(str, c))}" for t, c in counts.items())
            + ").\n\n" + text_table + "\n\n"
            + "\n".join(f"- {c}" for c in results["checks"]) + "\n")
    return FLAT_BEGIN + "\n" + body + FLAT_END


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results", nargs="?", help="the native benchmark's results.json")
    parser.add_argument("--wine", help="the results of run.sh --wine instead")
    parser.add_argument("--per-folder", help="the results of run.sh --per-folder instead")
    parser.add_argument("--png", required=True)
    parser.add_argument("--md", required=True)
    parser.add_argument("--command", default="bench/run.sh")
    parser.add_argument("--base", default="/tmp/twinmirror-bench")
    args = parser.parse_args()
    if sum(map(bool, (args.results, args.wine, args.per_folder))) != 1:
        parser.error("give the native results, --wine results or --per-folder results")
    with open(args.results or args.wine or args.per_folder) as f:
        results = json.load(f)
    previous = ""
    if os.path.exists(args.md):
        with open(args.md) as f:
            previous = f.read()
    if args.per_folder:
        # Its own block, kept where it stands (added at the end the first time).
        flat = per_folder_part(results, args)
        if FLAT_BEGIN in previous and FLAT_END in previous:
            begin, end = previous.index(FLAT_BEGIN), previous.index(FLAT_END) + len(FLAT_END)
            previous = previous[:begin] + flat + previous[end:]
        else:
            previous = previous.rstrip("\n") + "\n\n" + flat + "\n"
        with open(args.md, "w") as f:
            f.write(previous)
        return
    native, wine, hand = split(previous)
    if args.wine:
        wine = wine_part(results, args)
        if not native.strip():
            native = "# Benchmark results\n\nThe native benchmark (`bench/run.sh`) has not run yet.\n"
    else:
        native = native_part(results, args)
    text = native + ("\n" + wine + "\n" if wine else "") + "\n" + hand
    with open(args.md, "w") as f:
        f.write(text)
    chart(text, args.png)


if __name__ == "__main__":
    main()

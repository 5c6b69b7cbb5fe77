#!/usr/bin/python3
"""Runs the benchmark's jobs on trees that gen_tree.py made and writes the
raw timings to a JSON file; report.py turns them into the table and chart.

  measure.py --runner PATH --base DIR --sizes 10000,100000 [--large]
             [--reps N] [--timeout S] --out results.json
  measure.py --per-folder --runner PATH --base DIR --sizes 1000,5000 [--reps N]
             [--wine --wine-run SCRIPT --exe ... --driver ... --wine-budget S]
             --out per-folder.json
  measure.py --wine --runner PATH --wine-run SCRIPT --exe Twinmirror.exe
             --driver bench_driver.exe --floor wine_floor.exe --base DIR
             --sizes 10000 [--reps N] [--wine-budget S] [--timeout S]
             --out wine-results.json

With --wine, the first mirror and the no-change run of each size are
measured for Twinmirror.exe under Wine (driven by bench_driver.exe as a
person uses it), the native engine (the runner), rsync and the floor under
Wine (wine_floor.exe); the Wine prefix, the display and the Wine server are
the caller's (run.sh). The program under Wine runs as many of the N
repetitions of a job as fit into --wine-budget seconds, judged by its first
run, and at least one.

With --per-folder, each size is the number of files in one flat folder
(BASE/flat-<size>/src): the first mirror of it by the native engine, rsync
and cp -a, and with --wine also by Twinmirror.exe under Wine (within
--wine-budget seconds a size, judged by its first run).

--against RUNNER adds a second native runner (another build of the system)
to every native job, as "before", taking turns with the others.

For each size the trees are BASE/<size>/src (the tree), src1 (after the
1 % mutation), dst, diff and work. Every timed run starts from the same
state; preparing it (removing, restoring, sync) is not timed. The page
cache is warm: each job first reads its trees once (untimed), and nothing
drops the cache.
Runs of the tools alternate within each repetition, and each repetition
starts with the next tool, so a slow moment of the machine or the writeback
of the run before does not fall on one tool alone.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

LIST = 'find "$1" -printf "%s %T@\\n" >/dev/null && find "$2" -printf "%s %T@\\n" >/dev/null'
# The bytes of the large files read and written once through user space, as
# a program must (cat and cp would use copy_file_range and copy inside the
# kernel), with a buffer that stays in the CPU cache; then both trees listed.
COPY_BYTES = ('for f in "$1"/*; do dd if="$f" of="$2/${f##*/}" bs=128K status=none || exit 1;'
              ' done; ' + LIST)


def sh(script, *args):
    return ["sh", "-c", script, "floor", *args]


def run_timed(command, timeout):
    """Wall seconds, peak RSS in KiB, exit code and stdout of one run; the
    seconds are None when the run was stopped after `timeout`."""
    stats = "/tmp/twinmirror-bench-time.txt"
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-v", "-o", stats, *command],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True, text=True, errors="replace")
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        process.communicate()
        return {"seconds": None, "timeout": timeout, "rc": None}
    seconds = time.perf_counter() - start
    rss = None
    with open(stats) as f:
        for line in f:
            if "Maximum resident set size" in line:
                rss = int(line.split(":")[1])
    result = {"seconds": seconds, "rss_kib": rss, "rc": process.returncode}
    if process.returncode != 0:
        result["stderr"] = err[-2000:]
    # The programs' own clocks: the runner's and the driver's until the OK
    # button, the floor's without its process start.
    for line in out.splitlines():
        if line.startswith(("ok_seconds=", "own_seconds=")):
            fields = {k: float(v) for k, v in (item.split("=") for item in line.split())}
            result["process_seconds"] = seconds
            result["seconds"] = fields.pop("ok_seconds", None) or fields.pop("own_seconds")
            result["fields"] = fields
            break
    return result


def quiet(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def fresh(*folders):
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)


def mirror(src, dst):
    """Makes dst an exact copy of src (untimed): the state before a run."""
    quiet("rsync", "-a", "--delete", src + "/", dst + "/")


def file_differences(src, dst):
    """Files (not folder times) in which dst differs from src, by size and time."""
    out = subprocess.run(["rsync", "-an", "--delete", "--out-format=%i %n", src + "/", dst + "/"],
                         capture_output=True, text=True, errors="replace", check=True).stdout
    return [line for line in out.splitlines() if line and not line.startswith(".d")]


def count_files(root):
    return sum(len(names) for _, _, names in os.walk(root))


class Bench:
    def __init__(self, args):
        self.args = args
        self.results = {"runs": {}, "checks": []}

    def tools(self, src, dst, diff, work, compare=False, cp=False, floor=LIST, unattended=False):
        rsync = ["rsync", "-a", "--delete", "--backup", "--backup-dir=" + diff]
        runner = [self.args.runner, src, dst, diff, "--workdir", work] + (
            ["--compare"] if compare else [])
        tools = {
            "twinmirror": runner,
            # The same run with one worker, as /threads 1 gives it.
            "serial": ["env", "TWINMIRROR_BENCH_THREADS=1"] + runner,
            "rsync": rsync + (["-c"] if compare else []) + [src + "/", dst + "/"],
            "floor": sh(floor, src, dst),
        }
        if cp:
            tools["cp"] = ["cp", "-a", src + "/.", dst + "/"]
        if unattended:
            # The run of a scheduled task: the program's command line.
            tools["unattended"] = runner + ["--unattended"]
        return tools

    def job(self, key, tools, reps, prepare, check=None, warm=(), budget=None):
        """Runs each tool `reps` times; a tool named in `budget` (seconds by
        name) runs only as often as its first run says fits into it."""
        if self.args.jobs and key.split("/")[1] not in self.args.jobs.split(","):
            return
        if self.args.tools:
            tools = {name: tools[name] for name in self.args.tools.split(",") if name in tools}
        print(f"== {key}: {reps} runs of {', '.join(tools)}", flush=True)
        # Warm cache for every run, the first included: the job's trees are
        # read once, untimed (an earlier job may have pushed them out).
        prepare()
        for folder in warm:
            subprocess.run(f'find "{folder}" -type f -exec cat {{}} + >/dev/null', shell=True,
                           check=True)
        runs = {name: [] for name in tools}
        limit = {name: reps for name in tools}
        names = list(tools)
        for rep in range(reps):
            # Each repetition starts with the next tool, so that no tool
            # always follows the same one (and the removal it leaves behind).
            for name in names[rep % len(names):] + names[:rep % len(names)]:
                command = tools[name]
                if runs[name] and runs[name][-1]["seconds"] is None:
                    continue  # timed out once: not again
                if len(runs[name]) >= limit[name]:
                    continue
                prepare()
                quiet("sync")
                result = run_timed(command, self.args.timeout)
                runs[name].append(result)
                shown = "timed out" if result["seconds"] is None else f"{result['seconds']:.3f} s"
                print(f"   {name:10s} run {rep + 1}: {shown}  rss {result.get('rss_kib')} KiB"
                      f"  rc {result['rc']}", flush=True)
                if result["rc"] not in (0, None):
                    print(result.get("stderr", ""), file=sys.stderr)
                if rep == 0 and name == names[0] and check and result["rc"] == 0:
                    self.results["checks"].append(f"{key}: {check()}")
                if budget and name in budget and len(runs[name]) == 1 and result["seconds"]:
                    limit[name] = max(1, min(reps, int(budget[name] // result["seconds"])))
                    if limit[name] < reps:
                        print(f"   {name}: {limit[name]} runs fit into {budget[name]:.0f} s",
                              flush=True)
        self.results["runs"][key] = runs

    def native(self, tools, src, dst, diff, work, compare=False):
        if self.args.against:
            tools["before"] = ([self.args.against, src, dst, diff, "--workdir", work]
                               + (["--compare"] if compare else []))
            if "before_serial" in self.args.tools.split(","):
                # The other build with one worker; only when asked for by name.
                tools["before_serial"] = ["env", "TWINMIRROR_BENCH_THREADS=1"] + tools["before"]
        return tools

    def per_folder(self, files):
        """The first mirror of one flat folder of `files` files."""
        a = self.args
        base = os.path.join(a.base, f"flat-{files}")
        src, dst, diff, work = (os.path.join(base, n) for n in ("src", "dst", "diff", "work"))
        os.makedirs(work, exist_ok=True)
        tools = self.native({
            "twinmirror": [a.runner, src, dst, diff, "--workdir", work],
            "rsync": ["rsync", "-a", "--delete", "--backup", "--backup-dir=" + diff,
                      src + "/", dst + "/"],
            "cp": ["cp", "-a", src + "/.", dst + "/"],
        }, src, dst, diff, work)
        budget = None
        if a.wine:
            wine_work = os.path.join(base, "work-wine")
            os.makedirs(wine_work, exist_ok=True)
            tools["wine"] = [a.wine_run, a.driver, a.exe, wine_work, src, dst, diff,
                             "--timeout", f"{a.timeout:.0f}"]
            budget = {"wine": a.wine_budget}

        def check():
            return f"left {len(file_differences(src, dst))} file differences"
        self.job(f"flat/{files}", tools, a.reps, lambda: fresh(dst, diff), check, warm=[src],
                 budget=budget)
        fresh(dst, diff)

    def size(self, files):
        base = os.path.join(self.args.base, str(files))
        src, src1, dst, diff, work = (os.path.join(base, n)
                                      for n in ("src", "src1", "dst", "diff", "work"))
        os.makedirs(work, exist_ok=True)
        reps = self.args.reps if files <= 100000 else max(1, min(self.args.reps, 3))
        label = f"{files // 1000}k"

        def check_mirror(source):
            def check():
                bad = file_differences(source, dst)
                kept = count_files(diff) - 1  # less the log
                return f"Twinmirror left {len(bad)} file differences; difference folder {kept} files"
            return check

        # Beyond 100k files only the no-change run is measured: it is the one
        # the table's target compares with 100k, and the rest would add many minutes.
        big = files > 100000
        if big:
            mirror(src, dst)
            self.job(f"{label}/nochange",
                     self.native(self.tools(src, dst, diff, work, unattended=True), src, dst, diff,
                                 work), reps,
                     lambda: fresh(diff), check_mirror(src), warm=[src, dst])
            return
        self.job(f"{label}/first", self.native(self.tools(src, dst, diff, work, cp=True), src,
                                               dst, diff, work), reps,
                 lambda: fresh(dst, diff), check_mirror(src), warm=[src])
        mirror(src, dst)
        self.job(f"{label}/nochange",
                 self.native(self.tools(src, dst, diff, work, unattended=True), src, dst, diff,
                             work), reps,
                 lambda: fresh(diff), check_mirror(src), warm=[src, dst])
        self.job(f"{label}/compare", self.tools(src, dst, diff, work, compare=True),
                 max(1, min(reps, 3)), lambda: fresh(diff), check_mirror(src), warm=[src, dst])

        def restore():
            mirror(src, dst)
            fresh(diff)
        self.job(f"{label}/mutation",
                 self.native(self.tools(src1, dst, diff, work, unattended=True), src1, dst, diff,
                             work), reps,
                 restore,
                 check_mirror(src1), warm=[src1, dst])
        mirror(src, dst)

    def wine(self, files):
        """The first mirror and the no-change run under Wine, beside the
        native engine, rsync and the floor under Wine."""
        a = self.args
        base = os.path.join(a.base, str(files))
        src, dst, diff, work, wine_work = (os.path.join(base, n) for n in
                                           ("src", "dst", "diff", "work", "work-wine"))
        os.makedirs(work, exist_ok=True)
        os.makedirs(wine_work, exist_ok=True)
        label = f"{files // 1000}k"
        driver = [a.wine_run, a.driver, a.exe, wine_work, src, dst, diff,
                  "--timeout", f"{a.timeout:.0f}"]
        native = [a.runner, src, dst, diff, "--workdir", work]
        rsync = ["rsync", "-a", "--delete", "--backup", "--backup-dir=" + diff, src + "/", dst + "/"]
        floor = [a.wine_run, a.floor, src, dst]

        def check():
            bad = file_differences(src, dst)
            kept = count_files(diff) - 1  # less the log
            return (f"Twinmirror.exe under Wine left {len(bad)} file differences; "
                    f"difference folder {kept} files")

        budget = {"wine": a.wine_budget}
        self.job(f"{label}/first",
                 {"wine": driver, "twinmirror": native, "rsync": rsync, "floor": floor + ["--copy"]},
                 a.reps, lambda: fresh(dst, diff), check, warm=[src], budget=budget)
        mirror(src, dst)
        self.job(f"{label}/nochange",
                 {"wine": driver, "twinmirror": native, "rsync": rsync, "floor": floor},
                 a.reps, lambda: fresh(diff), check, warm=[src, dst], budget=budget)

    def large(self):
        base = os.path.join(self.args.base, "large")
        src, dst, diff, work = (os.path.join(base, n) for n in ("src", "dst", "diff", "work"))
        os.makedirs(work, exist_ok=True)
        self.job("large/first", self.native(self.tools(src, dst, diff, work, cp=True,
                                                       floor=COPY_BYTES), src, dst, diff, work),
                 self.args.reps, lambda: fresh(dst, diff),
                 lambda: f"Twinmirror left {len(file_differences(src, dst))} file differences",
                 warm=[src])
        fresh(dst, diff)  # the copies' disk space back


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--base", required=True)
    parser.add_argument("--sizes", default="10000,100000")
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--out", required=True)
    parser.add_argument("--code", default="", help="the code measured, e.g. its commit")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--wine-run", help="scripts/wine-run")
    parser.add_argument("--exe", help="Twinmirror.exe")
    parser.add_argument("--driver", help="bench_driver.exe")
    parser.add_argument("--floor", help="wine_floor.exe")
    parser.add_argument("--wine-budget", type=float, default=600)
    parser.add_argument("--per-folder", action="store_true")
    parser.add_argument("--against", help="another bench_runner, measured as \"before\"")
    parser.add_argument("--jobs", default="", help="only these jobs of a size (first,nochange,...)")
    parser.add_argument("--tools", default="",
                        help="only these tools (twinmirror,serial,unattended,before,before_serial,"
                        "rsync,...)")
    args = parser.parse_args()
    if args.wine and not args.per_folder and not args.floor:
        parser.error("--wine needs --floor")
    if args.wine and not (args.wine_run and args.exe and args.driver):
        parser.error("--wine needs --wine-run, --exe, --driver and --floor")
    bench = Bench(args)
    bench.results["reps"] = args.reps
    bench.results["timeout"] = args.timeout
    bench.results["code"] = args.code
    bench.results["started"] = time.strftime("%Y-%m-%d %H:%M %Z")
    if args.wine:
        bench.results["wine_budget"] = args.wine_budget
        bench.results["wine_version"] = subprocess.run(
            ["wine", "--version"], capture_output=True, text=True).stdout.strip()
    for files in (int(s) for s in args.sizes.split(",") if s):
        if args.per_folder:
            bench.per_folder(files)
        elif args.wine:
            bench.wine(files)
        else:
            bench.size(files)
        with open(args.out, "w") as f:
            json.dump(bench.results, f, indent=1)
    if args.large:
        bench.large()
    bench.results["finished"] = time.strftime("%Y-%m-%d %H:%M %Z")
    with open(args.out, "w") as f:
        json.dump(bench.results, f, indent=1)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Trees for the benchmark, deterministic by seed.

  gen_tree.py tree OUT --files N [--seed S]
      nested folders holding N files: mostly small, a few of some MB, some
      Japanese names (representable in Shift-JIS, UTF-8 on disk), a few
      hidden, read-only and empty files, and some empty folders.
  gen_tree.py mutate SRC OUT [--seed S] [--percent P]
      OUT becomes a hard-linked copy of SRC in which P % of the files were
      changed (rewritten with new bytes and a later time), P % deleted and
      P % added. SRC is not touched: changed files are replaced, not edited.
  gen_tree.py large OUT --count C [--gib G]
      C files of G GiB each, of real (non-sparse) bytes.
  gen_tree.py flat OUT --files N [--seed S]
      one folder holding N small files (up to 4 KiB) and nothing else: the
      cost of a file by how many its folder holds.

Every command prints what it made. Names are unique in their folder without
regard to ASCII case, and each relative path stays well inside the ANSI
path limit.
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys

POOL_BYTES = 16 << 20
BASE_TIME = 1577836800  # 2020-01-01
SPAN = 4 * 365 * 86400
MAX_DEPTH = 6
MAX_RELATIVE = 170  # bytes in Shift-JIS; the roots of the benchmark are short

# Folder and file stems. Several Japanese ones have the byte 0x5C as the
# trail byte of a character (ソ 表 能 予 十), which trips code that looks for
# backslashes byte by byte.
JP_FOLDERS = ["資料", "写真", "報告書", "ソース", "表計算", "議事録", "プロジェクト", "予定表",
              "能力開発", "十月分", "経理", "お客様", "設計図", "画像", "音楽", "日本語"]
EN_FOLDERS = ["Documents", "Photos", "src", "Backup", "Data", "lib", "Projects", "Music",
              "Archive", "Reports", "tmp", "Include", "assets", "Old", "work", "Scans"]
JP_FILES = ["報告書", "見積書", "請求書", "議事録", "メモ", "ソフト", "表", "予算", "写真",
            "申込書", "一覧表", "能率", "手順書", "カタログ"]
EN_FILES = ["IMG", "report", "data", "Invoice", "notes", "main", "README", "photo", "Budget",
            "scan", "chapter", "module", "test", "Config"]
EXTENSIONS = [".txt", ".jpg", ".JPG", ".pdf", ".docx", ".xlsx", ".cpp", ".h", ".csv", ".png",
              ".mp3", ".zip", ".log", ".html"]


def pool(seed):
    return random.Random(seed ^ 0x5EED).randbytes(POOL_BYTES)


def write_file(path, size, rng, data, mtime_ns):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            start = rng.randrange(POOL_BYTES)
            n = min(left, POOL_BYTES - start, 4 << 20)
            out.write(data[start:start + n])
            left -= n
    os.utime(path, ns=(mtime_ns, mtime_ns))


def file_size(rng):
    roll = rng.random()
    if roll < 0.01:
        return 0
    if roll < 0.012:  # a few of some MB
        return int(math.exp(rng.uniform(math.log(1 << 20), math.log(8 << 20))))
    return min(int(rng.lognormvariate(math.log(3000), 1.5)), 1 << 20)


def random_time(rng):
    return (BASE_TIME + rng.randrange(SPAN)) * 1_000_000_000 + rng.randrange(1_000_000_000)


def sjis_len(name):
    return len(name.encode("cp932"))


class Namer:
    """Unique names per folder, without regard to ASCII case."""

    def __init__(self):
        self.used = {}

    def take(self, folder, name):
        used = self.used.setdefault(folder, set())
        stem, dot, ext = name.rpartition(".") if "." in name[1:] else (name, "", "")
        candidate, k = name, 1
        while candidate.lower() in used:
            k += 1
            candidate = f"{stem}({k}).{ext}" if dot else f"{name}({k})"
        used.add(candidate.lower())
        return candidate


def folder_name(rng):
    if rng.random() < 0.3:
        return f"{rng.choice(JP_FOLDERS)}{rng.randrange(100):02d}"
    return f"{rng.choice(EN_FOLDERS)}_{rng.randrange(1000):03d}"


def new_file_name(rng, index):
    roll = rng.random()
    if roll < 0.005:
        return f".hidden{index}"
    stem = rng.choice(JP_FILES) if roll < 0.2 else rng.choice(EN_FILES)
    return f"{stem}_{index:06d}{rng.choice(EXTENSIONS)}"


def make_tree(out, files, seed):
    rng = random.Random(seed)
    data = pool(seed)
    os.makedirs(out)
    namer = Namer()
    folders = [("", 0, 0)]  # (relative path with "/" at the end or "", depth, byte length)
    for _ in range(max(1, files // 12)):
        parent, depth, length = rng.choice(folders)
        if depth >= MAX_DEPTH or length > MAX_RELATIVE - 60:
            parent, depth, length = folders[0]
        name = namer.take(parent, folder_name(rng))
        rel = f"{parent}{name}/"
        folders.append((rel, depth + 1, length + sjis_len(name) + 1))
        os.mkdir(os.path.join(out, rel))
    # Heavy-tailed: most folders hold a few files, some hold thousands.
    weights = [rng.paretovariate(1.5) for _ in folders]
    for i, n in enumerate(rng.choices(range(len(folders)), weights, k=files)):
        rel, _, length = folders[n]
        name = namer.take(rel, new_file_name(rng, i))
        if length + sjis_len(name) > MAX_RELATIVE:
            rel = ""
            name = namer.take(rel, new_file_name(rng, i))
        path = os.path.join(out, rel, name)
        write_file(path, file_size(rng), rng, data, random_time(rng))
        if rng.random() < 0.005:
            os.chmod(path, 0o444)
    # Folders are given times once their files are in.
    for rel, _, _ in reversed(folders[1:]):
        t = random_time(rng)
        os.utime(os.path.join(out, rel), ns=(t, t))
    report(out)


def make_flat(out, files, seed):
    rng = random.Random(seed)
    data = pool(seed)
    os.makedirs(out)
    namer = Namer()
    for i in range(files):
        name = namer.take("", new_file_name(rng, i))
        write_file(os.path.join(out, name), rng.randrange(4097), rng, data, random_time(rng))
    report(out)


def list_files(root):
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def mutate(src, out, seed, percent):
    rng = random.Random(seed * 7919 + 1)
    data = pool(seed + 1)
    subprocess.run(["cp", "-al", src, out], check=True)
    files = list_files(out)
    k = max(1, int(len(files) * percent / 100))
    chosen = rng.sample(files, 2 * k)
    for rel in chosen[:k]:  # changed: new bytes, new size now and then, a later time
        path = os.path.join(out, rel)
        old = os.lstat(path)
        size = old.st_size if rng.random() < 0.5 else file_size(rng)
        os.unlink(path)
        write_file(path, size, rng, data, old.st_mtime_ns + 3_600_000_000_000)
    for rel in chosen[k:]:
        os.unlink(os.path.join(out, rel))
    folders = sorted({os.path.dirname(f) for f in files})
    namer = Namer()
    for folder in folders:
        for name in os.listdir(os.path.join(out, folder)):
            namer.take(folder, name)
    for i in range(k):  # added, in folders that exist
        folder = rng.choice(folders)
        name = namer.take(folder, "追加_" + new_file_name(rng, 900000 + i))
        if sjis_len(folder) + sjis_len(name) > MAX_RELATIVE:
            folder = ""
            name = namer.take(folder, "new_" + new_file_name(rng, 900000 + i))
        path = os.path.join(out, folder, name)
        write_file(path, file_size(rng), rng, data, random_time(rng) + SPAN * 1_000_000_000)
    print(f"mutate: {k} changed, {k} deleted, {k} added")
    report(out)


def make_large(out, count, gib):
    os.makedirs(out)
    for i in range(count):
        rng = random.Random(1000 + i)
        data = rng.randbytes(POOL_BYTES)
        path = os.path.join(out, f"large_{i + 1:02d}.bin")
        with open(path, "wb") as f:
            for j in range((gib << 30) // POOL_BYTES):
                f.write(data[j % 7:] + data[:j % 7])  # rotated, so chunks differ
        t = random_time(rng)
        os.utime(path, ns=(t, t))
    report(out)


def report(root):
    files = folders = 0
    for _, dirs, names in os.walk(root):
        folders += len(dirs)
        files += len(names)
    total = int(subprocess.run(["du", "-sb", root], capture_output=True, text=True,
                               check=True).stdout.split()[0])
    print(f"{root}: {files} files, {folders} folders, {total / 1e6:.1f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    tree = sub.add_parser("tree")
    tree.add_argument("out")
    tree.add_argument("--files", type=int, required=True)
    tree.add_argument("--seed", type=int, default=1)
    mut = sub.add_parser("mutate")
    mut.add_argument("src")
    mut.add_argument("out")
    mut.add_argument("--seed", type=int, default=1)
    mut.add_argument("--percent", type=float, default=1.0)
    large = sub.add_parser("large")
    large.add_argument("out")
    large.add_argument("--count", type=int, default=3)
    large.add_argument("--gib", type=int, default=1)
    flat = sub.add_parser("flat")
    flat.add_argument("out")
    flat.add_argument("--files", type=int, required=True)
    flat.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    out = getattr(args, "out")
    if os.path.exists(out):
        sys.exit(f"gen_tree: {out} exists; remove it first")
    if args.command == "tree":
        make_tree(out, args.files, args.seed)
    elif args.command == "flat":
        make_flat(out, args.files, args.seed)
    elif args.command == "mutate":
        mutate(args.src, out, args.seed, args.percent)
    else:
        make_large(out, args.count, args.gib)


if __name__ == "__main__":
    main()

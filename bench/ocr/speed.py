#!/usr/bin/env python3
"""How long letravo-ocr takes per capture, and how much memory, beside plain Tesseract.

    speed.py --tool new=build/bin/letravo-ocr [--tool old=/tmp/old/letravo-ocr]
             [--seed 101 --count 10] [--reps 3] [--cores 0,1] [--tesseract]

Each repetition runs every tool on every capture in turn (interleaved, so
that a change in the machine's load falls on all of them alike), one
process per capture in a fresh folder, as the cut command starts it. A
repetition begins with no resident reader (any left is ended), so its
first run is a cold start: the white 20 x 20 image, then a 1600 x 900
capture made of four of the seed's captures (the proxy for a large cut
from the second pick to the filled grid), then the seed's captures, which
find the reader warm. CPU time is the per-cut process's and the resident
reader's; peak memory is the largest VmHWM/ru_maxrss of either.

--cores runs everything under `taskset -c CORES`. Prints medians; --json
writes every time.
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run as ocrrun  # noqa: E402


def resident_readers(tool):
    """(pid, VmHWM in KiB, CPU seconds) of this user's resident readers of `tool`."""
    found = []
    real = os.path.realpath(tool)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.stat(f"/proc/{pid}").st_uid != os.getuid():
                continue
            if os.path.realpath(f"/proc/{pid}/exe") != real:
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"--resident" not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/status") as f:
                hwm = next((int(l.split()[1]) for l in f if l.startswith("VmHWM:")), 0)
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            found.append((int(pid), hwm, cpu))
        except OSError:
            continue
    return found


def end_resident(tool):
    for pid, _, _ in resident_readers(tool):
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    for _ in range(50):
        if not resident_readers(tool):
            return
        time.sleep(0.1)


def timed(command, cwd):
    """Wall time, CPU time and peak RSS (KiB) of one process."""
    t0 = time.perf_counter()
    proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({proc.returncode}): {err.strip()}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def make_large(images, path):
    """A 1600 x 900 capture: four captures, 800 x 450 of each."""
    from PIL import Image
    big = Image.new("RGB", (1600, 900), (255, 255, 255))
    for k, p in enumerate(images[:4]):
        with Image.open(p) as im:
            big.paste(im.convert("RGB").crop((0, 0, 800, 450)), ((k % 2) * 800, (k // 2) * 450))
    big.save(path)


def make_white(path):
    from PIL import Image
    Image.new("RGB", (20, 20), (255, 255, 255)).save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", action="append", required=True, metavar="LABEL=PATH")
    ap.add_argument("--seed", type=int, default=101)
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--cores", default="", help="taskset -c list, e.g. 0,1")
    ap.add_argument("--tesseract", action="store_true", help="also time tesseract psm 11")
    ap.add_argument("--work", default="/tmp/letravo-ocr-speed")
    ap.add_argument("--json", default="")
    args = ap.parse_args()

    tools = []
    for t in args.tool:
        label, _, path = t.partition("=")
        tools.append((label, os.path.abspath(path)))
    _, images = ocrrun.ensure_images(args.seed, args.count, os.path.join(args.work, str(args.seed)))
    large = os.path.join(args.work, f"large-{args.seed}.png")
    white = os.path.join(args.work, "white.png")
    make_large(images, large)
    make_white(white)
    prefix = ["taskset", "-c", args.cores] if args.cores else []

    times = {}  # (label, kind) -> [(wall, cpu, rss)]
    peak = {label: 0 for label, _ in tools}
    for rep in range(args.reps):
        for label, path in tools:
            end_resident(path)
        runs = [("cold", white), ("large", large)] + [("capture", p) for p in images]
        for kind, image in runs:
            for label, path in tools:
                before = {pid: cpu for pid, _, cpu in resident_readers(path)}
                with tempfile.TemporaryDirectory() as cwd:
                    wall, cpu, rss = timed(prefix + [path, image], cwd)
                # the reader's share of the work counts as the tool's
                readers = resident_readers(path)
                cpu += sum(c - before.get(pid, 0) for pid, _, c in readers)
                times.setdefault((label, kind), []).append((wall, cpu))
                peak[label] = max([peak[label], rss] + [h for _, h, _ in readers])
            if args.tesseract and kind != "cold":
                with tempfile.TemporaryDirectory() as cwd:
                    wall, cpu, rss = timed(prefix + ["tesseract", image, "stdout", "-l", "jpn+eng",
                                                     "--psm", "11", "tsv"], cwd)
                times.setdefault(("tesseract psm 11", kind), []).append((wall, cpu))
                peak["tesseract psm 11"] = max(peak.get("tesseract psm 11", 0), rss)
    for label, path in tools:
        end_resident(path)

    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    cores = args.cores or f"all {os.cpu_count()}"
    print(f"cores: {cores}; {args.reps} repetitions, seed {args.seed}, {len(images)} captures; "
          f"load average at the end {load}")
    labels = [l for l, _ in tools] + (["tesseract psm 11"] if args.tesseract else [])
    print("| program | capture, median wall / CPU s | 1600 x 900, median wall / CPU s "
          "| cold 20 x 20, median wall s | peak memory MiB |")
    print("|---|---|---|---|---|")
    for label in labels:
        def med(kind):
            runs = times.get((label, kind))
            if not runs:
                return ""
            return (f"{statistics.median(w for w, _ in runs):.2f} / "
                    f"{statistics.median(c for _, c in runs):.2f}")
        cold = times.get((label, "cold"))
        cold_s = f"{statistics.median(w for w, _ in cold):.2f}" if cold else ""
        print(f"| {label} | {med('capture')} | {med('large')} | {cold_s} "
              f"| {peak[label] / 1024:.0f} |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({f"{l}/{k}": v for (l, k), v in times.items()}, f, indent=1)


if __name__ == "__main__":
    main()

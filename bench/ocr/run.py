#!/usr/bin/env python3
"""The OCR benchmark: letravo-ocr and plain Tesseract (psm 11) side by side.

Generates the images of one seed (bench/ocr/generate.py), runs both on each
image, one process per image as the program does, and scores them
(bench/ocr/score.py). Prints a Markdown table and writes the raw figures as
JSON next to the images.

usage: run.py --tool BUILD/bin/letravo-ocr --seed N [--count K] [--work DIR]
              [--only letravo|tesseract] [--drawing] [--held-out-fonts]
              [--label NAME]

--drawing generates the seed's images with the drawing vocabulary and lines
crossing the labels (generate.py --drawing). A run's results (results
NAME.json in the work folder) are compared label by label with
compare.py.

Tune on one seed, report on another: the figures quoted in docs/ocr.md come
from a seed that no threshold was chosen on.
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_letravo(tool, image, env=None, keep=None):
    """The lines of result.txt, each (text, corners, certainty) with the
    certainty from result.conf, and the time taken. `keep`: names of further
    files the run writes into its folder (given in `env`), returned read."""
    with tempfile.TemporaryDirectory() as cwd:
        t0 = time.perf_counter()
        proc = subprocess.run([tool, image], cwd=cwd, capture_output=True, text=True,
                              env=None if env is None else {**os.environ, **env(cwd)})
        elapsed = time.perf_counter() - t0
        if proc.returncode != 0:
            print(f"letravo-ocr failed on {image}: {proc.stderr.strip()}", file=sys.stderr)
            return [], elapsed, {}
        with open(os.path.join(cwd, "result.txt"), encoding="utf-8") as f:
            lines = [score.parse_result_line(l.rstrip("\n")) for l in f]
        with open(os.path.join(cwd, "result.conf"), encoding="utf-8") as f:
            certainties = [float(l) for l in f]
        if len(certainties) != len(lines):
            sys.exit(f"{image}: result.conf has {len(certainties)} lines, result.txt {len(lines)}")
        # The other readings of each line (result.alt), where the tool wrote them.
        others = [[] for _ in lines]
        alt_path = os.path.join(cwd, "result.alt")
        if os.path.exists(alt_path):
            with open(alt_path, encoding="utf-8") as f:
                alt_lines = [l.rstrip("\n") for l in f]
            if len(alt_lines) == len(lines):
                others = [[a for a in l.split("\t") if a.strip()] for l in alt_lines]
        kept = {}
        for name in keep or []:
            with open(os.path.join(cwd, name), encoding="utf-8") as f:
                kept[name] = f.read()
    out = [(l[0], l[1], c, o) for l, c, o in zip(lines, certainties, others) if l]
    return out, elapsed, kept


def ensure_images(seed, count, work, drawing=False, held_out_fonts=False):
    """Generates the images of a seed into `work` unless they are there;
    returns the ground truths and the image paths."""
    manifest = os.path.join(work, "manifest.json")
    have = json.load(open(manifest)) if os.path.exists(manifest) else None
    if not have or have["seed"] != seed or len(have["images"]) != count or \
            have.get("drawing", False) != drawing or \
            have.get("heldOutFonts", False) != held_out_fonts:
        shutil.rmtree(work, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--seed",
                        str(seed), "--count", str(count), "--out", work]
                       + (["--drawing"] if drawing else [])
                       + (["--held-out-fonts"] if held_out_fonts else []), check=True)
    names = json.load(open(manifest))["images"]
    truths = [json.load(open(os.path.join(work, n + ".json"), encoding="utf-8")) for n in names]
    return truths, [os.path.join(work, n + ".png") for n in names]


def run_tesseract(image):
    t0 = time.perf_counter()
    proc = subprocess.run(["tesseract", image, "stdout", "-l", "jpn+eng", "--psm", "11", "tsv"],
                          capture_output=True, text=True)
    elapsed = time.perf_counter() - t0
    groups = {}
    for row in proc.stdout.splitlines()[1:]:
        f = row.split("\t")
        if len(f) < 12 or f[0] != "5" or not f[11].strip():
            continue
        key = (f[2], f[3], f[4])
        x, y, w, h = map(int, f[6:10])
        g = groups.setdefault(key, {"words": [], "box": [x, y, x + w, y + h]})
        g["words"].append(f[11])
        b = g["box"]
        g["box"] = [min(b[0], x), min(b[1], y), max(b[2], x + w), max(b[3], y + h)]
    lines = []
    for g in groups.values():
        x0, y0, x1, y1 = g["box"]
        lines.append((" ".join(g["words"]), [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]))
    return lines, elapsed


def table(results):
    names = list(results)
    rows = [("exact, all", lambda r: f"{r['all']['exact']:.1%} ({round(r['all']['exact'] * r['all']['labels'])})")]
    for c, title in [("jpn", "Japanese horizontal"), ("alnum", "alphanumeric"),
                     ("rot", "turned 90/270"), ("angle", "any angle"),
                     ("vert", "vertical Japanese")]:
        rows.append((f"exact, {title}", lambda r, c=c: f"{r[c]['exact']:.1%}"))
    first = next(iter(results.values()))
    for g, title in [("small", "small text (under 16 px)"), ("crossed", "crossed by a line"),
                     ("under", "line under it"), ("vocabulary", "drawing vocabulary")]:
        if first[g]["labels"]:
            rows.append((f"exact, {title} ({first[g]['labels']})",
                         lambda r, g=g: f"{r[g]['exact']:.1%} ({round(r[g]['exact'] * r[g]['labels'])})"))
    rows += [("CER", lambda r: f"{r['all']['cer']:.3f}"),
             ("base-point error (median, text heights)", lambda r: f"{r['all']['base']:.2f}"),
             ("angle error (median, degrees)", lambda r: f"{r['all']['angle']:.1f}"),
             ("false lines", lambda r: str(r["false"])),
             ("median time per image (s)", lambda r: f"{r['time']:.2f}"),
             ("median CPU time per image (s)", lambda r: f"{r['cpu']:.2f}")]
    out = ["| measure | " + " | ".join(names) + " |", "|---|" + "---|" * len(names)]
    for title, fn in rows:
        out.append(f"| {title} | " + " | ".join(fn(results[n]) for n in names) + " |")
    return "\n".join(out)


def run_programs(runners, truths, images):
    """Each program of `runners` (name: image -> (predictions, seconds)) on
    every image in turn; returns the scores, with the median wall and CPU
    time of an image, and the raw predictions and times, by name."""
    results, raw = {}, {}
    for name, fn in runners.items():
        preds, times, cpu = [], [], []
        for im in images:
            c0 = child_cpu()
            p, t = fn(im)
            cpu.append(child_cpu() - c0)
            preds.append(p)
            times.append(t)
        r = score.score(truths, preds)
        r["time"] = statistics.median(times)
        r["cpu"] = statistics.median(cpu)
        results[name] = r
        raw[name] = {"predictions": preds, "times": times}
    return results, raw


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--work", default=None)
    ap.add_argument("--only", choices=["letravo", "tesseract"])
    ap.add_argument("--label", default="", help="name of this run's results file")
    ap.add_argument("--drawing", action="store_true",
                    help="drawing vocabulary and lines crossing the labels")
    ap.add_argument("--held-out-fonts", action="store_true",
                    help="labels in font families the drawing recogniser was not trained on")
    args = ap.parse_args()
    tool = os.path.abspath(args.tool)
    work = args.work or os.path.join(tempfile.gettempdir(), f"letravo-ocr-bench-{args.seed}"
                                     + ("-drawing" if args.drawing else "")
                                     + ("-heldout" if args.held_out_fonts else ""))
    truths, images = ensure_images(args.seed, args.count, work, args.drawing,
                                   args.held_out_fonts)

    runners = {"letravo-ocr": lambda im: run_letravo(tool, im)[:2],
               "tesseract psm 11": run_tesseract}
    if args.only == "letravo":
        runners.pop("tesseract psm 11")
    elif args.only == "tesseract":
        runners.pop("letravo-ocr")
    results, raw = run_programs(runners, truths, images)
    labels = results[next(iter(results))]["all"]["labels"]
    print(f"seed {args.seed}: {len(images)} images, {labels} labels "
          + ", ".join(f"{c} {results[next(iter(results))][c]['labels']}"
                      for c in score.CATEGORIES))
    print(table(results))
    if "letravo-ocr" in raw:
        print()
        print(score.certainty_table(truths, raw["letravo-ocr"]["predictions"]))
        print()
        print(score.alternatives_table(truths, raw["letravo-ocr"]["predictions"]))
    with open(os.path.join(work, f"results{args.label}.json"), "w", encoding="utf-8") as f:
        json.dump({"results": results, "raw": raw}, f, ensure_ascii=False)


if __name__ == "__main__":
    main()

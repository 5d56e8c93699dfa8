#!/usr/bin/env python3
"""The OCR benchmark on CAD stroke lettering: run.py's measures on images of
generate.py --stroke --drawing (stroke fonts, grid bubbles, dimensions,
leaders, hatches, the drawing vocabulary), with the annotations' labels as
groups of their own.

Two sets: `stroke` (the stroke fonts the drawing recogniser trains on; tune
on these seeds) and `stroke held-out` (--held-out-fonts: the stroke fonts it
never trains or tunes on; report on these). The results file
(resultsNAME.json in the work folder) has run.py's layout, so compare.py
compares two runs label by label.

usage: strokeset.py --tool BUILD/bin/letravo-ocr --seed N [--count K] [--work DIR]
                    [--held-out-fonts] [--tesseract] [--label NAME]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402
import score  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MARK_TITLES = {"bubble": "grid bubble", "dimension": "dimension figure", "leader": "leader note",
               "hatch": "in a hatched area"}


def ensure_images(seed, count, work, held_out):
    manifest = os.path.join(work, "manifest.json")
    have = json.load(open(manifest)) if os.path.exists(manifest) else None
    if not have or have["seed"] != seed or len(have["images"]) != count or \
            not have.get("stroke") or have.get("heldOutFonts", False) != held_out:
        shutil.rmtree(work, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--seed", str(seed),
                        "--count", str(count), "--out", work, "--stroke", "--drawing"]
                       + (["--held-out-fonts"] if held_out else []), check=True)
    names = json.load(open(manifest))["images"]
    truths = [json.load(open(os.path.join(work, n + ".json"), encoding="utf-8")) for n in names]
    return truths, [os.path.join(work, n + ".png") for n in names]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--work", default=None)
    ap.add_argument("--held-out-fonts", action="store_true",
                    help="the stroke fonts the drawing recogniser was not trained on")
    ap.add_argument("--tesseract", action="store_true", help="plain Tesseract (psm 11) beside it")
    ap.add_argument("--label", default="", help="name of this run's results file")
    args = ap.parse_args()
    tool = os.path.abspath(args.tool)
    work = args.work or os.path.join(tempfile.gettempdir(), f"letravo-ocr-stroke-{args.seed}"
                                     + ("-heldout" if args.held_out_fonts else ""))
    truths, images = ensure_images(args.seed, args.count, work, args.held_out_fonts)
    runners = {"letravo-ocr": lambda im: run.run_letravo(tool, im)[:2]}
    if args.tesseract:
        runners["tesseract psm 11"] = run.run_tesseract
    results, raw = run.run_programs(runners, truths, images)
    first = results["letravo-ocr"]
    print(f"seed {args.seed} ({'stroke held-out' if args.held_out_fonts else 'stroke'}): "
          f"{len(images)} images, {first['all']['labels']} labels "
          + ", ".join(f"{c} {first[c]['labels']}" for c in score.CATEGORIES))
    print(run.table(results))
    for m in score.MARKS:
        if first[m]["labels"]:
            print(f"| exact, {MARK_TITLES[m]} ({first[m]['labels']}) | "
                  + " | ".join(f"{r[m]['exact']:.1%} ({round(r[m]['exact'] * r[m]['labels'])})"
                               for r in results.values()) + " |")
    with open(os.path.join(work, f"results{args.label}.json"), "w", encoding="utf-8") as f:
        json.dump({"results": results, "raw": raw}, f, ensure_ascii=False)


if __name__ == "__main__":
    main()

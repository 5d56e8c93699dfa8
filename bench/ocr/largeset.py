#!/usr/bin/env python3
"""The OCR benchmark on large cuts: run.py's measures on 1600 x 900 mosaics
of four of a seed's captures each (800 x 450 of each, as speed.py makes its
large cut), with the labels that lie wholly inside their part.

The captures are small enough that every detector pass runs on them whole
and upscaled; a large cut is where the passes run at full scale and in
tiles, so a change to that path is measured here, not by run.py.

usage: largeset.py --tool BUILD/bin/letravo-ocr --seed N [--count K] [--work DIR]
                   [--drawing] [--tesseract] [--label NAME]
(K captures make K / 4 mosaics.)
"""
import argparse
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402

PART = (800, 450)


def make_mosaics(truths, images, out):
    """Writes the mosaics and their truths into `out`; returns both."""
    from PIL import Image
    os.makedirs(out, exist_ok=True)
    mosaic_truths, paths = [], []
    for g in range(len(images) // 4):
        big = Image.new("RGB", (2 * PART[0], 2 * PART[1]), (255, 255, 255))
        labels = []
        for k in range(4):
            dx, dy = (k % 2) * PART[0], (k // 2) * PART[1]
            with Image.open(images[g * 4 + k]) as im:
                big.paste(im.convert("RGB").crop((0, 0) + PART), (dx, dy))
            for label in truths[g * 4 + k]["labels"]:
                if all(0 <= x < PART[0] and 0 <= y < PART[1] for x, y in label["corners"]):
                    moved = dict(label)
                    moved["corners"] = [[x + dx, y + dy] for x, y in label["corners"]]
                    labels.append(moved)
        name = f"large_{g:03d}"
        path = os.path.join(out, name + ".png")
        big.save(path)
        truth = {"image": name + ".png", "width": big.width, "height": big.height,
                 "labels": labels}
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(truth, f, ensure_ascii=False)
        mosaic_truths.append(truth)
        paths.append(path)
    return mosaic_truths, paths


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--work", default=None)
    ap.add_argument("--drawing", action="store_true",
                    help="drawing vocabulary and lines crossing the labels")
    ap.add_argument("--tesseract", action="store_true", help="plain Tesseract (psm 11) beside it")
    ap.add_argument("--label", default="", help="name of this run's results file")
    args = ap.parse_args()
    if args.count < 4:
        sys.exit("largeset.py: --count must be at least 4 (four captures a mosaic)")
    tool = os.path.abspath(args.tool)
    work = args.work or os.path.join(tempfile.gettempdir(), f"letravo-ocr-large-{args.seed}"
                                     + ("-drawing" if args.drawing else ""))
    truths, images = run.ensure_images(args.seed, args.count, os.path.join(work, "captures"),
                                       args.drawing)
    truths, images = make_mosaics(truths, images, os.path.join(work, "large"))
    runners = {"letravo-ocr": lambda im: run.run_letravo(tool, im)[:2]}
    if args.tesseract:
        runners["tesseract psm 11"] = run.run_tesseract
    results, raw = run.run_programs(runners, truths, images)
    first = results["letravo-ocr"]
    print(f"seed {args.seed} (1600 x 900 mosaics{', drawing' if args.drawing else ''}): "
          f"{len(images)} images, {first['all']['labels']} labels")
    print(run.table(results))
    with open(os.path.join(work, f"results{args.label}.json"), "w", encoding="utf-8") as f:
        json.dump({"results": results, "raw": raw}, f, ensure_ascii=False)


if __name__ == "__main__":
    main()

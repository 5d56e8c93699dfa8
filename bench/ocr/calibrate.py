#!/usr/bin/env python3
"""Fits and checks letravo-ocr's line certainty (result.conf).

Runs letravo-ocr on the images of some seeds with LETRAVO_OCR_DEBUG_EVIDENCE,
so that each line comes with what its certainty is judged on, and marks each
line read exactly or not by the benchmark's matching (bench/ocr/score.py).
Prints how well the tool's own result.conf separates the two, and with --fit
a logistic model of the features, as the weights of lineconfidence.cpp.

usage: calibrate.py --tool BUILD/bin/letravo-ocr --seeds 101,202 [--count K]
                    [--fit] [--cut 0.7] [--reuse] [--drawing]

Each seed's lines are kept in calibration.json beside its images; --reuse
fits on those instead of running the tool again.

Fit on tuning seeds, report on another: the figures in docs/ocr.md come from
a seed that the weights were not fitted on.
"""
import argparse
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402
import score  # noqa: E402

EVIDENCE = "evidence.tsv"


def evidence_rows(text):
    lines = text.rstrip("\n").split("\n")
    names = lines[0].split("\t")[:-1]  # the last column is the certainty given
    return names, [[float(v) for v in l.split("\t")[:-1]] for l in lines[1:]]


def fit(features, exact, l2=1.0, steps=50):
    """Logistic regression by Newton's method, the intercept first;
    `l2` keeps rare features from running off."""
    import numpy as np
    x = np.hstack([np.ones((len(features), 1)), np.array(features)])
    y = np.array(exact, dtype=float)
    w = np.zeros(x.shape[1])
    penalty = np.eye(x.shape[1]) * l2
    penalty[0, 0] = 0
    for _ in range(steps):
        p = 1 / (1 + np.exp(-x @ w))
        grad = x.T @ (p - y) + penalty @ w
        hess = x.T @ (x * (p * (1 - p))[:, None]) + penalty
        w -= np.linalg.solve(hess, grad)
    return w


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--seeds", required=True, help="comma-separated")
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--fit", action="store_true")
    ap.add_argument("--cut", type=float, default=0.7)
    ap.add_argument("--reuse", action="store_true")
    ap.add_argument("--drawing", action="store_true",
                    help="also each seed's images with the drawing vocabulary (run.py --drawing)")
    args = ap.parse_args()
    tool = os.path.abspath(args.tool)
    env = lambda cwd: {"LETRAVO_OCR_DEBUG_EVIDENCE": os.path.join(cwd, EVIDENCE)}
    features, exact, names = [], [], None
    runs = [(int(s), d) for s in args.seeds.split(",") for d in ([False, True] if args.drawing
                                                                 else [False])]
    for seed, drawing in runs:
        work = os.path.join(tempfile.gettempdir(), f"letravo-ocr-calibrate-{seed}-{args.count}"
                            + ("-drawing" if drawing else ""))
        truths, images = run.ensure_images(seed, args.count, work, drawing)
        kept_file = os.path.join(work, "calibration.json")
        if args.reuse:
            with open(kept_file, encoding="utf-8") as f:
                kept = json.load(f)
        else:
            kept = {"predictions": [], "features": []}
            for image in images:
                lines, _, files = run.run_letravo(tool, image, env, [EVIDENCE])
                kept["names"], rows = evidence_rows(files[EVIDENCE])
                if len(rows) != len(lines):
                    sys.exit(f"{image}: {len(rows)} evidence rows for {len(lines)} lines")
                kept["predictions"].append(lines)
                kept["features"].append(rows)
            with open(kept_file, "w", encoding="utf-8") as f:
                json.dump(kept, f, ensure_ascii=False)
        preds = kept["predictions"]
        names = kept["names"]
        for truth, lines, rows in zip(truths, preds, kept["features"]):
            features += rows
            exact += [e for _, e in score.line_exactness([truth], [lines])]
        print(f"seed {seed}{' --drawing' if drawing else ''}, {len(images)} images:", flush=True)
        print(score.certainty_table(truths, preds, args.cut))
        print(flush=True)
    if args.fit:
        w = fit(features, exact)
        print(f"fitted on {len(exact)} lines, {sum(exact)} read exactly:")
        for name, v in zip(["intercept"] + names, w):
            print(f"  {name:16s} {v:+.3f}")
        print("{" + ", ".join(f"{v:.3f}f" for v in w) + "}")


if __name__ == "__main__":
    main()

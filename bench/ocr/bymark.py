#!/usr/bin/env python3
"""The readings of letravo-ocr-perfect --out side by side, by category and by
generate.py --stroke's marks (grid bubble, dimension, leader, hatch), which
the perfect-crop reader itself does not know of.

usage: bymark.py NAME=READINGS.json [NAME=READINGS.json ...]
(each file's labels are looked up in the folder it names; all files must
read the same folder)
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402


def rows_of(path):
    readings = json.load(open(path, encoding="utf-8"))
    folder, truths, out = readings["folder"], {}, {}
    for r in readings["labels"]:
        if r["image"] not in truths:
            truths[r["image"]] = json.load(open(os.path.join(folder, r["image"] + ".json"),
                                                encoding="utf-8"))["labels"]
        label = truths[r["image"]][r["index"]]
        exact = bool(r.get("recogniserExact"))
        for group in ["all", label["category"]] + [m for m in score.MARKS
                                                    if label.get("mark") == m]:
            n, k = out.get(group, (0, 0))
            out[group] = (n + 1, k + exact)
    return folder, out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    runs = [(a.split("=", 1)[0], rows_of(a.split("=", 1)[1])) for a in sys.argv[1:]]
    if len({folder for _, (folder, _) in runs}) != 1:
        sys.exit("bymark.py: the readings are of different folders")
    print(f"{runs[0][1][0]}: recogniser exact on crops at the true boxes")
    print("| labels | n | " + " | ".join(name for name, _ in runs) + " |")
    print("|---|---|" + "---|" * len(runs))
    for group in ["all"] + score.CATEGORIES + score.MARKS:
        n = runs[0][1][1].get(group, (0, 0))[0]
        if n:
            print(f"| {group} | {n} | " + " | ".join(
                f"{r[1][group][1] / n:.1%} ({r[1][group][1]})" for _, r in runs) + " |")


if __name__ == "__main__":
    main()

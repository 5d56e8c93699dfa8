#!/usr/bin/env python3
"""Label by label, what one run of letravo-ocr read exactly that another did
not: the labels gained and lost between two results files of run.py on the
same images.

usage: compare.py WORK/resultsBEFORE.json WORK/resultsAFTER.json
(the ground truth is read from the folder of the first)
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402


def exact_labels(work, results):
    names = json.load(open(os.path.join(work, "manifest.json")))["images"]
    preds = results["raw"]["letravo-ocr"]["predictions"]
    out = {}
    for name, lines in zip(names, preds):
        truth = json.load(open(os.path.join(work, name + ".json"), encoding="utf-8"))
        m = score.match(truth["labels"], lines)
        for i, label in enumerate(truth["labels"]):
            got = lines[m[i]][0] if i in m else None
            ok = got is not None and score.normalise(got) == score.normalise(label["text"])
            out[(name, i)] = (label, got, ok)
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    work = os.path.dirname(os.path.abspath(sys.argv[1]))
    before = exact_labels(work, json.load(open(sys.argv[1], encoding="utf-8")))
    after = exact_labels(work, json.load(open(sys.argv[2], encoding="utf-8")))
    for key in sorted(before):
        label, got0, ok0 = before[key]
        _, got1, ok1 = after[key]
        if ok0 != ok1:
            sign = "+" if ok1 else "-"
            print(f"{sign} {key[0]} {label['category']:5} {label['text']!r}: "
                  f"{got0!r} -> {got1!r}")
    print(f"exact {sum(v[2] for v in before.values())} -> {sum(v[2] for v in after.values())}"
          f" of {len(before)}")


if __name__ == "__main__":
    main()

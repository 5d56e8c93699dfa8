#!/usr/bin/env python3
"""A training checkpoint as the tool's recogniser files, checked.

Writes OUT/rec-package.onnx (the package's graph with the trained weights
and the wider classifier, without the Chinese forms a Japanese drawing never
writes unless --all-keys), OUT/letravo-ocr-rec.onnx (that graph after the
tool's own convert_models.py, 1x3x48x320) and OUT/letravo-ocr-rec-keys.txt,
then reads evaluation lines with the converted model through OpenCV DNN and
with the checkpoint in torch, and fails unless both give the same text and
probabilities within 1e-3 on every line.

usage: export.py --checkpoint FILE --out DIR [--eval-work DIR] [--lines 8] [--all-keys]
"""
import argparse
import os
import shutil
import subprocess
import sys

import cv2
import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from build_keys import japanese_indices  # noqa: E402
from evaluate import eval_set  # noqa: E402
from lines import EVAL_HELD_OUT, EVAL_SEEN  # noqa: E402
from recmodel import OnnxRecogniser, greedy_decode, read_keys, to_input  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--checkpoint", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--eval-work", default="/work/ocr-training/eval")
    ap.add_argument("--lines", type=int, default=8, help="lines of each evaluation split to compare")
    ap.add_argument("--all-keys", action="store_true",
                    help="keep the Chinese forms of PP-OCRv4's list (build_keys.japanese_indices)")
    args = ap.parse_args()
    torch.set_num_threads(1)
    os.makedirs(args.out, exist_ok=True)
    state = torch.load(args.checkpoint, map_location="cpu")
    conf = state["config"]
    keys = read_keys(conf["keys"])
    model = OnnxRecogniser(conf["onnx"], read_keys(conf["old_keys"]), keys)
    model.load_state_dict(state["model"])
    model.eval()
    if not args.all_keys:
        kept = japanese_indices(keys)
        print(f"{len(keys) - len(kept)} keys of Chinese forms dropped, {len(kept)} kept")
        model.keep_classes(kept)
        keys = [keys[i] for i in kept]

    package = os.path.join(args.out, "rec-package.onnx")
    converted = os.path.join(args.out, "letravo-ocr-rec.onnx")
    model.export_onnx(package)
    subprocess.run([sys.executable, os.path.join(HERE, "..", "convert_models.py"), "rec",
                    package, converted], check=True)
    with open(os.path.join(args.out, "letravo-ocr-rec-keys.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(keys) + "\n")

    net = cv2.dnn.readNetFromONNX(converted)
    net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    listed = read_keys(conf["keys"])  # the evaluation lines are made from the full list
    lines = (eval_set(args.eval_work, listed, EVAL_SEEN, args.lines)
             + eval_set(args.eval_work, listed, EVAL_HELD_OUT, args.lines))
    worst, differ = 0.0, 0
    for grey, label, _ in lines:
        x = to_input(grey)[None]
        net.setInput(x)
        cv_prob = net.forward()
        with torch.no_grad():
            logits = model(torch.from_numpy(x))
        torch_prob = torch.softmax(logits, dim=-1).numpy()
        worst = max(worst, float(np.abs(cv_prob - torch_prob).max()))
        cv_text = greedy_decode(torch.from_numpy(cv_prob), keys)[0]
        torch_text = greedy_decode(logits, keys)[0]
        differ += cv_text != torch_text
        print(f"{label!r}: torch {torch_text!r} opencv {cv_text!r}")
    print(f"{len(lines)} lines, {differ} read differently, largest probability difference {worst:.2e}")
    if differ or worst > 1e-3:
        sys.exit("the converted model does not read as the checkpoint does")


if __name__ == "__main__":
    main()

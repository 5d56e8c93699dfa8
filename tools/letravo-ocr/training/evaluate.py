#!/usr/bin/env python3
"""Exact-line accuracy of line recognisers on generated evaluation lines.

The lines come from streams 1 (training fonts) and 2 (held-out font
families) of lines.py, and with --splits from streams 3 and 4 (stroke
fonts, training and held-out), never from the training stream; they are generated
once into WORK/eval-<stream>/ and read from there afterwards, so every
reader is scored on the same images. A reading is exact when it equals the
label after NFKC and with blanks removed (as bench/ocr/score.py compares);
"blanks" counts the lines with a blank that are read exactly with their
blanks, "added" the lines without one read exactly but with a blank put
in; neither measure sees them otherwise.

The split `probe` is no stream: 300 crops of ten labels with a blank
between a short word and a number (PROBE_LABELS) in Noto Sans CJK JP and
DejaVu Sans, black on white at 16-44 px, three cuts each through
lines.tool_crop, the same every time; its "blanks" is the figure that
decides whether a model keeps such blanks. Its words are among those the
generator puts before a blank (lines.BLANK_WORDS); `probe-new` is the
same with ten labels of other words (BOX 12, SW 3, Type 3...), whether
the blank is learnt or the words.

The split `brackets` is a probe of the same make with ten labels in round
brackets (BRACKET_PROBE_LABELS: `(既存)`, `(3)`, `W(有効)800`...) in Noto
Sans CJK JP and IPAex Gothic: a model taught that a ring round a short
label is no character may drop the brackets that are one.

Readers: `original` (PP-OCRv4 with its own list), `checkpoint` (a training
checkpoint), `onnx` (an exported and converted model run by OpenCV DNN, as
the tool runs it), `tesseract` (jpn, psm 13, as the tool's first reading,
without its fallbacks).

usage: evaluate.py --work DIR [--count 200] [--checkpoint FILE] [--original]
                   [--onnx MODEL KEYS] [--tesseract]
                   [--splits seen,held-out,stroke,stroke-held-out,blanks,probe,probe-new,
                            brackets]
"""
import argparse
import os
import subprocess
import sys
import time
import unicodedata

import cv2
import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The benchmark's comparison, so that "exact" means the same in both.
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "bench", "ocr"))
from lines import (EVAL_BLANKS, EVAL_HELD_OUT, EVAL_SEEN, EVAL_STROKE,  # noqa: E402
                   EVAL_STROKE_HELD_OUT, LineSource, TAG, _ink_box, tool_crop)
from recmodel import OnnxRecogniser, best_path, greedy_decode, read_keys, to_input  # noqa: E402
from score import edit_distance, normalise as norm  # noqa: E402


def eval_set(work, keys, stream, count):
    """[(grey, label, family)] of the first `count` lines of the stream."""
    folder = os.path.join(work, f"eval-{stream}")
    tsv = os.path.join(folder, "labels.tsv")
    have = []
    if os.path.exists(tsv):
        with open(tsv, encoding="utf-8") as f:
            have = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    if len(have) < count:
        os.makedirs(folder, exist_ok=True)
        source = LineSource(keys, stream)
        with open(tsv, "a", encoding="utf-8") as f:
            for i in range(len(have), count):
                crop, label, family = source.line(i)
                name = f"line_{stream}_{i:06d}.png"
                cv2.imwrite(os.path.join(folder, name), crop)
                f.write(f"{name}\t{family}\t{label}\n")
                have.append([name, family, label])
    return [(cv2.imread(os.path.join(folder, n), cv2.IMREAD_GRAYSCALE), label, family)
            for n, family, label in have[:count]]


PROBE_LABELS = ["ROOM 305", "ROOM 101", "CH 2400", "PB t=12", "GL 450", "No 12", "ROOM 12",
                "AREA 35", "LDK 20", "WC 2"]
# the same kind of label with words the generator never writes before a blank
PROBE_NEW_LABELS = ["BOX 12", "SW 3", "PH 250", "TV 2", "DS 45", "KEY 7", "MAX 600", "Type 3",
                    "Lot 12", "Fig 5"]
PROBE_FONTS = [("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0),
               ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0)]
PROBE_SIZES = [16, 23, 30, 37, 44]
BRACKET_PROBE_LABELS = ["(既存)", "(参考)", "(仮)", "W(有効)800", "(3)", "(X1)", "(A)", "(12)",
                        "(B)", "CH(天井高)2400"]
BRACKET_PROBE_FONTS = [("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0),
                       ("/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf", 0)]
PROBE_STREAM = 99  # no generator stream: the probe's cuts only


def probe_set(labels=PROBE_LABELS, fonts=PROBE_FONTS):
    """[(grey, label, font)] of the blank probe: every label in every font
    and size, cut three times as a detector's box may lie."""
    from PIL import Image, ImageDraw, ImageFont
    out = []
    for path, index in fonts:
        for size in PROBE_SIZES:
            font = ImageFont.truetype(path, size, index=index)
            for label in labels:
                img = Image.new("L", (int(font.getlength(label)) + 2 * size, 3 * size), 0)
                ImageDraw.Draw(img).text((size, size), label, font=font, fill=255)
                cov = np.asarray(img, np.float32) / 255
                bgr = cv2.cvtColor((255 - 255 * cov).astype(np.uint8), cv2.COLOR_GRAY2BGR)
                for _ in range(3):
                    rng = np.random.default_rng(np.random.SeedSequence(
                        [TAG, PROBE_STREAM, len(out)]))
                    out.append((tool_crop(bgr, _ink_box(cov), rng), label,
                                os.path.basename(path)))
    return out


def torch_reader(model, keys):
    model.eval()

    def read(greys):
        x = torch.from_numpy(np.stack([to_input(g) for g in greys]))
        with torch.no_grad():
            return greedy_decode(model(x), keys)
    return read


def opencv_reader(path, keys):
    net = cv2.dnn.readNetFromONNX(path)

    def read(greys):
        out = []
        for g in greys:
            net.setInput(to_input(g)[None])
            out.append(best_path(net.forward()[0].argmax(axis=-1).tolist(), keys))
        return out
    return read


def tesseract_reader():
    def read(greys):
        out = []
        for g in greys:
            # the tool gives Tesseract a 64 px ink height with 16 px of white
            s = 64.0 / max(1, g.shape[0] * 0.67)
            big = cv2.resize(g, None, fx=s, fy=s, interpolation=cv2.INTER_CUBIC)
            big = cv2.copyMakeBorder(big, 16, 16, 16, 16, cv2.BORDER_CONSTANT, value=255)
            ok, png = cv2.imencode(".png", big)
            r = subprocess.run(["tesseract", "stdin", "stdout", "-l", "jpn", "--psm", "13"],
                               input=png.tobytes(), capture_output=True,
                               env=dict(os.environ, OMP_THREAD_LIMIT="1"))
            out.append(r.stdout.decode("utf-8", "replace").strip())
        return out
    return read


def score(name, reader, sets, batch=8):
    rows = []
    for split, lines in sets.items():
        t0 = time.time()
        exact = edits = chars = spaced = spaced_exact = unspaced = blank_added = 0
        by_kind = {"japanese": [0, 0], "ascii": [0, 0]}
        for i in range(0, len(lines), batch):
            chunk = lines[i:i + batch]
            for (g, label, _), got in zip(chunk, reader([c[0] for c in chunk])):
                a, b = norm(label), norm(got)
                ok = a == b
                if " " in label.strip():
                    spaced += 1
                    spaced_exact += " ".join(unicodedata.normalize("NFKC", label).split()) == \
                        " ".join(unicodedata.normalize("NFKC", got).split())
                else:
                    # read right but split: a model taught blanks may put them where none is
                    unspaced += 1
                    blank_added += ok and " " in got.strip()
                exact += ok
                edits += edit_distance(a, b)
                chars += len(a)
                kind = by_kind["ascii" if label.isascii() else "japanese"]
                kind[0] += ok
                kind[1] += 1
        n = len(lines)
        rows.append(f"{name:<12} {split:<15} exact {exact}/{n} = {100 * exact / n:5.1f}%  "
                    f"CER {edits / max(1, chars):.3f}  "
                    + "  ".join(f"{k} {v[0]}/{v[1]}" for k, v in by_kind.items())
                    + f"  blanks {spaced_exact}/{spaced}  added {blank_added}/{unspaced}"
                    + f"  ({time.time() - t0:.0f} s)")
        print(rows[-1], flush=True)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True, help="folder of the evaluation lines")
    ap.add_argument("--keys", default="/work/ocr-training/keys.txt")
    ap.add_argument("--base", default="/work/ocr-training/base",
                    help="folder with ch_PP-OCRv4_rec_infer.onnx and ppocr_keys_v1.txt")
    ap.add_argument("--count", type=int, default=200, help="lines of each split")
    ap.add_argument("--original", action="store_true")
    ap.add_argument("--checkpoint")
    ap.add_argument("--onnx", nargs=2, metavar=("MODEL", "KEYS"))
    ap.add_argument("--tesseract", action="store_true")
    ap.add_argument("--splits", default="seen,held-out",
                    help="of seen, held-out, stroke, stroke-held-out, blanks (short words and "
                         "numbers), probe (the blank probe), probe-new (its kind with other words), "
                         "brackets (the bracket probe) (comma-separated)")
    args = ap.parse_args()
    torch.set_num_threads(1)
    keys = read_keys(args.keys)
    streams = {"seen": EVAL_SEEN, "held-out": EVAL_HELD_OUT, "stroke": EVAL_STROKE,
               "stroke-held-out": EVAL_STROKE_HELD_OUT, "blanks": EVAL_BLANKS}
    probes = {"probe": PROBE_LABELS, "probe-new": PROBE_NEW_LABELS,
              "brackets": BRACKET_PROBE_LABELS}
    sets = {name: probe_set(probes[name], BRACKET_PROBE_FONTS if name == "brackets" else
                            PROBE_FONTS) if name in probes else
            eval_set(args.work, keys, streams[name], args.count)
            for name in args.splits.split(",")}
    onnx_path = os.path.join(args.base, "ch_PP-OCRv4_rec_infer.onnx")
    old_keys = read_keys(os.path.join(args.base, "ppocr_keys_v1.txt"))
    if args.original:
        score("original", torch_reader(OnnxRecogniser(onnx_path), old_keys), sets)
    if args.checkpoint:
        state = torch.load(args.checkpoint, map_location="cpu")
        model = OnnxRecogniser(onnx_path, old_keys, keys)
        model.load_state_dict(state["model"])
        name = f"ckpt@{state['lines_seen']}"
        print(f"{name}: {state['lines_seen']} lines, {state['trained_seconds'] / 60:.0f} min "
              f"of training", flush=True)
        score(name, torch_reader(model, keys), sets)
    if args.onnx:
        score("opencv", opencv_reader(args.onnx[0], read_keys(args.onnx[1])), sets)
    if args.tesseract:
        score("tesseract", tesseract_reader(), sets)


if __name__ == "__main__":
    main()

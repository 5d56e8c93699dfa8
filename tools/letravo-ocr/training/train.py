#!/usr/bin/env python3
"""Fine-tunes the PP-OCRv4 line recogniser on generated drawing lines (CTC).

One thread, lines generated on the fly from stream 0 of lines.py: line k of
the run is line k of that stream, so a resumed run carries on with the
lines it has not seen. The state (weights, optimiser, lines seen, time)
goes to WORK/checkpoint.pt every --save-minutes, written whole or not at all;
a copy is kept every --keep-minutes of training as WORK/checkpoint-<lines>.pt.

Debian's torch takes its matrix products from the system's libblas.so.3,
which is the reference BLAS unless an optimised one is selected; on that the
1x1 convolutions and the classifier made a step of 8 lines cost some 7 CPU
seconds instead of 0.9 with OpenBLAS. The script therefore runs itself again
with an OpenBLAS library found first when one is at hand (--blas-dir, or
Debian's openblas-serial/openblas-pthread folders), without changing what
the rest of the machine uses.

A run may start from the committed model (--onnx drawing-rec.onnx
--old-keys drawing-rec-keys.txt, with the full --keys list): its rows are
copied for the characters it kept, and the Chinese forms it dropped start
afresh (the export drops them again).

usage: train.py --work DIR [--resume] [--batch 8] [--hours H] [--blas-dir DIR]
                [--stroke-share S] [--marks-share M] [--blank-share B] [--bracket-share K]
                [--until-lines N] [--threads N]
"""
import argparse
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lines import TRAIN, LineSource  # noqa: E402
from recmodel import OnnxRecogniser, classes_of, read_keys, to_input  # noqa: E402


SYSTEM_OPENBLAS = ["/usr/lib/x86_64-linux-gnu/openblas-serial",
                   "/usr/lib/x86_64-linux-gnu/openblas-pthread"]


def blas_in_use():
    """The BLAS library this process has loaded (torch loads it on import)."""
    with open("/proc/self/maps") as f:
        for line in f:
            path = line.split()[-1]
            if "blas" in os.path.basename(path) and ".so" in path:
                return path
    return None


def use_openblas(blas_dir):
    """Runs this script again with an OpenBLAS before the reference BLAS on
    the library path; returns if there is none or it is already in use.
    Only this process and its children see the change."""
    loaded = blas_in_use() or ""
    if "openblas" in loaded or os.environ.get("LETRAVO_BLAS_TRIED"):
        return
    for d in [blas_dir] + SYSTEM_OPENBLAS:
        if d and os.path.exists(os.path.join(d, "libblas.so.3")):
            paths = [d] + [p for p in os.environ.get("LD_LIBRARY_PATH", "").split(":") if p]
            env = dict(os.environ, LD_LIBRARY_PATH=":".join(paths), LETRAVO_BLAS_TRIED="1",
                       OPENBLAS_NUM_THREADS="1")
            sys.stdout.flush()
            os.execve(sys.executable, [sys.executable, os.path.abspath(sys.argv[0])]
                      + sys.argv[1:], env)


def log(work, text):
    line = time.strftime("%Y-%m-%d %H:%M:%S ") + text
    print(line, flush=True)
    with open(os.path.join(work, "train.log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def save(state, path):
    tmp = path + ".tmp"
    torch.save(state, tmp)
    os.replace(tmp, path)


def ctc_fits(target, steps):
    """CTC needs a step for every character and a blank between repeats."""
    repeats = sum(1 for a, b in zip(target, target[1:]) if a == b)
    return len(target) + repeats <= steps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--onnx", help="the package's ch_PP-OCRv4_rec_infer.onnx")
    ap.add_argument("--old-keys", help="its ppocr_keys_v1.txt")
    ap.add_argument("--keys", help="the new character list (build_keys.py)")
    ap.add_argument("--resume", action="store_true")
    ap.add_argument("--batch", type=int, default=8)
    ap.add_argument("--lr", type=float, default=2e-4)
    ap.add_argument("--head-lr", type=float, default=1e-3)
    ap.add_argument("--freeze", type=float, default=0.35,
                    help="share of the graph's nodes, from the input, whose weights stay fixed")
    ap.add_argument("--warm-lines", type=int, default=2000,
                    help="lines over which the body's learning rate rises from 0")
    ap.add_argument("--anneal-lines", type=int,
                    help="from here on, lower both learning rates along a cosine to a twentieth over "
                         "this many lines (also on --resume: a run's last stretch)")
    ap.add_argument("--anneal-top", type=float, default=1.0,
                    help="share of the learning rates the cosine starts from (a later stretch of an "
                         "annealed run starts lower, so that it refines what the run has learnt)")
    ap.add_argument("--stroke-share", type=float, default=0.0,
                    help="share of the lines lettered in CAD stroke fonts (lines.py; kept in the "
                         "checkpoint)")
    ap.add_argument("--marks-share", type=float, default=0.0,
                    help="share of the lines given a grid bubble's ring or a hatch (lines.py; kept "
                         "in the checkpoint)")
    ap.add_argument("--blank-share", type=float, default=0.0,
                    help="share of the lines that are a short word, a blank and a number, the "
                         "blank often narrow (lines.py; kept in the checkpoint)")
    ap.add_argument("--bracket-share", type=float,
                    help="share of the lines that are a label in round brackets (lines.py; kept in "
                         "the checkpoint, and set anew on --resume when given)")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--hours", type=float, default=0, help="stop after this much training (0: never)")
    ap.add_argument("--until-lines", type=int, default=0,
                    help="stop once this many lines are seen in all (0: never)")
    ap.add_argument("--save-minutes", type=float, default=10)
    ap.add_argument("--keep-minutes", type=float, default=60)
    ap.add_argument("--log-steps", type=int, default=50, help="steps per loss line in the log")
    ap.add_argument("--blas-dir", help="folder with OpenBLAS's libblas.so.3 (e.g. a libopenblas0-serial "
                                       "package unpacked with dpkg-deb -x)")
    args = ap.parse_args()
    use_openblas(args.blas_dir)
    torch.set_num_threads(args.threads)
    os.makedirs(args.work, exist_ok=True)
    ckpt_path = os.path.join(args.work, "checkpoint.pt")

    state = None
    if args.resume:
        state = torch.load(ckpt_path, map_location="cpu")
        conf = state["config"]
        if args.anneal_lines:
            conf["anneal"] = [state["lines_seen"], args.anneal_lines, args.anneal_top]
        # a later stretch may add the brackets a run without them lost
        if args.bracket_share is not None:
            conf["bracket_share"] = args.bracket_share
    else:
        if os.path.exists(ckpt_path):
            sys.exit(f"{ckpt_path} exists: use --resume, or another --work")
        conf = {"onnx": os.path.abspath(args.onnx), "old_keys": os.path.abspath(args.old_keys),
                "keys": os.path.abspath(args.keys), "batch": args.batch, "lr": args.lr,
                "head_lr": args.head_lr, "freeze": args.freeze,
                "warm_lines": args.warm_lines, "stroke_share": args.stroke_share,
                "marks_share": args.marks_share, "blank_share": args.blank_share,
                "bracket_share": args.bracket_share or 0.0}
        if args.anneal_lines:
            conf["anneal"] = [0, args.anneal_lines, args.anneal_top]
    old_keys, keys = read_keys(conf["old_keys"]), read_keys(conf["keys"])
    model = OnnxRecogniser(conf["onnx"], old_keys, keys)
    # On one CPU thread the backward pass is most of a step; the first layers
    # (edges and strokes) carry over from printed text and are left as they are.
    frozen = model.weights_of_first_nodes(conf.get("freeze", 0))
    for n in frozen:
        model.params[n].requires_grad_(False)
    head = [p for n, p in model.params.items() if n.startswith("linear_85")]
    body = [p for n, p in model.params.items()
            if not n.startswith("linear_85") and n not in frozen]
    opt = torch.optim.AdamW([{"params": body, "lr": conf["lr"]},
                             {"params": head, "lr": conf["head_lr"]}], weight_decay=1e-4)
    lines_seen, trained_seconds, last_keep = 0, 0.0, 0.0
    if state is not None:
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["optimizer"])
        lines_seen, trained_seconds = state["lines_seen"], state["trained_seconds"]
        last_keep = state.get("last_keep", 0.0)
        log(args.work, f"resumed at {lines_seen} lines, {trained_seconds / 3600:.2f} h trained")
    else:
        log(args.work, f"new run: {len(keys)} keys, {model.copied_rows} rows from PP-OCRv4, "
                       f"config {conf}")
    blas = blas_in_use()
    log(args.work, f"BLAS: {blas}" + ("" if blas and "openblas" in blas else
                                       " (not OpenBLAS: expect steps some 5 times slower)"))
    # The frozen stem as folded convolutions without autograd: a tenth of a step less.
    folded = model.fold_frozen_prefix()
    log(args.work, f"first {folded} of {len(model.nodes)} nodes run folded (frozen)")
    classes = classes_of(keys)
    source = LineSource(keys, TRAIN, conf.get("stroke_share", 0.0), conf.get("marks_share", 0.0),
                        conf.get("blank_share", 0.0), conf.get("bracket_share", 0.0))
    model.train()

    def checkpoint():
        return {"model": model.state_dict(), "optimizer": opt.state_dict(),
                "lines_seen": lines_seen, "trained_seconds": trained_seconds,
                "last_keep": last_keep, "config": conf}

    batch = conf["batch"]
    start, last_save, start_cpu = time.time(), time.time(), time.process_time()
    losses = []
    while ((not args.hours or trained_seconds < args.hours * 3600) and
           (not args.until_lines or lines_seen < args.until_lines)):
        t0 = time.time()
        xs, targets, lengths = [], [], []
        while len(xs) < batch:
            crop, label, _ = source.line(lines_seen)
            lines_seen += 1
            target = [classes[ch] for ch in label]
            if not ctc_fits(target, 40):
                continue
            xs.append(to_input(crop))
            targets.extend(target)
            lengths.append(len(target))
        # Warm the new classifier rows up before the body moves much.
        warm = min(1.0, lines_seen / conf.get("warm_lines", 2000))
        # Small steps at the end settle the weights into the minimum the
        # constant rate keeps stepping around.
        fall = 1.0
        if conf.get("anneal"):
            begin, span, top = (conf["anneal"] + [1.0])[:3]
            done = min(1.0, max(0.0, (lines_seen - begin) / span))
            fall = 0.05 + (top - 0.05) * 0.5 * (1 + math.cos(math.pi * done))
        opt.param_groups[0]["lr"] = conf["lr"] * warm * fall
        opt.param_groups[1]["lr"] = conf["head_lr"] * fall
        x = torch.from_numpy(np.stack(xs))
        logits = model(x)  # N x T x C
        logp = F.log_softmax(logits, dim=-1).transpose(0, 1)  # T x N x C
        loss = F.ctc_loss(logp, torch.tensor(targets), torch.full((batch,), logp.shape[0]),
                          torch.tensor(lengths), blank=0, zero_infinity=True)
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 5.0)
        opt.step()
        losses.append(float(loss))
        trained_seconds += time.time() - t0
        if len(losses) == args.log_steps:
            # CPU seconds as well: the machine is shared, so wall time alone
            # says more about the other jobs than about this one.
            log(args.work, f"lines {lines_seen} loss {np.mean(losses):.3f} "
                           f"trained {trained_seconds / 3600:.2f} h "
                           f"({batch * len(losses) / (time.time() - start):.2f} lines/s, "
                           f"{(time.process_time() - start_cpu) / (batch * len(losses)):.3f} "
                           f"CPU s/line)")
            losses, start, start_cpu = [], time.time(), time.process_time()
        if time.time() - last_save > args.save_minutes * 60:
            save(checkpoint(), ckpt_path)
            last_save = time.time()
            if trained_seconds - last_keep >= args.keep_minutes * 60:
                last_keep = trained_seconds
                save(checkpoint(), os.path.join(args.work, f"checkpoint-{lines_seen}.pt"))
            log(args.work, f"saved at {lines_seen} lines")
    save(checkpoint(), ckpt_path)
    log(args.work, f"finished at {lines_seen} lines, {trained_seconds / 3600:.2f} h")


if __name__ == "__main__":
    main()

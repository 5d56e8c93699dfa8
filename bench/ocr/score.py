#!/usr/bin/env python3
"""Scores OCR lines against the generator's ground truth.

A predicted line is a text and four corners, read by the same rules as the
program's result reader: the text box P1..P4; a text of two or more UTF-16
units whose left edge is at least 1.4 times its top edge is a vertical
column (base point = middle of the top edge, reading downwards), any other
text reads from the middle of its left edge to the middle of its right edge.

Measures, overall and by category:
  exact   share of labels whose matched line has the same text after NFKC
          normalisation with blanks removed
  CER     character error rate (edit distance / truth length; a missed label
          counts all its characters)
  base    median distance of the base points, in text heights
  angle   median angle error in degrees (matched labels)
  false   predicted lines that match no label
Groups across the categories (GROUPS): small text, crossed by a line, a line
under it, drawing vocabulary.
"""
import json
import math
import statistics
import sys
import unicodedata

CATEGORIES = ["jpn", "alnum", "rot", "angle", "vert"]
# Groups across the categories: small text (under 16 px on the screen),
# text a drawing line runs through (along it or across it), text with a line
# just under it, and labels of the drawing vocabulary (generate.py --drawing);
# with generate.py --stroke, the labels of grid bubbles, dimensions, leaders
# and hatched areas.
GROUPS = {"small": lambda l: l["size"] < 16,
          "crossed": lambda l: l.get("line") in ("along", "across"),
          "under": lambda l: l.get("line") == "under",
          "vocabulary": lambda l: l.get("vocabulary", False)}
MARKS = ["bubble", "dimension", "leader", "hatch"]
GROUPS.update({m: (lambda l, m=m: l.get("mark") == m) for m in MARKS})


def normalise(text):
    return "".join(unicodedata.normalize("NFKC", text).split())


def utf16_len(text):
    return len(text.encode("utf-16-le")) // 2


def geometry(text, corners):
    """(base point, angle in degrees counter-clockwise with y up, height)."""
    p1, p2, p3, p4 = corners
    w = math.dist(p1, p2)
    h = math.dist(p1, p4)
    if utf16_len(text) >= 2 and h >= 1.4 * w:
        b = ((p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2)
        e = ((p4[0] + p3[0]) / 2, (p4[1] + p3[1]) / 2)
        height = w
    else:
        b = ((p1[0] + p4[0]) / 2, (p1[1] + p4[1]) / 2)
        e = ((p2[0] + p3[0]) / 2, (p2[1] + p3[1]) / 2)
        height = h
    angle = math.degrees(math.atan2(-(e[1] - b[1]), e[0] - b[0])) % 360
    return b, angle, height


def area(poly):
    s = 0.0
    for i in range(len(poly)):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % len(poly)]
        s += x1 * y2 - x2 * y1
    return abs(s) / 2


def clip(subject, clipper):
    """Sutherland-Hodgman intersection of two convex polygons."""
    def orient(poly):
        s = sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0]
                * poly[i][1] for i in range(len(poly)))
        return poly if s > 0 else poly[::-1]
    out = orient(list(subject))
    clipper = orient(list(clipper))
    for i in range(len(clipper)):
        a, b = clipper[i], clipper[(i + 1) % len(clipper)]
        inp, out = out, []
        if not inp:
            break

        def inside(p):
            return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) >= 0

        def cross(p, q):
            dx1, dy1 = q[0] - p[0], q[1] - p[1]
            dx2, dy2 = b[0] - a[0], b[1] - a[1]
            den = dx1 * dy2 - dy1 * dx2
            if abs(den) < 1e-12:
                return q
            t = ((a[0] - p[0]) * dy2 - (a[1] - p[1]) * dx2) / den
            return (p[0] + t * dx1, p[1] + t * dy1)
        for j in range(len(inp)):
            p, q = inp[j], inp[(j + 1) % len(inp)]
            if inside(q):
                if not inside(p):
                    out.append(cross(p, q))
                out.append(q)
            elif inside(p):
                out.append(cross(p, q))
    return out


def overlap(a, b):
    inter = clip(a, b)
    ia = area(inter) if len(inter) >= 3 else 0.0
    aa, ab = area(a), area(b)
    if ia <= 0 or aa <= 0 or ab <= 0:
        return 0.0
    return max(ia / (aa + ab - ia), ia / aa * 0.6, ia / ab * 0.6)


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def truth_geometry(label):
    c = [tuple(p) for p in label["corners"]]
    if label["category"] == "vert":
        return ((c[0][0] + c[1][0]) / 2, (c[0][1] + c[1][1]) / 2), 270.0, math.dist(c[0], c[1])
    b = ((c[0][0] + c[3][0]) / 2, (c[0][1] + c[3][1]) / 2)
    return b, label["angle"] % 360, math.dist(c[0], c[3])


def match(labels, predictions):
    """Greedy one-to-one matching by box overlap."""
    pairs = []
    for i, lab in enumerate(labels):
        for j, pred in enumerate(predictions):
            o = overlap([tuple(p) for p in lab["corners"]], [tuple(p) for p in pred[1]])
            if o >= 0.3:
                pairs.append((o, i, j))
    pairs.sort(reverse=True)
    used_l, used_p, result = set(), set(), {}
    for o, i, j in pairs:
        if i in used_l or j in used_p:
            continue
        used_l.add(i)
        used_p.add(j)
        result[i] = j
    return result


class Tally:
    def __init__(self):
        self.labels = self.exact = self.edits = self.chars = 0
        self.base, self.angle = [], []

    def add(self, label, pred):
        truth = normalise(label["text"])
        self.labels += 1
        self.chars += len(truth)
        if pred is None:
            self.edits += len(truth)
            return
        text, corners = pred[0], pred[1]
        got = normalise(text)
        self.exact += got == truth
        self.edits += min(len(truth), edit_distance(got, truth))
        tb, ta, th = truth_geometry(label)
        pb, pa, _ = geometry(text, [tuple(p) for p in corners])
        self.base.append(math.dist(tb, pb) / max(th, 1e-6))
        d = abs(pa - ta) % 360
        self.angle.append(min(d, 360 - d))

    def row(self):
        med = lambda xs: statistics.median(xs) if xs else float("nan")
        return {"labels": self.labels, "exact": self.exact / max(1, self.labels),
                "cer": self.edits / max(1, self.chars), "base": med(self.base),
                "angle": med(self.angle)}


def score(truths, predictions):
    """truths: list of ground-truth dicts; predictions: list (same order) of
    lists of (text, corners). Returns {category or 'all': row, 'false': n}."""
    tallies = {c: Tally() for c in ["all"] + CATEGORIES + list(GROUPS)}
    false_lines = 0
    for truth, preds in zip(truths, predictions):
        m = match(truth["labels"], preds)
        for i, label in enumerate(truth["labels"]):
            p = preds[m[i]] if i in m else None
            tallies["all"].add(label, p)
            tallies[label["category"]].add(label, p)
            for g, member in GROUPS.items():
                if member(label):
                    tallies[g].add(label, p)
        false_lines += len(preds) - len(m)
    out = {c: t.row() for c, t in tallies.items()}
    out["false"] = false_lines
    return out


def line_exactness(truths, predictions):
    """For each predicted line that carries a certainty (text, corners,
    certainty): (certainty, read exactly). A line matching no label is not
    read exactly."""
    out = []
    for truth, preds in zip(truths, predictions):
        m = {j: i for i, j in match(truth["labels"], preds).items()}
        for j, pred in enumerate(preds):
            exact = j in m and normalise(pred[0]) == normalise(truth["labels"][m[j]]["text"])
            out.append((pred[2], exact))
    return out


def alternatives_table(truths, predictions):
    """How often a misread line would be mended by one pick among its other
    readings (result.alt): of the labels matched by a line whose text is not
    the label's, those whose text is among the line's others."""
    misread = mended = offered = 0
    for truth, preds in zip(truths, predictions):
        m = match(truth["labels"], preds)
        for i, label in enumerate(truth["labels"]):
            if i not in m:
                continue
            pred = preds[m[i]]
            want = normalise(label["text"])
            if normalise(pred[0]) == want:
                continue
            others = pred[3] if len(pred) > 3 else []
            misread += 1
            offered += bool(others)
            mended += any(normalise(o) == want for o in others)
    share = mended / max(1, misread)
    return ("| misread lines | with other readings | the right text among them |\n"
            "|---|---|---|\n"
            f"| {misread} | {offered} | {mended} ({share:.1%}) |")


def certainty_table(truths, predictions, cut=0.7):
    """How well result.conf's certainties tell exact lines from the rest:
    the share read exactly at or above `cut` and below it, then by band."""
    pairs = line_exactness(truths, predictions)
    rows = [(f">= {cut:.2f}", [e for c, e in pairs if c >= cut]),
            (f"< {cut:.2f}", [e for c, e in pairs if c < cut])]
    edges = [0, 0.3, 0.5, 0.7, 0.9, 1.01]
    for lo, hi in zip(edges, edges[1:]):
        rows.append((f"{lo:.1f}-{min(hi, 1):.1f}", [e for c, e in pairs if lo <= c < hi]))
    out = ["| certainty | lines | read exactly |", "|---|---|---|"]
    for name, exact in rows:
        rate = f"{sum(exact) / len(exact):.1%}" if exact else "-"
        out.append(f"| {name} | {len(exact)} | {rate} |")
    brier = sum((c - e) ** 2 for c, e in pairs) / max(1, len(pairs))
    out.append(f"\n{len(pairs)} lines, Brier score {brier:.3f}")
    return "\n".join(out)


def parse_result_line(line):
    """A line of result.txt by the reader's rules: the corner part from the
    fourth '(' counted from the end, the text after the first ':' and one
    more character, ending two characters before the corner part."""
    opens = [i for i, ch in enumerate(line) if ch == "("]
    if len(opens) < 4:
        return None
    p = opens[-4]
    colon = line.find(":")
    text = line[:max(p - 2, 0)][colon + 2 if colon >= 0 else 1:]
    fields = line[p:].replace("(", "").replace(")", "").replace(" ", "").split(",")
    if len(fields) != 8:
        return None
    try:
        v = [float(f) for f in fields]
    except ValueError:
        return None
    return text, [(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])]


if __name__ == "__main__":
    sys.exit("score.py is used by run.py")

#!/usr/bin/env python3
"""Synthetic CAD screen captures with ground truth, for the OCR benchmark.

Each image is a piece of a drawing as a CAD shows it: line work (walls, grid
axes, dimension lines, dash runs, hatching, door arcs) on a dark or light
ground, with labels of plans between and across the lines. Every label is
recorded with its text, category and the four corners of its ink in reading
order (top-left, top-right, bottom-right, bottom-left of the text as read;
for a vertical column the upright box in screen order).

Categories: jpn (Japanese horizontal), alnum (alphanumeric and numbers,
horizontal), rot (turned by 90 or 270 degrees), angle (any other angle),
vert (vertical Japanese, characters stacked top to bottom).

With --drawing, a third of the labels come from a drawing's own vocabulary
(areas in ㎡, openings W1800×H2000, levels FL+450 and ±0, slopes i=2.0%,
angles 45°, circled numbers), and one label in five is crossed by a line of
the drawing at a steep angle (a leader, a wall, a dimension line's
extension) besides the lines along the text that every seed draws. Without
it, a seed's images are the same as they always were.

Each label records the line drawn with it: "line" is "along" (through the
text's middle, along it), "under" (below it, touching or near) or "across"
(crossing the text at an angle); absent when none was drawn. A label of the
drawing vocabulary has "vocabulary": true.

With --held-out-fonts, the labels are lettered in font families that the
drawing recogniser was neither trained nor tuned on (Sawarabi Gothic and
Mincho, Motoya L Cedar, Liberation; needs python3-fonttools and those font
packages); a label whose characters a family lacks is set in one that has
them all.

usage: generate.py --seed N --count K --out DIR [--drawing] [--held-out-fonts]
Needs python3-pil and the fonts of fonts-noto-cjk, fonts-ipafont-gothic,
fonts-ipafont-mincho and fonts-dejavu-core (missing fonts are skipped).
"""
import argparse
import json
import math
import os
import random

from PIL import Image, ImageDraw, ImageFont

JP_FONTS = [
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 5),
    ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0),
    ("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0),
    ("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", 0),
]
LATIN_FONTS = [
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 0),
]

ROOMS = ("和室 洋室 玄関 浴室 洗面所 便所 台所 居間 寝室 主寝室 押入 物入 廊下 階段 納戸 書斎 "
         "子供室 クローゼット バルコニー ホール リビング ダイニング キッチン 駐車場 倉庫 事務室 "
         "会議室 機械室 電気室 更衣室 休憩室 受付 給湯室 脱衣室 玄関ホール シューズクローク "
         "パントリー ポーチ 吹抜 床下収納 天井点検口 換気扇 給気口 排水溝 既存擁壁 隣地境界線 "
         "道路境界線 北側斜線 平面図 立面図 断面図 配置図 屋根伏図 仏間 縁側 勝手口 収納 車庫 "
         "中庭 テラス 物干し 手洗い 造付棚 下足入 冷蔵庫 洗濯機 浴槽 点検口 防火戸 "
         "鉄筋コンクリート造 木造二階建 外壁 内壁 土間 基礎 地盤面 敷地境界").split()
MIXED = ["{r} {n}帖", "{n}帖", "{r}{k}", "{k}階平面図", "天井高 CH={h}", "φ{p} 排水管", "設計GL+{g}",
         "{r} ({n}帖)", "縮尺 1/{s}", "{k}階床", "開口 W{w}", "有効 {w}", "外壁 t={t}"]
VERTICAL = ("和室 押入 玄関 浴室 物入 納戸 階段 寝室 書斎 廊下 台所 洗面所 便所 子供室 主寝室 "
            "床の間 仏間 縁側 勝手口 収納 倉庫 車庫 中庭 吹抜 居間 受付 機械室 電気室 下足入 "
            "テラス ベランダ トイレ 物干し 手洗い 土間 造付棚 浴槽 防火戸 玄関収納").split()
ALNUM = ["X{a}", "Y{a}", "{L}", "{a}", "W{w}", "H{h}", "D-{a}", "SD-{a}", "AW-{a}", "φ{p}",
         "GL+{g}", "FL+{f}", "CH={h}", "1/{s}", "1:{s}", "S=1/{s}", "{c}", "{d}", "@{q}",
         "R={g}", "t={t}", "PS", "EV", "UP", "DN", "No.{a}", "H-{h3}x{b}x6x9", "M{m}",
         "{p}A", "{a}F", "RF", "B1F", "+{f2}", "{n}", "{d}", "{d}", "{c}", "X{a}", "{L}{a}"]


# Drawing vocabulary (--drawing): what a plan writes beside room names.
DRAWING_JPN = ["{r} {area}㎡", "延床面積 {area}㎡", "建築面積 {area}㎡", "{r}", "床 FL+{f}",
               "勾配 i={i}%", "開口 W{w}×H{h}", "天井高 CH={h}", "{r} {n}帖", "φ{p} 排水管",
               "床面積 {area}㎡", "設計GL±0"]
DRAWING_ALNUM = ["W{w}×H{h}", "{area}㎡", "FL+{f}", "GL+{g}", "FL±0", "GL±0", "CH={h}", "t={t}",
                 "@{q}", "i={i}%", "i=1/{s2}", "φ{p}", "{deg}°", "S=1/{s}", "{c}", "{o}",
                 "{o} {r}", "{w}×{w2}", "±0"]


def fill_drawing(template, rnd):
    return fill(template, rnd, area=rnd.choice(["12.5", "9.94", "24.84", "106.00", "7.45", "3.31"]),
                i=rnd.choice(["1.0", "2.0", "1.5"]), deg=rnd.choice([30, 45, 60, 90]),
                o=rnd.choice("①②③④⑤⑥⑦⑧"), s2=rnd.choice([50, 100]),
                w2=rnd.choice([600, 900, 1800]))


def fill(template, rnd, **extra):
    return template.format(
        r=rnd.choice(ROOMS), n=rnd.choice(["4.5", "6.0", "6", "8.0", "10", "12.5", "16.5", "3"]),
        k=rnd.randint(1, 3), h=rnd.choice([2100, 2400, 2500, 2700, 2000]),
        p=rnd.choice([50, 75, 100, 125, 150, 200]), g=rnd.choice([100, 150, 300, 500, 1200]),
        s=rnd.choice([50, 100, 200, 300]), w=rnd.choice([600, 780, 900, 1200, 1650, 1800]),
        t=rnd.choice([9, 12, 15, 20, 150, 200]), a=rnd.randint(1, 12),
        L=rnd.choice("ABCDEFGHJK"), f=rnd.choice([300, 450, 500, 600]),
        c="{:,}".format(rnd.choice([910, 1820, 2730, 3640, 4550, 5460, 7280, 10920])),
        d=str(rnd.choice([455, 910, 1365, 1820, 2730, 3185, 3640, 600, 1200, 2400, 3600])),
        q=rnd.choice([303, 455, 910]), h3=rnd.choice([200, 300, 400]),
        b=rnd.choice([100, 150, 200]), m=rnd.choice([12, 16, 20]),
        f2="{:.3f}".format(rnd.choice([0.5, 1.2, 3.2, 6.4, 9.6])), **extra)


def drawing_text(category, rnd):
    """A label of the drawing vocabulary, or None for one of the usual kind."""
    if category in ("jpn", "alnum") and rnd.random() < 0.33:
        return fill_drawing(rnd.choice(DRAWING_JPN if category == "jpn" else DRAWING_ALNUM), rnd)
    return None


def label_text(category, rnd):
    if category == "vert":
        return rnd.choice(VERTICAL)
    if category == "jpn":
        return rnd.choice(ROOMS) if rnd.random() < 0.6 else fill(rnd.choice(MIXED), rnd)
    if category == "alnum":
        return fill(rnd.choice(ALNUM), rnd)
    # turned texts: Japanese or alphanumeric, at least two characters
    while True:
        t = label_text("jpn" if rnd.random() < 0.5 else "alnum", rnd)
        if len(t) >= 2:
            return t


def is_japanese(text):
    # ㎡ and the circled numbers are in the Japanese fonts only
    return any(ord(ch) > 0x2FFF or 0x2460 <= ord(ch) <= 0x24FF for ch in text)


# Families the drawing recogniser never saw in training or tuning
# (tools/letravo-ocr/training/lines.py holds them out), for --held-out-fonts.
HELD_OUT_JP_FONTS = [
    ("/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf", 0),
    ("/usr/share/fonts/truetype/sawarabi-mincho/sawarabi-mincho-medium.ttf", 0),
    ("/usr/share/fonts/truetype/motoya-l-cedar/MTLc3m.ttf", 0),
]
HELD_OUT_LATIN_FONTS = [
    ("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0),
    ("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 0),
    ("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", 0),
]


class Fonts:
    def __init__(self, held_out=False):
        jp, latin = (HELD_OUT_JP_FONTS, HELD_OUT_LATIN_FONTS) if held_out else (JP_FONTS, LATIN_FONTS)
        self.jp = [f for f in jp if os.path.exists(f[0])]
        self.latin = [f for f in latin if os.path.exists(f[0])] + self.jp
        if not self.jp:
            raise SystemExit("generate.py: no Japanese font found (install fonts-noto-cjk, or for "
                             "--held-out-fonts fonts-sawarabi-gothic, fonts-sawarabi-mincho, "
                             "fonts-motoya-l-cedar and fonts-liberation2)")
        # The held-out families lack some marks (φ, ㎡, ①): a label is set
        # only in a family that has all its characters, never as tofu.
        self.coverage = None
        if held_out:
            from fontTools.ttLib import TTFont
            self.coverage = {f: set(TTFont(f[0], fontNumber=f[1]).getBestCmap())
                             for f in self.jp + self.latin}
        self.cache = {}

    def get(self, text, size, rnd):
        choices = self.jp if is_japanese(text) else self.latin
        if self.coverage:
            covering = [f for f in choices
                        if all(ord(ch) in self.coverage[f] for ch in text if not ch.isspace())]
            choices = covering or choices
        path, index = rnd.choice(choices)
        key = (path, index, size)
        if key not in self.cache:
            self.cache[key] = ImageFont.truetype(path, size, index=index)
        return self.cache[key]


def rotate_point(p, centre, new_centre, deg):
    # PIL turns counter-clockwise on the screen (y down).
    a = math.radians(deg)
    x, y = p[0] - centre[0], p[1] - centre[1]
    return (new_centre[0] + x * math.cos(a) + y * math.sin(a),
            new_centre[1] - x * math.sin(a) + y * math.cos(a))


def render_label(text, size, font, vertical, crisp):
    """Returns (mask, corners): the label as an L-mode coverage mask and the
    ink corners in mask pixels, in reading order."""
    pad = size
    if vertical:
        pitch = int(round(size * random.uniform(1.0, 1.2)))
        mask = Image.new("L", (size + 2 * pad, pitch * len(text) + 2 * pad), 0)
        d = ImageDraw.Draw(mask)
        d.fontmode = "1" if crisp else "L"
        for i, ch in enumerate(text):
            d.text((pad + size / 2, pad + i * pitch + pitch / 2), ch, font=font, fill=255,
                   anchor="mm")
    else:
        w = int(font.getlength(text)) + 2 * pad
        mask = Image.new("L", (w, size * 2 + 2 * pad), 0)
        d = ImageDraw.Draw(mask)
        d.fontmode = "1" if crisp else "L"
        d.text((pad, pad), text, font=font, fill=255)
    bbox = mask.point(lambda v: 255 if v > 96 else 0).getbbox()
    if bbox is None:
        return None, None
    x0, y0, x1, y1 = bbox
    return mask, [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def palette(dark, rnd):
    if dark:
        ground = rnd.choice([(0, 0, 0), (0, 0, 0), (33, 40, 48), (20, 20, 30)])
        lines = [(255, 255, 255), (160, 160, 160), (0, 255, 255), (255, 255, 0), (0, 255, 0),
                 (255, 0, 0), (255, 0, 255), (128, 128, 255)]
        texts = [(255, 255, 255), (255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0)]
    else:
        ground = rnd.choice([(255, 255, 255), (255, 255, 255), (240, 240, 235), (250, 250, 242)])
        lines = [(0, 0, 0), (96, 96, 96), (0, 0, 255), (255, 0, 0), (0, 128, 0), (160, 160, 160)]
        texts = [(0, 0, 0), (0, 0, 0), (0, 0, 160), (160, 0, 0)]
    return ground, lines, texts


def dashed(d, p, q, colour, width, pattern):
    length = math.dist(p, q)
    if length < 1:
        return
    ux, uy = (q[0] - p[0]) / length, (q[1] - p[1]) / length
    t, i = 0.0, 0
    while t < length:
        seg = pattern[i % len(pattern)]
        if i % 2 == 0:
            e = min(length, t + seg)
            d.line([(p[0] + ux * t, p[1] + uy * t), (p[0] + ux * e, p[1] + uy * e)],
                   fill=colour, width=width)
        t += seg
        i += 1


def line_work(d, W, H, colours, rnd):
    for _ in range(rnd.randint(2, 5)):  # grid axes, dash-dot
        c = rnd.choice(colours)
        if rnd.random() < 0.5:
            y = rnd.randint(0, H)
            dashed(d, (0, y), (W, y), c, 1, [24, 4, 3, 4])
        else:
            x = rnd.randint(0, W)
            dashed(d, (x, 0), (x, H), c, 1, [24, 4, 3, 4])
    for _ in range(rnd.randint(2, 6)):  # walls: double lines
        c = rnd.choice(colours)
        x0, y0 = rnd.randint(-50, W), rnd.randint(-50, H)
        x1, y1 = x0 + rnd.randint(60, 500), y0 + rnd.randint(60, 400)
        t = rnd.randint(4, 10)
        d.rectangle([x0, y0, x1, y1], outline=c, width=rnd.choice([1, 1, 2]))
        d.rectangle([x0 + t, y0 + t, x1 - t, y1 - t], outline=c, width=1)
    for _ in range(rnd.randint(1, 4)):  # dimension lines with ticks
        c = rnd.choice(colours)
        y = rnd.randint(0, H)
        x0 = rnd.randint(0, W // 2)
        x1 = x0 + rnd.randint(80, W // 2)
        d.line([(x0, y), (x1, y)], fill=c)
        for x in (x0, x1, (x0 + x1) // 2):
            d.line([(x - 4, y + 4), (x + 4, y - 4)], fill=c, width=2)
            d.line([(x, y - 10), (x, y + 10)], fill=c)
    for _ in range(rnd.randint(0, 3)):  # dash runs (hidden lines)
        c = rnd.choice(colours)
        p = (rnd.randint(0, W), rnd.randint(0, H))
        q = (p[0] + rnd.randint(-300, 300), p[1] + rnd.randint(-200, 200))
        dashed(d, p, q, c, 1, [6, 4])
    for _ in range(rnd.randint(0, 2)):  # hatching
        c = rnd.choice(colours)
        x0, y0 = rnd.randint(0, W - 60), rnd.randint(0, H - 60)
        w, h = rnd.randint(40, 200), rnd.randint(20, 120)
        step = rnd.randint(4, 9)
        for k in range(-h, w, step):
            a = (x0 + max(k, 0), y0 + max(-k, 0))
            b = (x0 + min(k + h, w), y0 + min(h, w - k))
            d.line([a, b], fill=c)
        d.rectangle([x0, y0, x0 + w, y0 + h], outline=c)
    for _ in range(rnd.randint(0, 3)):  # door swings
        c = rnd.choice(colours)
        x, y, r = rnd.randint(0, W), rnd.randint(0, H), rnd.randint(20, 70)
        s = rnd.choice([0, 90, 180, 270])
        d.arc([x - r, y - r, x + r, y + r], s, s + 90, fill=c)
        d.line([(x, y), (x + r * math.cos(math.radians(s)), y + r * math.sin(math.radians(s)))],
               fill=c)


CATEGORIES = [("jpn", 0.26), ("alnum", 0.26), ("rot", 0.16), ("angle", 0.16), ("vert", 0.16)]


def pick_category(rnd):
    x = rnd.random()
    for name, p in CATEGORIES:
        if x < p:
            return name
        x -= p
    return CATEGORIES[-1][0]


def overlaps(box, boxes, margin):
    for b in boxes:
        if not (box[2] + margin < b[0] or b[2] + margin < box[0] or box[3] + margin < b[1]
                or b[3] + margin < box[1]):
            return True
    return False


def make_image(rnd, fonts, drawing=False):
    W, H = rnd.randint(640, 1100), rnd.randint(420, 780)
    dark = rnd.random() < 0.5
    ground, line_colours, text_colours = palette(dark, rnd)
    img = Image.new("RGB", (W, H), ground)
    d = ImageDraw.Draw(img)
    line_work(d, W, H, line_colours, rnd)
    labels, boxes = [], []
    target = rnd.randint(8, 15)
    tries = 0
    while len(labels) < target and tries < 400:
        tries += 1
        cat = pick_category(rnd)
        text = drawing_text(cat, rnd) if drawing else None
        vocabulary = text is not None
        text = text or label_text(cat, rnd)
        size = rnd.randint(10, 40)
        if cat in ("rot", "angle", "vert"):
            size = max(size, 12)
        font = fonts.get(text, size, rnd)
        crisp = rnd.random() < 0.4
        random.seed(rnd.random())
        mask, corners = render_label(text, size, font, cat == "vert", crisp)
        if mask is None:
            continue
        angle = 0.0
        if cat == "rot":
            angle = rnd.choice([90.0, 270.0])
        elif cat == "angle":
            angle = rnd.choice([-1, 1]) * rnd.uniform(10, 80)
        if angle:
            centre = (mask.width / 2, mask.height / 2)
            rotated = mask.rotate(angle, resample=Image.BICUBIC, expand=True)
            new_centre = (rotated.width / 2, rotated.height / 2)
            corners = [rotate_point(p, centre, new_centre, angle) for p in corners]
            mask = rotated
        xs, ys = [p[0] for p in corners], [p[1] for p in corners]
        bw, bh = max(xs) - min(xs), max(ys) - min(ys)
        if bw > W - 20 or bh > H - 20:
            continue
        ox = rnd.uniform(10 - min(xs), W - 10 - max(xs))
        oy = rnd.uniform(10 - min(ys), H - 10 - max(ys))
        box = (min(xs) + ox, min(ys) + oy, max(xs) + ox, max(ys) + oy)
        if overlaps(box, boxes, max(8, size * 0.6)):
            continue
        ix, iy = int(round(ox)), int(round(oy))
        corners = [(p[0] + ix, p[1] + iy) for p in corners]
        box = (box[0] - ox + ix, box[1] - oy + iy, box[2] - ox + ix, box[3] - oy + iy)
        colour = rnd.choice(text_colours)
        line = None
        if rnd.random() < 0.2:  # a line of the drawing runs under or through the label
            lc = rnd.choice(line_colours)
            p1, p4 = corners[0], corners[3]
            p2, p3 = corners[1], corners[2]
            f = rnd.choice([1.15, 1.3, 0.55])
            line = "along" if f < 1 else "under"
            a = (p1[0] + (p4[0] - p1[0]) * f, p1[1] + (p4[1] - p1[1]) * f)
            b = (p2[0] + (p3[0] - p2[0]) * f, p2[1] + (p3[1] - p2[1]) * f)
            ext = 0.4
            a2 = (a[0] - (b[0] - a[0]) * ext, a[1] - (b[1] - a[1]) * ext)
            b2 = (b[0] + (b[0] - a[0]) * ext, b[1] + (b[1] - a[1]) * ext)
            d.line([a2, b2], fill=lc)
        if drawing and rnd.random() < 0.2:  # a line crossing the text at a steep angle
            lc = rnd.choice(line_colours)
            p1, p2, p3, p4 = corners
            t, s_ = rnd.uniform(0.15, 0.85), rnd.uniform(0.3, 0.7)
            top = (p1[0] + (p2[0] - p1[0]) * t, p1[1] + (p2[1] - p1[1]) * t)
            bottom = (p4[0] + (p3[0] - p4[0]) * t, p4[1] + (p3[1] - p4[1]) * t)
            c = (top[0] + (bottom[0] - top[0]) * s_, top[1] + (bottom[1] - top[1]) * s_)
            along = math.atan2(p2[1] - p1[1], p2[0] - p1[0])
            a = along + math.radians(rnd.choice([90, 90, rnd.uniform(30, 150)]))
            reach = math.dist(p1, p4) * rnd.uniform(1.5, 4)
            d.line([(c[0] - reach * math.cos(a), c[1] - reach * math.sin(a)),
                    (c[0] + reach * math.cos(a), c[1] + reach * math.sin(a))], fill=lc,
                   width=rnd.choice([1, 1, 2]))
            line = "across"
        img.paste(Image.new("RGB", mask.size, colour), (ix, iy), mask)
        boxes.append(box)
        label = {"text": text, "category": cat, "angle": angle, "size": size,
                 "corners": [[round(x, 2), round(y, 2)] for x, y in corners]}
        if line:
            label["line"] = line
        if vocabulary:
            label["vocabulary"] = True
        labels.append(label)
    return img, labels


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--out", required=True)
    ap.add_argument("--drawing", action="store_true",
                    help="drawing vocabulary and lines crossing the labels")
    ap.add_argument("--held-out-fonts", action="store_true",
                    help="letter in the font families the drawing recogniser was not trained on")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rnd = random.Random(args.seed)
    fonts = Fonts(args.held_out_fonts)
    names = []
    for i in range(args.count):
        img, labels = make_image(rnd, fonts, args.drawing)
        name = f"cad_{args.seed}_{i:03d}"
        img.save(os.path.join(args.out, name + ".png"))
        with open(os.path.join(args.out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump({"image": name + ".png", "width": img.width, "height": img.height,
                       "labels": labels}, f, ensure_ascii=False, indent=1)
        names.append(name)
    with open(os.path.join(args.out, "manifest.json"), "w") as f:
        json.dump({"seed": args.seed, "drawing": args.drawing,
                   "heldOutFonts": args.held_out_fonts, "images": names}, f, indent=1)


if __name__ == "__main__":
    main()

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

With --stroke, the labels are lettered as CAD programs letter them: in
LibreCAD's LFF stroke fonts (librecad-data; strokefont.py draws them as
lines of 1-2 px, aliased or anti-aliased) and osifont (fonts-osifont), and
each image also has the annotations of a drawing, each label of them
recorded with "mark": "bubble" (a grid bubble, a circle or hexagon at the
end of a grid axis holding one or two characters: X1, Y2, A, 3),
"dimension" (a dimension figure above its dimension line, which has
extension lines and ticks, arrows or dots at its ends; turned by 90
degrees on an upright one), "leader" (a note on the shoulder of a leader
whose other end has an arrow or a dot) or "hatch" (a label standing in a
hatched area, the hatch running through it). The stroke fonts are split as
the recogniser's training splits them (tools/letravo-ocr/training/lines.py):
with --held-out-fonts as well, only the held-out stroke fonts (unicode.lff,
QCad's standard and iso, Hershey's complex Roman) letter the labels, and a
label none of them has every character of is not drawn.

usage: generate.py --seed N --count K --out DIR [--drawing] [--held-out-fonts] [--stroke]
Needs python3-pil and the fonts of fonts-noto-cjk, fonts-ipafont-gothic,
fonts-ipafont-mincho and fonts-dejavu-core (missing fonts are skipped);
--stroke needs librecad-data, and fonts-osifont with python3-fonttools.
"""
import argparse
import json
import math
import os
import random

from PIL import Image, ImageDraw, ImageFont

import strokefont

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


# Stroke lettering (--stroke), split as lines.py's STROKE_FAMILIES split it.
OSIFONT = ("/usr/share/fonts/truetype/osifont/osifont.ttf", 0)
STROKE_JP = ["kst32b", "azomix", "azomix_i"]
STROKE_LATIN = ["iso3098", "iso3098_i", "romans", "simplex", "romand", "romant", "italicc",
                "cursive", "lc_opengost-ar", "kochigothic"]
HELD_OUT_STROKE_JP = ["unicode"]
HELD_OUT_STROKE_LATIN = ["standard", "iso", "romanc"]


class StrokeFace:
    """An LFF font at a pen width, as Fonts.get hands out a TrueType font."""

    def __init__(self, lff, pen):
        self.lff, self.pen = lff, pen


class StrokeFonts:
    def __init__(self, held_out=False):
        jp = HELD_OUT_STROKE_JP if held_out else STROKE_JP
        latin = HELD_OUT_STROKE_LATIN if held_out else STROKE_LATIN
        fonts = strokefont.discover(jp + latin)
        self.jp = [fonts[n] for n in jp if n in fonts]
        self.latin = [fonts[n] for n in latin if n in fonts] + self.jp
        if not self.jp:
            raise SystemExit("generate.py: --stroke needs librecad-data's LFF fonts")
        self.osifont = None
        if not held_out and os.path.exists(OSIFONT[0]):
            from fontTools.ttLib import TTFont
            self.osifont = set(TTFont(OSIFONT[0]).getBestCmap())
        self.cache = {}

    def get(self, text, size, rnd):
        """A face that draws every character of the text, or None."""
        choices = [f for f in (self.jp if is_japanese(text) else self.latin) if f.covers(text)]
        if self.osifont and all(ord(ch) in self.osifont for ch in text if not ch.isspace()):
            choices.append(OSIFONT)
        if not choices:
            return None
        face = rnd.choice(choices)
        if face == OSIFONT:
            key = (OSIFONT, size)
            if key not in self.cache:
                self.cache[key] = ImageFont.truetype(OSIFONT[0], size)
            return self.cache[key]
        # a thick pen now and then, rarely on small text
        return StrokeFace(face, 2 if rnd.random() < (0.2 if size >= 14 else 0.05) else 1)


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


def render_stroke(text, size, face, vertical, crisp, pad):
    """An LFF label's coverage mask: a CAD's text height is its capitals'
    (and a kanji's) height, some 0.8 of the em a TrueType size gives."""
    height = 0.8 * size
    if vertical:
        pitch = int(round(size * random.uniform(1.0, 1.2)))
        strokes = []
        for i, ch in enumerate(text):
            box = face.lff.glyph_box(ch, height)
            if box is None:
                continue
            dx = pad + size / 2 - (box[0] + box[2]) / 2
            dy = pad + i * pitch + pitch / 2 - (box[1] + box[3]) / 2
            strokes += [[(x + dx, y + dy) for x, y in line] for line in face.lff.layout(ch, height)[0]]
        return strokefont.draw(strokes, (size + 2 * pad, pitch * len(text) + 2 * pad), (0, 0),
                               face.pen, antialias=not crisp)
    strokes, advance = face.lff.layout(text, height)
    return strokefont.draw(strokes, (int(advance) + 2 * pad, size * 2 + 2 * pad),
                           (pad, pad + size), face.pen, antialias=not crisp)


def render_label(text, size, font, vertical, crisp):
    """Returns (mask, corners): the label as an L-mode coverage mask and the
    ink corners in mask pixels, in reading order."""
    pad = size
    if isinstance(font, StrokeFace):
        mask = render_stroke(text, size, font, vertical, crisp, pad)
    elif vertical:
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


def place(text, size, font, crisp, angle, centre, W, H, boxes, margin, rnd):
    """The label rendered and turned, its ink centred on `centre`: (mask,
    paste position, corners, box), or None when it leaves the image or
    comes near a label already placed."""
    random.seed(rnd.random())
    mask, corners = render_label(text, size, font, False, crisp)
    if mask is None:
        return None
    if angle:
        c0 = (mask.width / 2, mask.height / 2)
        mask = mask.rotate(angle, resample=Image.BICUBIC, expand=True)
        corners = [rotate_point(p, c0, (mask.width / 2, mask.height / 2), angle) for p in corners]
    cx = sum(p[0] for p in corners) / 4
    cy = sum(p[1] for p in corners) / 4
    ix, iy = int(round(centre[0] - cx)), int(round(centre[1] - cy))
    corners = [(p[0] + ix, p[1] + iy) for p in corners]
    xs, ys = [p[0] for p in corners], [p[1] for p in corners]
    box = (min(xs), min(ys), max(xs), max(ys))
    if box[0] < 10 or box[1] < 10 or box[2] > W - 10 or box[3] > H - 10:
        return None
    if overlaps(box, boxes, margin):
        return None
    return mask, (ix, iy), corners, box


def stamp(img, placed, colour):
    mask, (ix, iy) = placed[0], placed[1]
    img.paste(Image.new("RGB", mask.size, colour), (ix, iy), mask)


def mark_label(text, category, angle, size, corners, mark):
    return {"text": text, "category": category, "angle": angle, "size": size,
            "corners": [[round(x, 2), round(y, 2)] for x, y in corners], "mark": mark}


def arrow_end(d, tip, towards, length, colour, kind):
    """A dimension line's or a leader's end at `tip`: an arrow pointing
    away from `towards`, a tick (a short slash) or a dot."""
    ux, uy = tip[0] - towards[0], tip[1] - towards[1]
    n = math.hypot(ux, uy) or 1.0
    ux, uy = ux / n, uy / n
    if kind == "arrow":
        bx, by = tip[0] - ux * length, tip[1] - uy * length
        w = length / 3
        d.polygon([tip, (bx - uy * w, by + ux * w), (bx + uy * w, by - ux * w)], fill=colour)
    elif kind == "tick":
        h = length / 2
        d.line([(tip[0] - (ux - uy) * h, tip[1] - (uy + ux) * h),
                (tip[0] + (ux - uy) * h, tip[1] + (uy + ux) * h)], fill=colour, width=2)
    else:
        r = max(2, length / 4)
        d.ellipse([tip[0] - r, tip[1] - r, tip[0] + r, tip[1] + r], fill=colour)


def bubbles(img, d, W, H, rnd, fonts, line_colours, text_colours, boxes):
    """Grid bubbles: a circle or a hexagon at the end of a grid axis, with
    the axis's name (X1, Y2, A, 3) inside."""
    out = []
    for _ in range(rnd.randint(1, 3)):
        text = rnd.choice(["X{k}", "Y{k}", "X{k}", "Y{k}", "{L}", "{k}", "{k}", "{L}{k}"]).format(
            k=rnd.randint(1, 12), L=rnd.choice("ABCDEFGHJK"))
        size = rnd.randint(10, 28)
        font = fonts.get(text, size, rnd)
        if font is None:
            continue
        centre = (rnd.uniform(40, W - 40), rnd.uniform(40, H - 40))
        placed = place(text, size, font, rnd.random() < 0.4, 0.0, centre, W, H, boxes, 4, rnd)
        if placed is None:
            continue
        x0, y0, x1, y1 = placed[3]
        r = max(x1 - x0, y1 - y0) / 2 * rnd.uniform(1.25, 1.7) + 2
        ring = (centre[0] - r, centre[1] - r, centre[0] + r, centre[1] + r)
        if ring[0] < 2 or ring[1] < 2 or ring[2] > W - 2 or ring[3] > H - 2 or overlaps(
                ring, boxes, 6):
            continue
        colour = rnd.choice(line_colours)
        pen = rnd.choice([1, 1, 2])
        if rnd.random() < 0.75:
            d.ellipse(ring, outline=colour, width=pen)
        else:
            d.polygon([(centre[0] + r * math.cos(math.radians(30 + 60 * k)),
                        centre[1] + r * math.sin(math.radians(30 + 60 * k))) for k in range(6)],
                      outline=colour, width=pen)
        # the axis runs from the bubble to the far side of the image
        dx, dy = rnd.choice([(0, 1), (0, -1), (1, 0), (-1, 0)])
        start = (centre[0] + dx * r, centre[1] + dy * r)
        end = (centre[0] + dx * 2 * W, centre[1] + dy * 2 * H)
        if rnd.random() < 0.7:
            dashed(d, start, end, colour, 1, [24, 4, 3, 4])
        else:
            d.line([start, end], fill=colour)
        stamp(img, placed, rnd.choice(text_colours + [colour]))
        boxes.append(ring)
        out.append(mark_label(text, "alnum", 0.0, size, placed[2], "bubble"))
    return out


def dimensions(img, d, W, H, rnd, fonts, line_colours, text_colours, boxes):
    """Chains of dimensions: a dimension line with extension lines and ticks,
    arrows or dots at its ends, the figure just above it (to the left of an
    upright one, turned to read upwards)."""
    out = []
    for _ in range(rnd.randint(1, 2)):
        upright = rnd.random() < 0.3
        colour = rnd.choice(line_colours)
        tcolour = rnd.choice(text_colours + [colour])
        kind = rnd.choice(["tick", "tick", "arrow", "dot"])
        size = rnd.randint(10, 24)
        crisp = rnd.random() < 0.4
        across = (W, H)[0 if upright else 1]
        along = (H, W)[0 if upright else 1]
        at = rnd.uniform(40, across - 40)  # where the dimension line lies
        pos = rnd.uniform(10, along / 3)
        for _ in range(rnd.randint(1, 3)):
            value = rnd.choice([455, 600, 910, 1365, 1820, 2730, 3185, 3640, 4550, 5460, 7280, 10920])
            text = "{:,}".format(value) if rnd.random() < 0.6 else str(value)
            font = fonts.get(text, size, rnd)
            if font is None:
                break
            length = rnd.uniform(len(text) * size * 0.7 + 20, len(text) * size * 0.7 + 160)
            if pos + length > along - 10:
                break
            gap = rnd.choice([0, 1, 2, 3, 4])
            mid = pos + length / 2
            # the figure's centre, set off the line by half its thickness and the gap
            half = size * 0.4 + gap
            centre = (at - half, mid) if upright else (mid, at - half)
            placed = place(text, size, font, crisp, 90.0 if upright else 0.0, centre, W, H, boxes,
                           3, rnd)
            if placed is None:
                break
            bx0, by0, bx1, by1 = placed[3]
            # the ink's real thickness: move it so that it stands `gap` off the line
            shift = at - gap - (bx1 if upright else by1)
            mask, (ix, iy), corners, box = placed
            if upright:
                placed = (mask, (ix + round(shift), iy), [(x + round(shift), y) for x, y in corners],
                          (bx0 + round(shift), by0, bx1 + round(shift), by1))
            else:
                placed = (mask, (ix, iy + round(shift)), [(x, y + round(shift)) for x, y in corners],
                          (bx0, by0 + round(shift), bx1, by1 + round(shift)))
            if overlaps(placed[3], boxes, 3):
                break
            p = lambda u, v: (v, u) if upright else (u, v)  # (along, across) -> screen
            a, b = pos, pos + length
            d.line([p(a, at), p(b, at)], fill=colour)
            for e in (a, b):
                d.line([p(e, at - rnd.randint(2, 6)), p(e, at + rnd.randint(10, 60))], fill=colour)
                arrow_end(d, p(e, at), p(mid, at), max(6, size * 0.6), colour, kind)
            stamp(img, placed, tcolour)
            boxes.append(placed[3])
            out.append(mark_label(text, "rot" if upright else "alnum", 90.0 if upright else 0.0,
                                  size, placed[2], "dimension"))
            pos = b
    return out


def leaders(img, d, W, H, rnd, fonts, line_colours, text_colours, boxes):
    """Notes on a leader's shoulder: a line under the text, then a slanted
    line from one end of it to an arrow or a dot."""
    out = []
    for _ in range(rnd.randint(0, 2)):
        cat = "jpn" if rnd.random() < 0.6 else "alnum"
        text = label_text(cat, rnd)
        size = rnd.randint(10, 26)
        font = fonts.get(text, size, rnd)
        if font is None:
            continue
        placed = place(text, size, font, rnd.random() < 0.4, 0.0,
                       (rnd.uniform(60, W - 60), rnd.uniform(60, H - 60)), W, H, boxes, 6, rnd)
        if placed is None:
            continue
        x0, y0, x1, y1 = placed[3]
        colour = rnd.choice(line_colours)
        y = y1 + rnd.choice([1, 2, 3, 4])
        d.line([(x0 - 3, y), (x1 + 3, y)], fill=colour)
        end = (x0 - 3, y) if rnd.random() < 0.5 else (x1 + 3, y)
        reach = rnd.uniform(30, 120)
        a = math.radians(rnd.uniform(30, 70)) * (1 if rnd.random() < 0.6 else -1)
        sx = -1 if end[0] == x0 - 3 else 1
        tip = (end[0] + sx * reach * math.cos(a), end[1] + reach * math.sin(a))
        d.line([end, tip], fill=colour)
        arrow_end(d, tip, end, rnd.uniform(6, 12), colour, rnd.choice(["arrow", "arrow", "dot"]))
        stamp(img, placed, rnd.choice(text_colours))
        boxes.append(placed[3])
        out.append(mark_label(text, cat if cat == "alnum" or is_japanese(text) else "alnum", 0.0,
                              size, placed[2], "leader"))
    return out


def hatched(img, d, W, H, rnd, fonts, line_colours, text_colours, boxes):
    """Labels standing in a hatched area, the hatch running through them
    (drawn before or after the text, as a CAD draws either on top)."""
    out = []
    for _ in range(rnd.randint(0, 2)):
        cat = "jpn" if rnd.random() < 0.5 else "alnum"
        text = label_text(cat, rnd)
        size = rnd.randint(12, 28)
        font = fonts.get(text, size, rnd)
        if font is None:
            continue
        placed = place(text, size, font, rnd.random() < 0.4, 0.0,
                       (rnd.uniform(60, W - 60), rnd.uniform(60, H - 60)), W, H, boxes, 6, rnd)
        if placed is None:
            continue
        x0, y0, x1, y1 = placed[3]
        ax0, ay0 = x0 - rnd.uniform(5, 60), y0 - rnd.uniform(5, 40)
        ax1, ay1 = x1 + rnd.uniform(5, 60), y1 + rnd.uniform(5, 40)
        colour = rnd.choice(line_colours)
        step = rnd.randint(5, 12)
        slope = rnd.choice([1, -1])

        def hatch():
            w, h = ax1 - ax0, ay1 - ay0
            k = -h
            while k < w:
                # a 45-degree line clipped to the area
                lo, hi = max(0.0, -k), min(h, w - k)
                if hi > lo:
                    p = (ax0 + k + lo, ay0 + lo) if slope > 0 else (ax1 - k - lo, ay0 + lo)
                    q = (ax0 + k + hi, ay0 + hi) if slope > 0 else (ax1 - k - hi, ay0 + hi)
                    d.line([p, q], fill=colour)
                k += step
            d.rectangle([ax0, ay0, ax1, ay1], outline=colour)
        under = rnd.random() < 0.5
        if under:
            hatch()
        stamp(img, placed, rnd.choice(text_colours))
        if not under:
            hatch()
        boxes.append(placed[3])
        out.append(mark_label(text, cat if cat == "alnum" or is_japanese(text) else "alnum", 0.0,
                              size, placed[2], "hatch"))
    return out


def make_image(rnd, fonts, drawing=False, stroke=False):
    W, H = rnd.randint(640, 1100), rnd.randint(420, 780)
    dark = rnd.random() < 0.5
    ground, line_colours, text_colours = palette(dark, rnd)
    img = Image.new("RGB", (W, H), ground)
    d = ImageDraw.Draw(img)
    line_work(d, W, H, line_colours, rnd)
    labels, boxes = [], []
    if stroke:
        for annotate in (bubbles, dimensions, leaders, hatched):
            labels += annotate(img, d, W, H, rnd, fonts, line_colours, text_colours, boxes)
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
        if font is None:  # no held-out stroke font has all its characters
            continue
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
    ap.add_argument("--stroke", action="store_true",
                    help="CAD stroke lettering, grid bubbles, dimensions, leaders and hatches")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rnd = random.Random(args.seed)
    fonts = StrokeFonts(args.held_out_fonts) if args.stroke else Fonts(args.held_out_fonts)
    names = []
    for i in range(args.count):
        img, labels = make_image(rnd, fonts, args.drawing, args.stroke)
        name = f"cad_{args.seed}_{i:03d}"
        img.save(os.path.join(args.out, name + ".png"))
        with open(os.path.join(args.out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump({"image": name + ".png", "width": img.width, "height": img.height,
                       "labels": labels}, f, ensure_ascii=False, indent=1)
        names.append(name)
    with open(os.path.join(args.out, "manifest.json"), "w") as f:
        json.dump({"seed": args.seed, "drawing": args.drawing,
                   "heldOutFonts": args.held_out_fonts, "stroke": args.stroke, "images": names},
                  f, indent=1)


if __name__ == "__main__":
    main()

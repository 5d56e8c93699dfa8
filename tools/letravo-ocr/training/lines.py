#!/usr/bin/env python3
"""Training and evaluation lines for the drawing recogniser.

A line is a label of a drawing rendered as a CAD screen shows it (a font at
8-40 screen pixels, dark on light or light on dark, anti-aliased or not,
drawing lines touching or crossing it), then cut out and cleaned the way
letravo-ocr cuts a detector box: scaled so the box is 64 px thick (at most
4x, cubic), Otsu ink against the ground, rules across the whole crop and
dashes at its ends wiped, ground to white, the ink box with a quarter of
its height of white around it. The result is the grey image the tool hands
its recogniser; recmodel.to_input makes the network input from it.

Random streams. Every line comes from numpy's PCG64 seeded with
SeedSequence([TAG, stream, index]); TAG is this generator's own constant,
stream 0 is training, 1 the evaluation lines in training fonts, 2 the
evaluation lines in held-out fonts, 3 and 4 the same in stroke fonts alone
(training and held-out stroke fonts), 5 short words and numbers with a
blank between them (BLANK_WORDS) in training fonts, outline and stroke
alike. bench/ocr/generate.py draws its
captures from Python's Mersenne Twister (random.Random(seed)) and is not
imported here, so no line of either comes from the other's stream; common
words such as 和室 occur in both vocabularies, as on real drawings.

Held-out fonts: the families in HELD_OUT are never drawn for stream 0.

Stroke fonts (STROKE_FAMILIES): LibreCAD's LFF fonts drawn as a CAD draws
them, lines of 1-2 px, aliased or not (bench/ocr/strokefont.py), and
osifont. They are drawn only when asked for (LineSource's stroke_share, or
streams 3 and 4), so that streams 0-2 without them are the lines they
always were; the families in STROKE_HELD_OUT are never drawn for stream 0.

usage: lines.py --stream S --start I --count N --out DIR   (PNG files and labels.tsv)
"""
import argparse
import glob
import os
import unicodedata

import sys

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

# the LFF reader is shared with the benchmark's generator (it draws nothing at random)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "bench", "ocr"))
import strokefont  # noqa: E402

TAG = 0x4C74724C  # this generator's own stream family
TRAIN, EVAL_SEEN, EVAL_HELD_OUT, EVAL_STROKE, EVAL_STROKE_HELD_OUT, EVAL_BLANKS = range(6)

# (family, glob of files, ttc index or None for all files, script)
# script: "jp" fonts carry kana and kanji, "latin" only ASCII.
FONT_FAMILIES = [
    ("Noto Sans CJK JP", "/usr/share/fonts/opentype/noto/NotoSansCJK-*.ttc", 0, "jp"),
    ("Noto Sans Mono CJK JP", "/usr/share/fonts/opentype/noto/NotoSansCJK-*.ttc", 5, "jp"),
    ("Noto Serif CJK JP", "/usr/share/fonts/opentype/noto/NotoSerifCJK-*.ttc", 0, "jp"),
    ("IPA", "/usr/share/fonts/opentype/ipafont-*/*.ttf", None, "jp"),
    ("IPAex", "/usr/share/fonts/opentype/ipaexfont-*/*.ttf", None, "jp"),
    ("Takao", "/usr/share/fonts/truetype/takao-*/*.ttf", None, "jp"),
    ("M+", "/usr/share/fonts/opentype/mplus/Mplus[12]-*.otf", None, "jp"),
    ("MigMix", "/usr/share/fonts/truetype/migmix/*.ttf", None, "jp"),
    ("VL Gothic", "/usr/share/fonts/truetype/vlgothic/*.ttf", None, "jp"),
    ("Ume", "/usr/share/fonts/truetype/horai-umefont/*.ttf", None, "jp"),
    ("UmePlus", "/usr/share/fonts/truetype/umeplus/*.ttf", None, "jp"),
    ("Konatu", "/usr/share/fonts/truetype/konatu/*.ttf", None, "jp"),
    ("Komatuna", "/usr/share/fonts/truetype/komatuna/*.ttf", None, "jp"),
    ("Hanazono", "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf", None, "jp"),
    ("Droid Sans Fallback", "/usr/share/fonts/truetype/droid/*.ttf", None, "jp"),
    ("Motoya L Maruberi", "/usr/share/fonts/truetype/motoya-l-maruberi/*.ttf", None, "jp"),
    ("Sawarabi", "/usr/share/fonts/truetype/sawarabi-*/*.ttf", None, "jp"),
    ("Motoya L Cedar", "/usr/share/fonts/truetype/motoya-l-cedar/*.ttf", None, "jp"),
    ("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVu[SM]*.ttf", None, "latin"),
    ("URW", "/usr/share/fonts/opentype/urw-base35/[CDNPU]*.otf", None, "latin"),
    ("FreeFont", "/usr/share/fonts/truetype/freefont/*.ttf", None, "latin"),
    ("Noto Sans Mono", "/usr/share/fonts/truetype/noto/Noto*Mono-*.ttf", None, "latin"),
    ("Liberation", "/usr/share/fonts/truetype/liberation2/*.ttf", None, "latin"),
    # OpenCV's Hershey stroke fonts stand for the single-stroke fonts of CAD
    ("Hershey", "hershey:0,1,2,4", None, "latin"),
    ("Hershey Complex", "hershey:3", None, "latin"),
]
HELD_OUT = {"Sawarabi", "Motoya L Cedar", "Liberation", "Hershey Complex"}

# CAD lettering: LFF files of librecad-data ("lff:" and their names) and
# osifont, a TrueType font in the manner of ISO 3098. The held-out ones are
# of designs no training font has: unicode.lff's kanji are drawn apart from
# kst32b's (azomix takes kst32b's), standard and iso are QCad's own Latin
# (one design), romanc is Hershey's complex Roman (held out above as well).
STROKE_FAMILIES = [
    ("LFF kst32b", "lff:kst32b", None, "jp"),
    ("LFF azomix", "lff:azomix,azomix_i", None, "jp"),
    ("LFF ISO", "lff:iso3098,iso3098_i,lc_opengost-ar,kochigothic", None, "latin"),
    ("LFF Hershey", "lff:romans,simplex,romand,romant,italicc,cursive", None, "latin"),
    ("osifont", "/usr/share/fonts/truetype/osifont/osifont.ttf", None, "latin"),
    ("LFF unicode", "lff:unicode", None, "jp"),
    ("LFF QCad", "lff:standard,iso", None, "latin"),
    ("LFF Hershey Complex", "lff:romanc", None, "latin"),
]
STROKE_HELD_OUT = {"LFF unicode", "LFF QCad", "LFF Hershey Complex"}

ROOMS = ("洋室 和室 浴室 洗面所 脱衣所 廊下 押入 収納 玄関 キッチン 延床面積 居間 食堂 台所 "
         "寝室 主寝室 子供室 書斎 納戸 物入 便所 トイレ 階段 ホール 玄関ホール 吹抜 バルコニー "
         "ベランダ ポーチ テラス ウォークインクローゼット クローゼット パントリー シューズクローク "
         "リビング ダイニング 事務室 会議室 応接室 倉庫 機械室 電気室 更衣室 休憩室 給湯室 湯沸室 "
         "受付 待合室 診察室 処置室 宿直室 管理人室 ゴミ置場 駐輪場 駐車場 車庫 物置 勝手口 土間 "
         "床の間 仏間 縁側 広縁 中庭 屋上 塔屋 ピット 前室 風除室 エレベーター 昇降機 "
         "平面図 立面図 断面図 矩計図 配置図 屋根伏図 基礎伏図 床伏図 小屋伏図 展開図 天井伏図 "
         "建築面積 敷地面積 延べ面積 施工面積 容積率 建蔽率 道路境界線 隣地境界線 敷地境界線 "
         "北側斜線 道路斜線 真北 方位 設計地盤 基準線 通り芯 壁芯 柱芯 有効開口 防火戸 換気扇 "
         "給気口 排気口 点検口 天井点検口 床下点検口 床下収納 排水溝 雨水桝 汚水桝 浄化槽 給湯器 "
         "室外機 分電盤 冷蔵庫 洗濯機 浴槽 手洗器 洗面台 流し台 吊戸棚 造付棚 下足入 靴箱 "
         "鉄筋コンクリート造 鉄骨造 木造 木造二階建 外壁 内壁 間仕切壁 耐力壁 筋かい 土台 大引 "
         "根太 垂木 母屋 棟木 梁 桁 柱 管柱 通し柱 胴差 火打 基礎 布基礎 べた基礎 地盤面 "
         "既存擁壁 擁壁 犬走り 植栽 芝生 舗装 縁石 側溝 フェンス 門扉 手摺 笠木 幅木 廻り縁 "
         "框 敷居 鴨居 長押 額縁 サッシ 網戸 雨戸 シャッター 庇 霧除け 雨樋 竪樋 軒樋 破風 鼻隠し "
         "野地板 瓦 スレート 金属板 防水 断熱材 石膏ボード 構造用合板 フローリング 畳 クロス "
         "タイル 磁器質タイル モルタル 金ゴテ 刷毛引 吹付 塗装 塩ビシート ビニル床シート "
         "窯業系サイディング ガルバリウム鋼板 押出成形セメント板 ALC板 コンクリート打放し").split()
NOTES = ["※印は既存", "※寸法は芯々", "既存部分", "撤去部分", "新設", "解体", "GL±0",
         "詳細は別図", "別途工事", "設計GL", "基礎天端", "一般図", "特記なき限り", "同上",
         "～", "以下同じ", "参照", "姿図", "見上図", "見下図", "A部詳細", "B-B断面"]
FINISHES = ["PB t={t}", "PB t={t} AEP", "PB t={t} クロス貼", "ケイカル板 t={t}", "合板 t={t}",
            "フローリング t={t}", "モルタル t={t} 金ゴテ", "タイル貼", "OP塗", "EP塗",
            "天井：PB t={t}", "床：フローリング t={t}", "壁：PB t={t}"]
TEMPLATES = ["{d}", "{c}", "{c}", "W{w}×H{h}", "W{w}", "H{h}", "D{w}", "S=1/{s}", "1/{s}",
             "1:{s}", "FL+{f}", "FL±0", "GL+{g}", "GL-{f}", "CH={h}", "CH {h}", "t={t}", "@{q}",
             "i=1/{i}", "i={p}%", "φ{o}", "∅{o}", "{a}㎡", "{a}m2", "({a}㎡)", "{r} {n}帖",
             "{n}帖", "{n}畳", "{r}", "{r}", "{r}", "{r}", "{k}階平面図", "{k}F", "{k}FL",
             "{r}{k}", "±{f}", "{g2}°", "{k}～{k2}", "{r}・{r2}", "{circ}", "{circ}{r}",
             "X{k}", "Y{k}", "X{k}-X{k2}", "No.{k}", "SD-{k}", "AW-{k}", "WD-{k}", "D-{k}",
             "H-{h3}×{b}×{t1}×{t2}", "□-{b}×{b}×{t1}", "L-{b2}×{b2}×{t1}", "C-{b}×{b2}×{t1}",
             # sections and sizes typed with the letter x, as often as with ×
             "H-{h3}x{b}x{t1}x{t2}", "□-{b}x{b}x{t1}", "L-{b2}x{b2}x{t1}", "W{w}xH{h}",
             "{w}x{w2}",
             "M{m}", "D{m}@{q}", "{m}φ", "{o}A", "VP{o}", "R={g}", "r={t}", "EXP.J",
             "{r} CH={h}", "天井高 CH={h}", "外壁 t={t}", "開口 W{w}", "有効 {w}", "縮尺 1/{s}",
             "延床面積 {a}㎡", "建築面積 {a}㎡", "{fin}", "{fin}", "{note}", "{note}", "勾配 {p2}/10",
             "{d}({d2})", "{c} / {c2}", "+{f3}", "{Lc}{k}", "{Lc}", "{a2}%", "{yen}円"]
# level-2 kanji of the vocabulary above and of joinery, drawn in random strings too
DRAWING_EXTRA = "框桁梁垂鴨蔀廻樋庇檜桧匁"
CIRCLED = [chr(c) for c in range(0x2460, 0x2474)]


def _fill(template, rng):
    c = rng.choice
    num = lambda lo, hi: int(rng.integers(lo, hi + 1))
    dims = [455, 600, 606, 900, 910, 1200, 1365, 1800, 1820, 2275, 2400, 2730, 3000, 3185,
            3600, 3640, 4095, 4550, 5005, 5460, 6370, 7280, 9100, 10920]
    dim = lambda: int(c(dims)) if rng.random() < 0.6 else num(1, 300) * 5 * int(c([1, 2, 10]))
    a = f"{rng.uniform(1, 250):.{int(c([1, 2, 2]))}f}"
    return template.format(
        d=dim(), d2=dim(), c=f"{dim():,}", c2=f"{dim():,}", w=c([600, 700, 780, 800, 900, 1200,
                                                                 1650, 1690, 1800, 2600]),
        w2=c([300, 450, 600, 900, 1200, 1800]),
        h=c([600, 900, 1100, 1800, 2000, 2100, 2200, 2300, 2400, 2500, 2700]),
        s=c([1, 2, 5, 10, 20, 30, 50, 100, 200, 300, 500, 600, 1000]),
        f=c([0, 50, 100, 150, 200, 300, 450, 500, 550, 600, 750, 1000, 1200]),
        g=c([100, 150, 200, 300, 450, 500, 800, 1200, 1500]),
        t=c(["3", "5", "6", "9", "9.5", "12", "12.5", "15", "16", "18", "20", "21", "24",
             "25", "30", "100", "120", "150", "180", "200"]),
        q=c([150, 200, 250, 300, 303, 400, 450, 455, 500, 910]), i=c([50, 100, 150, 200]),
        p=c(["1.0", "1.5", "2.0", "3.0", "0.5", "1", "2"]), o=c([13, 16, 20, 25, 30, 40, 50, 65,
                                                              75, 100, 125, 150, 200, 250]),
        a=a, a2=f"{rng.uniform(0, 100):.1f}", r=c(ROOMS), r2=c(ROOMS),
        n=c(["3", "4.5", "6", "6.0", "7.5", "8", "8.0", "10", "12", "12.5", "16.5"]),
        k=num(1, 12), k2=num(1, 20), g2=c([15, 30, 45, 60, 90, 120, 135, 3, 5]),
        circ=c(CIRCLED), h3=c([100, 125, 150, 200, 250, 300, 350, 400, 500]),
        b=c([50, 60, 75, 100, 125, 150, 200]), b2=c([40, 50, 65, 75, 90, 100]),
        t1=c([2.3, 3.2, 4.5, 5, 6, 8, 9]), t2=c([6, 8, 9, 11, 12, 14, 16]), m=c([10, 12, 13, 16,
                                                                            19, 22, 25]),
        fin=_fill(c(FINISHES), rng) if "{fin}" in template else "", note=c(NOTES),
        p2=c(["0.5", "1", "2", "2.5", "3", "4", "4.5", "5", "6"]),
        f3=f"{rng.uniform(0, 20):.3f}", Lc=c(list("ABCDEFGHJKLMNPRSTUVWXYZ")),
        yen=f"{num(1, 99999) * 100:,}")


# A short word and a number with a blank between them: room numbers, ceiling
# heights, boards, levels. The recogniser tends to run them together when the
# blank is narrow (as CAD fonts and tight spacing draw it), so the lines that
# ask for them (LineSource's blank_share, stream 5) draw that blank narrower.
# No single letters: W1800, X3, D-1 are written without a blank.
BLANK_WORDS = ("ROOM Room CH GL FL No No. WC AREA LDK DK UB PS EPS MB EV WIC CL SK PB AW SD "
               "RF").split()
BLANK_WORDS_JP = "洋室 和室 寝室 倉庫 会議室 事務室 居室 子供室 納戸 便所 階段 車庫".split()


def blank_text(rng, japanese):
    """A short word, a blank, a number (e.g. "ROOM 305", "PB t=12", "洋室 1")."""
    num = lambda lo, hi: str(int(rng.integers(lo, hi + 1)))
    numbers = [num(1, 9), num(10, 99), num(100, 999), num(1, 12),
               str(rng.choice([450, 600, 900, 1200, 1800, 2100, 2400, 2700, 3600])),
               "t=" + str(rng.choice(["5", "9", "9.5", "12", "12.5", "15", "21"])),
               "+" + str(rng.choice([50, 100, 150, 300, 450, 600])),
               f"{rng.uniform(1, 99):.1f}"]
    number = numbers[int(rng.integers(0, len(numbers)))]
    words = BLANK_WORDS_JP if japanese else BLANK_WORDS
    return f"{words[int(rng.integers(0, len(words)))]} {number}"


# Labels in round brackets as drawings write them: a note on an existing or
# provisional part, a number or a code, or brackets inside a label. A ring
# round a short label (marks_share) teaches that a round stroke at either
# end is no character; these lines teach the brackets that are one.
BRACKET_WORDS_JP = ("既存 仮 仮称 参考 予定 新設 撤去 別途 有効 内法 芯 参照 共用 専用 "
                    "天井高 開口 想定 標準 任意 未定 土間 外部 内部").split()
BRACKET_CODES = ("A B C D E X1 X2 Y1 Y2 1 2 3 4 5 6 7 8 9 10 12 15 20 N S E W R1 H1 "
                 "P1 F1 2F 3F").split()
BRACKET_HEADS = ("W H D CH FL GL SL t φ L").split()


def bracket_text(rng):
    """A label with round brackets, full-width or ASCII (canonical folds
    them alike): "(既存)", "(3)", "W(有効)800", "CH(天井高)2400"."""
    c = lambda xs: xs[int(rng.integers(0, len(xs)))]
    kind = rng.random()
    if kind < 0.4:
        inner = c(BRACKET_WORDS_JP)
    elif kind < 0.75:
        inner = c(BRACKET_CODES)
    else:
        head = c(BRACKET_HEADS)
        inner = c(BRACKET_WORDS_JP[:12] + ["有効", "内法", "天井高", "芯々"])
        number = str(rng.choice([450, 600, 800, 900, 1200, 1800, 2100, 2400, 2700]))
        text = f"{head}({inner}){number}"
        return _bracket_form(text, rng)
    text = f"({inner})"
    if rng.random() < 0.25:  # beside a word or a room name
        text = (c(BLANK_WORDS_JP) + text) if rng.random() < 0.5 else (text + c(BLANK_WORDS_JP))
    return _bracket_form(text, rng)


def _bracket_form(text, rng):
    # Japanese text is typed with full-width brackets as often as not
    return text.replace("(", "\uff08").replace(")", "\uff09") if rng.random() < 0.4 else text


def _random_text(rng, kana, kanji):
    """A string with no meaning, so that characters the vocabulary never
    puts side by side are seen, and every kana and level-1 kanji is trained."""
    n = int(rng.integers(1, 11))
    kind = rng.random()
    if kind < 0.55:
        return "".join(rng.choice(kana) if rng.random() < 0.35 else rng.choice(kanji)
                       for _ in range(n))
    if kind < 0.8:
        pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-=+/.:,()@#%&"
        s = "".join(rng.choice(list(pool), n))
    else:
        pool = "0123456789" * 3 + ",.-+/×±°φ%"
        s = "".join(rng.choice(list(pool), n))
    # a line the tool would trim never comes to the recogniser as such
    return s.strip(" -.,") or "0"


def text_for(rng, kana, kanji):
    if rng.random() < 0.3:
        return _random_text(rng, kana, kanji)
    return _fill(rng.choice(TEMPLATES), rng)


def canonical(text):
    """The form a reading is scored and trained in: full-width letters,
    digits and ASCII marks as ASCII (the tool folds them so), blanks kept
    single. Other forms (㎡, ①, ～) stay as they are: they are what a
    drawing writes, and the tool passes them on."""
    out = []
    for ch in text:
        o = ord(ch)
        # ～ (U+FF5E) is the Japanese "from ... to", not an ASCII tilde
        if 0xFF01 <= o <= 0xFF5D:
            ch = chr(o - 0xFEE0)
        elif ch == "\u3000":
            ch = " "
        out.append(ch)
    return " ".join("".join(out).split())


class Font:
    def __init__(self, family, path, index, script):
        self.family, self.path, self.index, self.script = family, path, index, script
        self.hershey = path.startswith("hershey:")
        self.lff = strokefont.LffFont(path[4:]) if path.startswith("lff:") else None
        self.cmap = None
        self._cache = {}

    def covers(self, text):
        if self.hershey:
            return all(32 <= ord(ch) < 127 for ch in text)
        if self.lff:
            return self.lff.covers(text)
        if self.script == "latin" and any(ord(ch) >= 0x250 for ch in text):
            return False
        if self.cmap is None:
            from fontTools.ttLib import TTFont
            f = TTFont(self.path, fontNumber=self.index or 0, lazy=True)
            self.cmap = set(f.getBestCmap().keys())
        return all(ord(ch) in self.cmap or ch == " " for ch in text)

    def pil(self, size):
        if size not in self._cache:
            self._cache[size] = ImageFont.truetype(self.path, size, index=self.index or 0)
        return self._cache[size]


def discover_fonts(families=FONT_FAMILIES):
    fonts = []
    for family, pattern, index, script in families:
        if pattern.startswith("hershey:"):
            for face in pattern[8:].split(","):
                fonts.append(Font(family, "hershey:" + face, None, script))
            continue
        if pattern.startswith("lff:"):
            for name in pattern[4:].split(","):
                path = os.path.join(strokefont.LFF_DIR, name + ".lff")
                if os.path.exists(path):
                    fonts.append(Font(family, "lff:" + path, None, script))
            continue
        for path in sorted(glob.glob(pattern)):
            fonts.append(Font(family, path, index, script))
    return fonts


def split_fonts(fonts, stream):
    held = stream == EVAL_HELD_OUT
    return [f for f in fonts if (f.family in HELD_OUT) == held]


def split_stroke_fonts(fonts, stream):
    """The stroke fonts a stream may draw: none for the evaluation streams
    1 and 2, the held-out ones for stream 4 only."""
    if stream in (EVAL_SEEN, EVAL_HELD_OUT):
        return []
    held = stream == EVAL_STROKE_HELD_OUT
    return [f for f in fonts if (f.family in STROKE_HELD_OUT) == held]


GROUNDS_DARK = [(0, 0, 0), (20, 20, 30), (33, 40, 48), (0, 0, 60)]
GROUNDS_LIGHT = [(255, 255, 255), (250, 250, 245), (235, 235, 235), (255, 255, 230)]
INK_ON_DARK = [(255, 255, 255), (255, 255, 0), (0, 255, 0), (0, 255, 255), (255, 0, 255),
               (255, 128, 0), (200, 200, 200), (128, 255, 128), (255, 80, 80)]
INK_ON_LIGHT = [(0, 0, 0), (0, 0, 255), (255, 0, 0), (0, 128, 0), (128, 0, 128), (60, 60, 60),
                (0, 0, 128), (128, 64, 0)]


def _stroke_width(size, rng):
    """A CAD's pen: one pixel, two for a thick pen (rarely on small text)."""
    return 2 if rng.random() < (0.2 if size >= 14 else 0.05) else 1


def _render(text, font, size, rng, crisp, blank=1.0):
    """Grey ink coverage (0..1) of the text at capture resolution. `blank`
    scales the advance of a blank (below 1: narrower than the font's)."""
    if font.lff:
        # a CAD's text height is the capitals' (and a kanji's) height
        height = 0.8 * size
        tracking = 0 if rng.random() < 0.7 else rng.uniform(0, 0.35) * size
        if blank == 1.0:
            strokes, advance = font.lff.layout(text, height, tracking)
        else:
            strokes, advance = [], 0.0
            for k, piece in enumerate(text.split(" ")):
                if k:
                    advance += (font.lff.advance(" ") * height / strokefont.CAP) * blank + tracking
                drawn, width = font.lff.layout(piece, height, tracking)
                strokes += [[(x + advance, y) for x, y in line] for line in drawn]
                advance += width
        img = strokefont.draw(strokes, (int(advance) + 2 * size, 3 * size), (size, 2 * size),
                              _stroke_width(size, rng), antialias=not crisp)
        return np.asarray(img, np.float32) / 255
    if font.hershey:
        face = int(font.path[8:])
        scale = cv2.getFontScaleFromHeight(face, size)
        (w, h), base = cv2.getTextSize(text, face, scale, 1)
        pad = size
        img = np.zeros((h + base + 2 * pad, w + 2 * pad), np.uint8)
        thick = 1 if size < 24 or rng.random() < 0.6 else 2
        x = pad
        pieces = [text] if blank == 1.0 else text.split(" ")
        space = cv2.getTextSize(" ", face, scale, 1)[0][0] * blank
        for piece in pieces:
            cv2.putText(img, piece, (int(round(x)), pad + h), face, scale, 255, thick,
                        cv2.LINE_8 if crisp else cv2.LINE_AA)
            x += cv2.getTextSize(piece, face, scale, 1)[0][0] + space
        return img.astype(np.float32) / 255
    pil = font.pil(size)
    tracking = 0 if rng.random() < 0.7 else rng.uniform(0, 0.35) * size
    width = int(sum(pil.getlength(ch) for ch in text) + tracking * len(text)) + 2 * size + 4
    img = Image.new("L", (width, size * 3), 0)
    draw = ImageDraw.Draw(img)
    draw.fontmode = "1" if crisp else "L"
    x = size
    if tracking == 0 and blank == 1.0:
        draw.text((x, size), text, font=pil, fill=255)
    else:
        for ch in text:
            draw.text((x, size), ch, font=pil, fill=255)
            x += pil.getlength(ch) * (blank if ch == " " else 1.0) + tracking
    return np.asarray(img, np.float32) / 255


def _render_column(text, font, size, rng, crisp):
    """Grey ink coverage of the text stacked top to bottom, each character
    upright and centred in its cell, as drawings letter vertical labels."""
    pitch = int(round(size * rng.uniform(1.0, 1.25)))
    if font.lff:
        height, width = 0.8 * size, _stroke_width(size, rng)
        strokes = []
        for i, ch in enumerate(text):
            box = font.lff.glyph_box(ch, height)
            if box is None:
                continue
            dx = 1.5 * size - (box[0] + box[2]) / 2
            dy = size + i * pitch + pitch / 2 - (box[1] + box[3]) / 2
            strokes += [[(x + dx, y + dy) for x, y in line]
                        for line in font.lff.layout(ch, height)[0]]
        img = strokefont.draw(strokes, (3 * size, pitch * len(text) + 2 * size), (0, 0), width,
                              antialias=not crisp)
        return np.asarray(img, np.float32) / 255
    pil = font.pil(size)
    img = Image.new("L", (3 * size, pitch * len(text) + 2 * size), 0)
    draw = ImageDraw.Draw(img)
    draw.fontmode = "1" if crisp else "L"
    for i, ch in enumerate(text):
        draw.text((1.5 * size, size + i * pitch + pitch / 2), ch, font=pil, fill=255, anchor="mm")
    return np.asarray(img, np.float32) / 255


def _ink_box(cov):
    ys, xs = np.nonzero(cov > 0.25)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def _draw_lines(canvas, box, rng, colour, size):
    """Drawing lines that touch or cross the text: a rule under or through
    it, upright lines at or across its ends, leaders, dimension ticks."""
    x0, y0, x1, y1 = box
    h, w = canvas.shape[:2]
    for _ in range(int(rng.integers(1, 4))):
        kind = rng.random()
        th = 1 if rng.random() < 0.8 else 2
        c = tuple(int(v) for v in colour) if rng.random() < 0.5 else tuple(
            int(v) for v in rng.integers(0, 256, 3))
        if kind < 0.35:  # along the text: under, over, or through it
            y = int(rng.choice([y1 + rng.integers(0, 3), y0 - rng.integers(0, 3),
                                rng.integers(y0, y1 + 1)]))
            a = int(rng.integers(0, max(1, x0))) if rng.random() < 0.7 else x0 + int(
                rng.integers(0, max(1, (x1 - x0) // 2)))
            b = int(rng.integers(x1, w)) if rng.random() < 0.7 else x1 - int(
                rng.integers(0, max(1, (x1 - x0) // 2)))
            cv2.line(canvas, (a, y), (b, y), c, th)
        elif kind < 0.7:  # across: an upright line at an end or through a character
            x = int(rng.choice([x0 - rng.integers(1, max(2, size // 2)),
                                x1 + rng.integers(0, max(2, size // 2)),
                                rng.integers(x0, x1 + 1)]))
            a, b = int(rng.integers(0, y0 + 1)), int(rng.integers(y1, h))
            cv2.line(canvas, (x, a), (x, b), c, th)
        elif kind < 0.85:  # a slanted leader touching the text
            x = int(rng.integers(x0, x1 + 1))
            cv2.line(canvas, (x, y1), (x + int(rng.integers(-3, 4)) * size,
                                       h if rng.random() < 0.5 else 0), c, th)
        else:  # dimension ticks or a dash run beside it
            y = int((y0 + y1) // 2)
            for xx in range(0, w, max(3, size // 2)):
                if xx < x0 - 2 or xx > x1 + 2:
                    cv2.line(canvas, (xx, y), (xx + max(2, size // 4), y), c, th)


def _draw_mark(img, cov, box, rng, colour, short):
    """A drawing's annotation around the text: a grid bubble's ring (a
    circle or hexagon, the axis leaving it) around a short label, or a
    hatch through the text, over or under it. Returns (image, box): the
    ring needs room, so the image may grow."""
    x0, y0, x1, y1 = box
    c = tuple(int(v) for v in colour)
    th = 1 if rng.random() < 0.7 else 2
    if short and rng.random() < 0.7:
        r = max(x1 - x0, y1 - y0) / 2 * rng.uniform(1.25, 1.7) + 2
        pad = int(np.ceil(r)) + 4
        img = cv2.copyMakeBorder(img, pad, pad, pad, pad, cv2.BORDER_REPLICATE)
        x0, y0, x1, y1 = x0 + pad, y0 + pad, x1 + pad, y1 + pad
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        lt = cv2.LINE_AA if rng.random() < 0.6 else cv2.LINE_8
        if rng.random() < 0.75:
            cv2.circle(img, (int(round(cx * 4)), int(round(cy * 4))), int(round(r * 4)), c, th,
                       lt, shift=2)
        else:
            pts = np.array([[cx + r * np.cos(np.radians(30 + 60 * k)),
                             cy + r * np.sin(np.radians(30 + 60 * k))] for k in range(6)])
            cv2.polylines(img, [np.round(pts * 4).astype(np.int32)], True, c, th, lt, shift=2)
        dx, dy = [(0, 1), (0, -1), (1, 0), (-1, 0)][int(rng.integers(0, 4))]
        h, w = img.shape[:2]
        cv2.line(img, (int(cx + dx * r), int(cy + dy * r)), (int(cx + dx * 2 * w),
                                                             int(cy + dy * 2 * h)), c, 1)
        return img, (x0, y0, x1, y1)
    h, w = img.shape[:2]
    ax0, ay0 = max(0, int(x0 - rng.uniform(2, 30))), max(0, int(y0 - rng.uniform(2, 20)))
    ax1, ay1 = min(w - 1, int(x1 + rng.uniform(2, 30))), min(h - 1, int(y1 + rng.uniform(2, 20)))
    hatched = img.copy()
    step = int(rng.integers(5, 13))
    slope = 1 if rng.random() < 0.5 else -1
    for k in range(-(ay1 - ay0), ax1 - ax0, step):
        lo, hi = max(0, -k), min(ay1 - ay0, ax1 - ax0 - k)
        if hi <= lo:
            continue
        if slope > 0:
            p, q = (ax0 + k + lo, ay0 + lo), (ax0 + k + hi, ay0 + hi)
        else:
            p, q = (ax1 - k - lo, ay0 + lo), (ax1 - k - hi, ay0 + hi)
        cv2.line(hatched, p, q, c, 1)
    if rng.random() < 0.5:  # the hatch under the text: the ink stays on top
        keep = cov[..., None] > 0.3
        hatched = np.where(keep, img, hatched)
    return hatched, box


def render_capture(text, font, rng, column=False, marks=0.0, blank=1.0):
    """The text as it stands on a screen, with the box a detector would give;
    returns (bgr image, box) or None. `column`: stacked top to bottom.
    `marks`: the share of lines given a grid bubble's ring or a hatch.
    `blank`: the width of a blank against the font's own."""
    size = int(np.clip(rng.choice([rng.integers(8, 16), rng.integers(12, 24),
                                   rng.integers(16, 41)], p=[0.35, 0.4, 0.25]), 8, 40))
    if column:  # the tool reads columns of 10 px and more
        size = max(size, 10)
    crisp = rng.random() < 0.4
    cov = _render_column(text, font, size, rng, crisp) if column else _render(
        text, font, size, rng, crisp, blank)
    if not column and rng.random() < 0.25:  # the CAD's width factor
        f = rng.uniform(0.7, 1.3)
        cov = cv2.resize(cov, (max(1, int(cov.shape[1] * f)), cov.shape[0]),
                         interpolation=cv2.INTER_LINEAR)
    box = _ink_box(cov)
    if box is None:
        return None
    dark = rng.random() < 0.4
    ground = np.array((GROUNDS_DARK if dark else GROUNDS_LIGHT)[rng.integers(0, 4)], np.float32)
    inks = INK_ON_DARK if dark else INK_ON_LIGHT
    ink = np.array(inks[rng.integers(0, len(inks))], np.float32)
    img = ground[None, None, :] * (1 - cov[..., None]) + ink[None, None, :] * cov[..., None]
    img = img.astype(np.uint8).copy()
    if rng.random() < 0.45:
        _draw_lines(img, box, rng, ink, size)
    if marks and not column and rng.random() < marks:
        colour = ink if rng.random() < 0.4 else rng.integers(0, 256, 3)
        img, box = _draw_mark(img, cov, box, rng, colour, len(text.replace(" ", "")) <= 3)
    angle = rng.normal(0, 0.8) if rng.random() < 0.5 else 0.0
    if angle:
        cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
        m = cv2.getRotationMatrix2D((cx, cy), angle, 1.0)
        img = cv2.warpAffine(img, m, (img.shape[1], img.shape[0]), flags=cv2.INTER_LINEAR,
                             borderMode=cv2.BORDER_REPLICATE)
    if rng.random() < 0.2:
        img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.3, 0.7))
    if rng.random() < 0.2:
        img = np.clip(img + rng.normal(0, rng.uniform(2, 10), img.shape), 0, 255).astype(np.uint8)
    return img, box, size


def tool_crop(img, box, rng):
    """Cut the box as the tool does and return its recogniser crop."""
    x0, y0, x1, y1 = box
    ink_h = y1 - y0
    # The detector's box, unclipped, is about 1.2-1.6 ink heights thick and
    # not exactly centred; the tool adds 0.15 of that on every side.
    thick = ink_h * rng.uniform(1.15, 1.6)
    cy = (y0 + y1) / 2 + rng.normal(0, 0.06) * ink_h
    length = (x1 - x0) + thick * rng.uniform(0.1, 0.5)
    cx = (x0 + x1) / 2 + rng.normal(0, 0.05) * thick
    margin = 0.15 * thick
    scale = float(np.clip(64.0 / thick, 1.0, 4.0))
    W, H = length + 2 * margin, thick + 2 * margin
    ox, oy = cx - W / 2, cy - H / 2
    m = np.array([[1.0, 0, ox], [0, 1.0, oy]]) @ np.diag([1 / scale, 1 / scale, 1.0])
    size = (max(1, int(round(W * scale))), max(1, int(round(H * scale))))
    crop = cv2.warpAffine(img, m, size, flags=cv2.INTER_CUBIC | cv2.WARP_INVERSE_MAP,
                          borderMode=cv2.BORDER_REPLICATE)
    return for_recogniser(crop)


def tool_column_crop(img, box, rng, cells=None):
    """Cut a column's box as the tool does (OcrEngine::readAsColumn): upright,
    0.15 of its width around it, its characters laid side by side into one
    strip (columnStrip), then the recogniser's crop of that strip."""
    x0, y0, x1, y1 = box
    w = (x1 - x0) * rng.uniform(1.0, 1.3)
    h = (y1 - y0) + (x1 - x0) * rng.uniform(0.0, 0.3)
    cx = (x0 + x1) / 2 + rng.normal(0, 0.05) * w
    cy = (y0 + y1) / 2 + rng.normal(0, 0.05) * w
    margin = 0.15 * w
    scale = float(np.clip(64.0 / w, 1.0, 4.0))
    W, H = w + 2 * margin, h + 2 * margin
    m = np.array([[1.0, 0, cx - W / 2], [0, 1.0, cy - H / 2]]) @ np.diag([1 / scale, 1 / scale, 1.0])
    size = (max(1, int(round(W * scale))), max(1, int(round(H * scale))))
    crop = cv2.warpAffine(img, m, size, flags=cv2.INTER_CUBIC | cv2.WARP_INVERSE_MAP,
                          borderMode=cv2.BORDER_REPLICATE)
    found = find_ink(crop, with_mask=True, column=True)
    if found is None:
        return None
    grey, mask, (bx, by, bw, bh) = found
    strip, count = column_strip(grey[by:by + bh, bx:bx + bw], mask[by:by + bh, bx:bx + bw])
    if cells is not None and count != cells:
        return None  # cells joined or split: the strip no longer shows the label
    m = max(2, int(round(0.25 * strip.shape[0])))
    return cv2.copyMakeBorder(strip, m, m, m, m, cv2.BORDER_CONSTANT, value=255)


def column_strip(grey, mask):
    """letravo-ocr's columnStrip with centred cells: the column cut into
    character cells at ink-free rows (pieces joined while a cell stays about
    as tall as the column is wide), laid side by side a quarter pitch apart."""
    rows = (mask > 0).any(axis=1)
    pieces, y = [], 0
    while y < len(rows):
        if not rows[y]:
            y += 1
            continue
        e = y
        while e < len(rows) and rows[e]:
            e += 1
        pieces.append([y, e])
        y = e
    pitch = grey.shape[1]
    cells = []
    for p in pieces:
        if cells and p[1] - cells[-1][0] <= 1.15 * pitch:
            cells[-1][1] = p[1]
        else:
            cells.append(list(p))
    cells = _split_touching(mask, cells, pitch)
    gap = max(2, pitch // 4)
    tallest = max(c[1] - c[0] for c in cells)
    strip = np.full((tallest, len(cells) * (pitch + gap) - gap), 255, np.uint8)
    for i, (a, b) in enumerate(cells):
        top = (tallest - (b - a)) // 2
        x = i * (pitch + gap)
        strip[top:top + b - a, x:x + pitch] = grey[a:b]
    return strip, len(cells)


def _split_touching(mask, cells, pitch):
    """letravo-ocr's splitTouchingCells: a cell much taller than the column
    is wide is cut at the waist of its ink near each expected boundary."""
    out = []
    for top, bottom in cells:
        h = bottom - top
        n = int(round(h / (1.05 * pitch)))
        if h <= 1.6 * pitch or n < 2:
            out.append([top, bottom])
            continue
        ink = (mask[top:bottom] > 0).sum(axis=1)
        mean = ink.mean()
        reach = max(1, pitch // 4)
        cuts = []
        for k in range(1, n):
            expected = h * k // n
            lo, hi = max(1, expected - reach), min(h - 2, expected + reach)
            best = expected
            for y in range(lo, hi + 1):
                if ink[y] < ink[best]:
                    best = y
            if ink[best] <= 0.25 * mean:
                cuts.append(best)
        start = top
        for c in cuts:
            out.append([start, top + c])
            start = top + c + 1
        out.append([start, bottom])
    return out


def find_ink(bgr, with_mask=False, column=False):
    """letravo-ocr's findInk: (grey dark on white, ink box) or None."""
    grey = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
    _, b = cv2.threshold(grey, 0, 255, cv2.THRESH_BINARY | cv2.THRESH_OTSU)
    if 2 * cv2.countNonZero(b) < b.size:
        grey = 255 - grey
        b = 255 - b
    mask = 255 - b
    ground = cv2.mean(grey, b)[0]
    grey = grey.copy()
    rows = (mask > 0).sum(axis=1) > 0.85 * mask.shape[1]
    mask[rows] = 0
    grey[rows] = int(ground)
    cols = (mask > 0).sum(axis=0) > 0.95 * mask.shape[0]
    mask[:, cols] = 0
    grey[:, cols] = int(ground)
    count, labels, stats, cent = cv2.connectedComponentsWithStats(mask, connectivity=8)
    junk = [False] * count
    unit = mask.shape[1] if column else mask.shape[0]
    thin = 0.25 * unit
    is_thin = lambda i: stats[i, cv2.CC_STAT_HEIGHT] < thin
    for i in range(1, count):
        x, w, h = stats[i, cv2.CC_STAT_LEFT], stats[i, cv2.CC_STAT_WIDTH], stats[
            i, cv2.CC_STAT_HEIGHT]
        at_end = x == 0 or x + w >= mask.shape[1]
        if at_end and (is_thin(i) or (not column and w < 0.12 * unit and h > 0.75 * unit)):
            junk[i] = True
    grown = True
    while grown:
        grown = False
        for i in range(1, count):
            if junk[i] or not is_thin(i):
                continue
            x, w = stats[i, cv2.CC_STAT_LEFT], stats[i, cv2.CC_STAT_WIDTH]
            for j in range(1, count):
                if not junk[j]:
                    continue
                xj, wj = stats[j, cv2.CC_STAT_LEFT], stats[j, cv2.CC_STAT_WIDTH]
                gap = max(xj - (x + w), x - (xj + wj))
                if gap < 0.3 * unit and abs(cent[j, 1] - cent[i, 1]) < 0.08 * unit:
                    junk[i] = grown = True
                    break
    junk_px = np.array(junk)[labels]
    mask[junk_px] = 0
    grey[junk_px] = int(ground)
    if cv2.countNonZero(mask) == 0:
        return None
    ink_level = cv2.mean(grey, mask)[0]
    span = max(1.0, ground - ink_level)
    out = np.clip(grey.astype(np.float32) * (255.0 / span) - ink_level * 255.0 / span, 0, 255)
    out = np.round(out).astype(np.uint8)
    if with_mask:
        return out, mask, cv2.boundingRect(mask)
    return out, cv2.boundingRect(mask)


def for_recogniser(crop, margin=0.25):
    found = find_ink(crop)
    if found is None:
        return None
    grey, (x, y, w, h) = found
    m = max(2, int(round(margin * h)))
    return cv2.copyMakeBorder(grey[y:y + h, x:x + w], m, m, m, m, cv2.BORDER_CONSTANT,
                              value=255)


def _by_family(fonts):
    by_family = {}
    for f in fonts:
        by_family.setdefault(f.family, []).append(f)
    families = list(by_family.values())
    return families, [fs for fs in families if fs[0].script == "jp"]


class LineSource:
    def __init__(self, keys, stream, stroke_share=0.0, marks_share=0.0, blank_share=0.0,
                 bracket_share=0.0):
        """`stroke_share`: the share of stream 0's lines lettered in stroke
        fonts (0: none, the lines as they were before them); streams 3 and
        4 are all stroke lettering, streams 1 and 2 none, stream 5 half.
        `marks_share`: the share of stream 0's lines given a bubble's ring
        or a hatch (0: none; never in the evaluation streams).
        `blank_share`: the share of stream 0's lines that are a short word
        and a number (blank_text) with a blank often narrower than the
        font's (0: none, the lines as they were before them); all of
        stream 5's.
        `bracket_share`: the share of stream 0's lines that are a label in
        round brackets (bracket_text; 0: none, the lines as they were)."""
        self.stream = stream
        self.bracket_share = bracket_share if stream == TRAIN else 0.0
        self.marks_share = marks_share if stream == TRAIN else 0.0
        self.blank_share = blank_share if stream == TRAIN else float(stream == EVAL_BLANKS)
        self.stroke_share = stroke_share if stream == TRAIN else {
            EVAL_STROKE: 1.0, EVAL_STROKE_HELD_OUT: 1.0, EVAL_BLANKS: 0.5}.get(stream, 0.0)
        self.fonts = [] if self.stroke_share == 1 else split_fonts(discover_fonts(), stream)
        self.families, self.jp_families = _by_family(self.fonts)
        self.stroke_families, self.stroke_jp_families = _by_family(
            split_stroke_fonts(discover_fonts(STROKE_FAMILIES), stream) if self.stroke_share else [])
        keyset = set(keys)
        jp = [k for k in keys if 0x3041 <= ord(k[0]) <= 0x30FF or 0x4E00 <= ord(k[0]) <= 0x9FFF]
        # random strings are drawn from the kana and from the kanji that
        # Japanese fonts carry and the new list holds (level 1 and drawing kanji)
        self.kana = np.array([k for k in jp if 0x3041 <= ord(k) <= 0x30FF])
        self.kanji = np.array([k for k in jp if _is_level1_kanji(k)] +
                              [k for k in DRAWING_EXTRA if k in keyset])
        self.keyset = keyset

    def line(self, index):
        """(grey crop, label, font family) of line `index` of this stream."""
        rng = np.random.default_rng(np.random.SeedSequence([TAG, self.stream, index]))
        for _ in range(50):
            blank = 1.0
            # drawn only when asked for, so that streams without them keep their lines
            if self.blank_share and rng.random() < self.blank_share:
                text = blank_text(rng, rng.random() < 0.2)
                # half at the font's own blank, the rest down to 0.55 of it:
                # narrower, the gap is hardly wider than between letters and
                # the label would teach blanks that the image does not show
                blank = 1.0 if rng.random() < 0.5 else float(rng.uniform(0.55, 1.0))
            elif self.bracket_share and rng.random() < self.bracket_share:
                text = bracket_text(rng)
            else:
                text = text_for(rng, self.kana, self.kanji)
            label = canonical(text)
            if not label or any(ch not in self.keyset for ch in label.replace(" ", "")):
                continue
            if rng.random() < 0.15 and label.isascii():
                # full-width typing, read back as ASCII
                text = "".join(chr(ord(ch) + 0xFEE0) if "!" <= ch <= "~" else ch for ch in text)
            # a family first, then one of its files: families with many
            # weights (Ume, M+) would otherwise crowd out Noto and IPA
            stroke = self.stroke_share == 1 or (self.stroke_share and
                                                rng.random() < self.stroke_share)
            if stroke:
                pool = self.stroke_families if label.isascii() else self.stroke_jp_families
            else:
                pool = self.families if label.isascii() else self.jp_families
            family = pool[int(rng.integers(0, len(pool)))]
            font = family[int(rng.integers(0, len(family)))]
            if not font.covers(text):
                continue
            # a short Japanese word may stand as a vertical column, which
            # the tool reads as a strip of its characters
            column = (2 <= len(label) <= 8 and " " not in label and
                      all(0x3041 <= ord(ch) <= 0x30FF or 0x4E00 <= ord(ch) <= 0x9FFF
                          for ch in label) and rng.random() < 0.7)
            try:
                made = render_capture(text, font, rng, column, self.marks_share, blank)
            except OSError:  # FreeType refuses some hinting of a few fonts at some sizes
                continue
            if made is None:
                continue
            if column:
                crop = tool_column_crop(made[0], made[1], rng, len(label))
            else:
                crop = tool_crop(made[0], made[1], rng)
            if crop is None or crop.shape[0] < 4:
                continue
            return crop, label, font.family
        raise RuntimeError(f"no line could be made for index {index}")


def _is_level1_kanji(ch):
    try:
        b = ch.encode("euc_jp")
    except UnicodeEncodeError:
        return False
    return len(b) == 2 and 0xB0 <= b[0] <= 0xCF


def main():
    import sys
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from recmodel import read_keys
    ap = argparse.ArgumentParser()
    ap.add_argument("--keys", required=True)
    ap.add_argument("--stream", type=int, required=True)
    ap.add_argument("--start", type=int, default=0)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--stroke-share", type=float, default=0.0,
                    help="share of stream 0's lines in stroke fonts")
    ap.add_argument("--marks-share", type=float, default=0.0,
                    help="share of stream 0's lines with a bubble's ring or a hatch")
    ap.add_argument("--blank-share", type=float, default=0.0,
                    help="share of stream 0's lines that are a short word, a blank and a number")
    ap.add_argument("--bracket-share", type=float, default=0.0,
                    help="share of stream 0's lines that are a label in round brackets")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    src = LineSource(read_keys(args.keys), args.stream, args.stroke_share, args.marks_share,
                     args.blank_share, args.bracket_share)
    with open(os.path.join(args.out, "labels.tsv"), "w", encoding="utf-8") as f:
        for i in range(args.start, args.start + args.count):
            crop, label, family = src.line(i)
            name = f"line_{args.stream}_{i:06d}.png"
            cv2.imwrite(os.path.join(args.out, name), crop)
            f.write(f"{name}\t{family}\t{label}\n")


if __name__ == "__main__":
    main()

"""LibreCAD's LFF stroke fonts, drawn as a CAD draws them.

An LFF file (Debian's librecad-data, /usr/share/librecad/fonts) is plain
text: a header of "# Key: value" lines, then one block per glyph, "[hex]
char" followed by one polyline a line, vertices "x,y" separated by ";". A
vertex may carry ",Ab", the bulge (tan of a quarter of the swept angle,
positive counter-clockwise) of the arc from the vertex before it to this
one; a line "Chex" draws the glyph of that code as well (accented letters
are a letter and an accent). Units: 9 is the height of a capital (and of a
kanji in kst32b), y upwards. A CAD sets a glyph at the pen position and
moves on by the glyph's rightmost point plus the font's letter spacing; a
blank moves by the word spacing.

A CAD screen draws the strokes as lines of its pixel width (1 px, 2 for a
thick pen), aliased or anti-aliased: draw() does both, the latter by
drawing 4 times larger and averaging.

No randomness here: the callers draw their own choices (bench/ocr/generate.py
from Python's random, tools/letravo-ocr/training/lines.py from numpy's).
"""
import math
import os

from PIL import Image, ImageDraw

LFF_DIR = "/usr/share/librecad/fonts"
CAP = 9.0  # units of a capital's height
# Hershey's duplex, triplex and complex Romans there draw × and ° as dots:
# only their ASCII is what it says
ASCII_ONLY = {"romand", "romant", "romanc"}


def _arc(p0, p1, bulge):
    """Points after p0 along the arc of the given bulge, ending at p1."""
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    chord = math.hypot(dx, dy)
    if chord == 0 or abs(bulge) < 1e-9:
        return [p1]
    theta = 4 * math.atan(bulge)
    r = chord / (2 * math.sin(theta / 2))  # signed: the centre lies left of the chord when > 0
    h = r * math.cos(theta / 2)
    cx = (p0[0] + p1[0]) / 2 - dy / chord * h
    cy = (p0[1] + p1[1]) / 2 + dx / chord * h
    a0 = math.atan2(p0[1] - cy, p0[0] - cx)
    n = max(2, int(math.ceil(abs(theta) / (math.pi / 16))))
    pts = [(cx + abs(r) * math.cos(a0 + theta * k / n), cy + abs(r) * math.sin(a0 + theta * k / n))
           for k in range(1, n)]
    return pts + [p1]


class LffFont:
    def __init__(self, path):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.letter_spacing, self.word_spacing = 3.0, 6.75
        self._raw, self._glyphs = {}, {}
        current = None
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\r\n")
                if line.startswith("#"):
                    key, _, value = line[1:].partition(":")
                    key = key.strip().lower()
                    try:
                        if key == "letterspacing":
                            self.letter_spacing = float(value)
                        elif key == "wordspacing":
                            self.word_spacing = float(value)
                    except ValueError:
                        pass
                    continue
                if line.startswith("["):
                    end = line.find("]")
                    try:
                        current = chr(int(line[1:end], 16))
                    except ValueError:
                        current = None
                        continue
                    self._raw[current] = []
                elif line.strip() and current is not None:
                    self._raw[current].append(line.strip())

    def covers(self, text):
        if self.name in ASCII_ONLY and not text.isascii():
            return False
        return all(ch == " " or (ch in self._raw and (self._raw[ch] or ch.isspace())) for ch in text)

    def glyph(self, ch, _depth=0):
        """The glyph's polylines in font units, y upwards."""
        if ch in self._glyphs:
            return self._glyphs[ch]
        lines = []
        for row in self._raw.get(ch, []):
            if row[0] in "Cc" and _depth < 4:
                try:
                    lines += self.glyph(chr(int(row[1:], 16)), _depth + 1)
                except ValueError:
                    pass
                continue
            pts = []
            for vertex in row.split(";"):
                parts = [p for p in vertex.split(",") if p]
                if len(parts) < 2:
                    continue
                try:
                    p = (float(parts[0]), float(parts[1]))
                except ValueError:
                    continue
                bulge = 0.0
                if len(parts) > 2 and parts[2][0] in "Aa":
                    bulge = float(parts[2][1:] or 0)
                if pts and bulge:
                    pts += _arc(pts[-1], p, bulge)
                else:
                    pts.append(p)
            if pts:
                lines.append(pts)
        self._glyphs[ch] = lines
        return lines

    def advance(self, ch):
        if ch == " ":
            return self.word_spacing
        xs = [p[0] for line in self.glyph(ch) for p in line]
        return (max(xs) if xs else 0.0) + self.letter_spacing

    def layout(self, text, height, tracking=0.0, width_factor=1.0):
        """Polylines of a line of text in pixels, y downwards, the pen
        starting at (0, 0) on the baseline; returns (polylines, advance).
        `height` is the capital height in pixels (a CAD's text height);
        `tracking` is extra spacing after each character, in pixels."""
        s = height / CAP
        x, out = 0.0, []
        for ch in text:
            for line in self.glyph(ch):
                out.append([(x + px * s * width_factor, -py * s) for px, py in line])
            x += self.advance(ch) * s * width_factor + tracking
        return out, x

    def glyph_box(self, ch, height):
        """Ink box (x0, y0, x1, y1) of one glyph in pixels, y downwards, or None."""
        pts = [p for line in self.layout(ch, height)[0] for p in line]
        if not pts:
            return None
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return min(xs), min(ys), max(xs), max(ys)


def draw(polylines, size, offset=(0, 0), width=1, antialias=False):
    """The polylines drawn as lines `width` pixels wide into an "L" image of
    `size` (white ink on black), moved by `offset`; aliased as a CAD's
    plain line drawing, or anti-aliased."""
    k = 4 if antialias else 1
    canvas = Image.new("L", (size[0] * k, size[1] * k), 0)
    d = ImageDraw.Draw(canvas)
    ox, oy = offset
    for line in polylines:
        # pixel centres: a line at x = 3 covers the pixel of column 3
        pts = [((x + ox + 0.5) * k - 0.5, (y + oy + 0.5) * k - 0.5) for x, y in line]
        if len(pts) == 1:
            pts = pts * 2
        if k == 1 and width == 1:
            d.line([(round(x), round(y)) for x, y in pts], fill=255, width=1)
        else:
            d.line(pts, fill=255, width=width * k, joint="curve")
            if width * k > 2:  # round caps, as a pen's stroke ends
                r = width * k / 2
                for x, y in (pts[0], pts[-1]):
                    d.ellipse([x - r + 0.5, y - r + 0.5, x + r - 0.5, y + r - 0.5], fill=255)
    return canvas.reduce(k) if k > 1 else canvas


def discover(names, directory=LFF_DIR):
    """The named LFF fonts that are installed (librecad-data), by name."""
    fonts = {}
    for name in names:
        path = os.path.join(directory, name + ".lff")
        if os.path.exists(path):
            fonts[name] = LffFont(path)
    return fonts

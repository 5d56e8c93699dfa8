#!/usr/bin/env python3
"""The character list of the drawing recogniser.

PP-OCRv4's list (ppocr_keys_v1.txt) in its own order, so that every class it
has keeps its index and its trained row, followed by what Japanese drawings
need and it lacks: kana, the kanji of JIS X 0208 level 1, the level-2 kanji
of building drawings, full-width forms and drawing marks.

usage: build_keys.py OLD_KEYS NEW_KEYS
"""
import sys


def jis_kanji(first_row, last_row):
    """Kanji of JIS X 0208 rows first_row..last_row (level 1: 16-47,
    level 2: 48-84), through the EUC-JP codec."""
    out = []
    for row in range(first_row, last_row + 1):
        for cell in range(1, 95):
            try:
                c = bytes([0xA0 + row, 0xA0 + cell]).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            out.append(c)
    return out


HIRAGANA = [chr(c) for c in range(0x3041, 0x3097)] + ["ゝ", "ゞ"]
KATAKANA = [chr(c) for c in range(0x30A1, 0x30FB)] + ["ー", "ヽ", "ヾ"]
FULL_WIDTH = [chr(c) for c in range(0xFF01, 0xFF5F)]
# Marks of drawings: diameters, areas, tolerances, circled numbers,
# leaders and arrows, section marks, roman numerals.
MARKS = list("φΦ∅⌀×÷±°′″㎡㎥㎜㎝㎞㎏℃‰～〜・、。「」『』【】〔〕（）［］｛｝〈〉《》"
             "※〒△▲▽▼○●◎□■◇◆☆★≦≧≠≒≡∠⊥∥∽√∞→←↑↓⇒⇔"
             "々〆〇ヶヵ‐―…‥") + [chr(c) for c in range(0x2460, 0x2474)] + [
                 chr(c) for c in range(0x2160, 0x216A)]
# Level-2 kanji of building drawings (joinery, timber, finishes, fittings).
DRAWING_KANJI = list("框枘楣竪蹴笠廻樋庇廂梲欄簓蔀嵌鋲濾襖桧檜椹栂榀匁坪閂蝶番躙"
                     "鴨桁垂嵩斫薹蒔塗貼葺漆喰捨礎筋鉸椽楔欅樫楢榑杣埃堰樽甕釉"
                     "煉瓦磚甍鴟鯱矧鋳錆鍍亙亘凹凸搦撥槌扉戸棚棟梁梯樋溝渠")


def _encodes_in_shift_jis(c):
    try:
        c.encode("cp932")
        return True
    except UnicodeEncodeError:
        return False


def japanese_indices(keys):
    """Indices of the keys a Japanese drawing writes: kana, JIS level-1
    kanji and the drawing kanji, marks, and what else Shift_JIS (CP932)
    holds. PP-OCRv4's list keeps Chinese forms (务, 侧, 收) that a
    Japanese label never has and that the drawing's DXF (Shift_JIS) could
    not even store; the recogniser is exported without them, so that it
    picks the Japanese character instead."""
    level1 = set(jis_kanji(16, 47))
    drawing = set(DRAWING_KANJI)
    marks = set(MARKS) | set(FULL_WIDTH)
    keep = []
    for i, c in enumerate(keys):
        if 0x4E00 <= ord(c[0]) <= 0x9FFF:
            ok = c in level1 or c in drawing
        else:
            ok = c in marks or _encodes_in_shift_jis(c)
        if ok:
            keep.append(i)
    return keep


def main():
    old_path, new_path = sys.argv[1:3]
    with open(old_path, encoding="utf-8") as f:
        old = f.read().split("\n")
    if old and old[-1] == "":
        old.pop()
    seen = set(old)
    seen.add(" ")  # the last class, added by the reader
    keys = list(old)
    level2 = set(jis_kanji(48, 84))
    for group in (HIRAGANA, KATAKANA, jis_kanji(16, 47),
                  [c for c in DRAWING_KANJI if c in level2], FULL_WIDTH, MARKS):
        for c in group:
            if c not in seen:
                seen.add(c)
                keys.append(c)
    with open(new_path, "w", encoding="utf-8") as f:
        f.write("\n".join(keys) + "\n")
    print(f"{len(old)} keys of PP-OCRv4, {len(keys) - len(old)} added, {len(keys)} in all")


if __name__ == "__main__":
    main()

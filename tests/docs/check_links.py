#!/usr/bin/env python3
"""Every link in the repository's Markdown pages resolves: a relative link
to a file or folder of the repository that exists, and a #fragment to a
heading of the page it names, by the anchors GitHub gives headings.

    check_links.py REPOSITORY_ROOT

Prints each broken link with its page and line, and exits 1 if any.
Links to the web (http:, https:, mailto:) are not followed."""
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def anchor(title):
    """GitHub's anchor of a heading: lower case, what is neither a letter,
    a digit, a blank, '-' nor '_' dropped (kana and kanji are letters),
    blanks as '-'."""
    title = re.sub(r"`|\*\*|__", "", title)
    title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", title)
    out = []
    for c in title.lower():
        if c.isalnum() or c in "-_":
            out.append(c)
        elif c == " ":
            out.append("-")
    return "".join(out)


def lines_outside_code(path):
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def anchors_of(path, cache={}):
    if path not in cache:
        seen = {}
        found = set()
        for _, line in lines_outside_code(path):
            m = HEADING.match(line)
            if not m:
                continue
            a = anchor(m.group(2))
            n = seen.get(a, 0)
            seen[a] = n + 1
            found.add(a if n == 0 else f"{a}-{n}")
        cache[path] = found
    return cache[path]


def pages(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")
                   and d != "node_modules"]
        for name in files:
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def main():
    root = os.path.abspath(sys.argv[1])
    broken = []
    for page in sorted(pages(root)):
        for number, line in lines_outside_code(page):
            # Inline code spans hold no links.
            text = re.sub(r"`[^`]*`", "", line)
            for target in LINK.findall(text):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) \
                    if path else page
                where = f"{os.path.relpath(page, root)}:{number}"
                if not resolved.startswith(root) or not os.path.exists(resolved):
                    broken.append(f"{where}: {target}: no such file")
                    continue
                if fragment and resolved.endswith(".md") and \
                        fragment not in anchors_of(resolved):
                    broken.append(f"{where}: {target}: no such heading")
    for b in broken:
        print(b)
    if broken:
        print(f"{len(broken)} broken links", file=sys.stderr)
        return 1
    print("every link resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())

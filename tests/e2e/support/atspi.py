#!/usr/bin/python3
"""What a screen reader sees of a running program, through AT-SPI.

    atspi.py find   --pid PID NAME [--role ROLE] [--contains TEXT] [--timeout S]
    atspi.py table  --pid PID NAME [--timeout S]
    atspi.py window --pid PID [--timeout S]

find prints the first accessible called NAME (of role ROLE, as AT-SPI names
roles: "push button", "check box", "table", ...) in the application of
process PID as JSON: {"name", "role", "x", "y", "width", "height",
"states", "text"}, in screen pixels; "text" is what the control holds (an
edit box's or a memo's text), null for controls without text. With
--contains it waits until that text contains TEXT. window prints the
application's first window the same way (its name is the window's title).
table prints the table called NAME:
{"rows", "columns", "headers", "cells": [[{"text", "x", "y", "width",
"height"}, ...], ...], "x", "y", "width", "height"} with every column, hidden ones too (their cells have
no size). Both wait up to S seconds (default 10) for the program to appear
on the accessibility bus and for the accessible to exist; then they exit
with status 1 and say on stderr what they did see.

Run it with Debian's python3, which has python3-pyatspi.
"""

import argparse
import json
import sys
import time

import pyatspi

# A table's cells are its children: a search for a control does not wander
# through them.
LEAF_ROLES = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue  # an application that went away meanwhile
    return None


def walk(node, depth=0):
    yield node
    if depth > 30 or node.getRole() in LEAF_ROLES:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return {"x": e.x, "y": e.y, "width": e.width, "height": e.height}
    except NotImplementedError:
        return {"x": 0, "y": 0, "width": 0, "height": 0}


def describe(node):
    found = {"name": node.name, "role": node.getRoleName()}
    found.update(extents(node))
    found["states"] = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    try:
        found["text"] = node.queryText().getText(0, -1)
    except NotImplementedError:
        found["text"] = None
    return found


def holds(node, text):
    try:
        return text in node.queryText().getText(0, -1)
    except NotImplementedError:
        return False


def find(app, name, role, contains):
    for node in walk(app):
        if node.name == name and (role is None or node.getRoleName() == role):
            if contains is None or holds(node, contains):
                return node
    return None


def table_contents(node):
    table = node.queryTable()
    cells = []
    for row in range(table.nRows):
        line = []
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row, column)
            entry = {"text": cell.name if cell is not None else ""}
            entry.update(extents(cell) if cell is not None else {})
            line.append(entry)
        cells.append(line)
    headers = []
    for column in range(table.nColumns):
        header = table.getColumnHeader(column)
        headers.append(header.name if header is not None else "")
    result = {"rows": table.nRows, "columns": table.nColumns, "headers": headers, "cells": cells}
    result.update(extents(node))
    return result


def seen(app):
    if app is None:
        return "no application of that process on the accessibility bus"
    return "; ".join(f"{n.getRoleName()} {n.name!r}" for n in walk(app))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["find", "table", "window"])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--role")
    parser.add_argument("--contains")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()
    if args.command != "window" and args.name is None:
        parser.error(f"{args.command} needs the accessible's name")
    role = "table" if args.command == "table" else args.role

    deadline = time.monotonic() + args.timeout
    app = None
    last_error = None
    while True:
        try:
            app = application(args.pid)
            if app is None:
                node = None
            elif args.command == "window":
                node = app.getChildAtIndex(0) if app.childCount else None
            else:
                node = find(app, args.name, role, args.contains)
            if node is not None:
                result = table_contents(node) if args.command == "table" else describe(node)
                print(json.dumps(result, ensure_ascii=False))
                return 0
        except Exception as error:  # the tree changed under the walk: look again
            last_error = error
        if time.monotonic() >= deadline:
            break
        time.sleep(0.1)
    try:
        what = seen(app)
    except Exception as error:
        what = f"(the tree could not be read: {error})"
    wanted = f" holding {args.contains!r}" if args.contains is not None else ""
    what_is_missing = ("window" if args.command == "window"
                       else f"{role or 'accessible'} called {args.name!r}{wanted}")
    print(f"atspi.py: no {what_is_missing}"
          f" (last error: {last_error});"
          f" seen: {what}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""What a screen reader sees of a running program, through AT-SPI.

    atspi.py find   --pid PID NAME [--role ROLE] [--contains TEXT] [--timeout S]
    atspi.py table  --pid PID NAME [--timeout S]
    atspi.py window --pid PID [--timeout S]
    atspi.py popup  --pid PID OPENER [--role ROLE] --item NAME [--item NAME ...]
                    [--item-role ROLE] [--timeout S]

find prints the first accessible called NAME (of role ROLE, as AT-SPI names
roles: "push button", "check box", "table", ...) in the application of
process PID as JSON: {"name", "role", "x", "y", "width", "height",
"states", "text"}, in screen pixels; "text" is what the control holds (an
edit box's or a memo's text), null for controls without text. With
--contains it waits until that text contains TEXT. window prints the
application's first window the same way (its name is the window's title).
table prints the table called NAME:
{"rows", "columns", "headers", "header_cells": [{"x", "y", "width",
"height"}, ...], "cells": [[{"text", "x", "y", "width", "height",
"states"}, ...], ...], "x", "y", "width", "height"} with every
column, hidden ones too (their cells have no size); the current cell's
states hold "focused". All three wait up to S seconds (default 10) for the
program to appear on the accessibility bus and for the accessible to exist;
then they exit with status 1 and say on stderr what they did see.

popup is for a menu that pops up when OPENER (of role ROLE) is clicked.
A popup is no child of the application in Qt's accessibility tree, so a
screen reader meets it only through the event that it is showing: popup
listens for that event, then prints OPENER as find does, on a line of its
own, for the caller to click it; once a popup of the program shows, it
prints a JSON array of the items called NAME (of role --item-role, in the
order asked) and exits, or exits with status 1 when one is missing.

Run it with Debian's python3, which has python3-pyatspi.
"""

import argparse
import json
import sys
import time

import pyatspi
from gi.repository import GLib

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
        if node is None:
            raise NotImplementedError
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return {"x": e.x, "y": e.y, "width": e.width, "height": e.height}
    except NotImplementedError:
        return {"x": 0, "y": 0, "width": 0, "height": 0}


def states(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def describe(node):
    found = {"name": node.name, "role": node.getRoleName()}
    found.update(extents(node))
    found["states"] = states(node)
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
            if cell is not None:
                entry.update(extents(cell))
                entry["states"] = states(cell)
            line.append(entry)
        cells.append(line)
    headers = []
    header_cells = []
    for column in range(table.nColumns):
        header = table.getColumnHeader(column)
        headers.append(header.name if header is not None else "")
        header_cells.append(extents(header) if header is not None else extents(None))
    result = {"rows": table.nRows, "columns": table.nColumns, "headers": headers,
              "header_cells": header_cells, "cells": cells}
    result.update(extents(node))
    return result


def popup_items(menu, names, role):
    items = []
    for name in names:
        node = find(menu, name, role, None)
        if node is None:
            return None, f"no {role or 'accessible'} called {name!r}; seen: {seen(menu)}"
        items.append(describe(node))
    return items, None


def popup(app, args):
    """Prints the opener once the popup's showing would be heard, then the popup's items."""
    outcome = {"items": None, "error": "no popup showed"}

    def showing(event):
        try:
            menu = event.source
            if event.detail1 != 1 or menu.get_process_id() != args.pid:
                return
            if menu.getRole() not in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU):
                return
            outcome["items"], outcome["error"] = popup_items(menu, args.item, args.item_role)
        except Exception as error:  # the popup went away under the walk
            outcome["error"] = f"the popup could not be read: {error}"
            return
        pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")
    # The program hears of the listener before it answers these calls, so
    # a click after the opener is printed makes a heard event.
    opener = find(app, args.name, args.role, None)
    if opener is None:
        print(f"atspi.py: no {args.role or 'accessible'} called {args.name!r}; seen: {seen(app)}",
              file=sys.stderr)
        return 1
    print(json.dumps(describe(opener), ensure_ascii=False), flush=True)
    GLib.timeout_add(int(args.timeout * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    if outcome["items"] is None:
        print(f"atspi.py: {outcome['error']}", file=sys.stderr)
        return 1
    print(json.dumps(outcome["items"], ensure_ascii=False), flush=True)
    return 0


def seen(app):
    if app is None:
        return "no application of that process on the accessibility bus"
    return "; ".join(f"{n.getRoleName()} {n.name!r}" for n in walk(app))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["find", "table", "window", "popup"])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--role")
    parser.add_argument("--contains")
    parser.add_argument("--item", action="append", default=[])
    parser.add_argument("--item-role")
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
            if app is not None and args.command == "popup":
                return popup(app, args)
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

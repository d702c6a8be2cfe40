#!/usr/bin/env python3
"""Checks that no room includes a room it may not: every #include "room/file.h" in a
room's sources against the table of rooms in docs/ARCHITECTURE.md (the block fenced
as ```rooms), and that no room includes a header the table keeps for tests. Also fails on a folder of sources that the table does not name, on an
include without its room's folder, and on a table whose rooms include each other in
a circle. Usage: check-includes.py [SOURCE_DIR]"""

import os
import re
import sys

OUTSIDE = {"tests", "bench", "docs", "desktop", "scripts"}  # folders that are no room
SOURCE = re.compile(r"\.(h|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_rooms(root):
    path = os.path.join(root, "docs", "ARCHITECTURE.md")
    rooms, tests_only, inside = {}, set(), False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.strip() == "```rooms":
                inside = True
            elif inside and line.strip() == "```":
                break
            elif inside and line.strip():
                name, sep, below = line.partition(":")
                if not sep:
                    sys.exit(f"{path}:{number}: a room's line is 'room: rooms it may include'")
                if name.strip() == "tests only":
                    tests_only.update(below.split())
                else:
                    rooms[name.strip()] = below.split()
    if not rooms:
        sys.exit(f"{path}: no ```rooms block")
    return rooms, tests_only


def circle(rooms):
    """A room that reaches itself through the table, or None."""
    state = {}

    def visit(room, trail):
        if state.get(room) == "done":
            return None
        if state.get(room) == "open":
            return trail[trail.index(room):] + [room]
        state[room] = "open"
        for lower in rooms.get(room, []):
            found = visit(lower, trail + [room])
            if found:
                return found
        state[room] = "done"
        return None

    for room in rooms:
        found = visit(room, [])
        if found:
            return found
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rooms, tests_only = read_rooms(root)
    faults = []
    for room, below in rooms.items():
        for lower in below:
            if lower not in rooms:
                faults.append(f"docs/ARCHITECTURE.md: {room} may include {lower}, which is no room")
    found = circle(rooms)
    if found:
        faults.append("docs/ARCHITECTURE.md: rooms include each other in a circle: " + " -> ".join(found))

    for entry in sorted(os.listdir(root)):
        folder = os.path.join(root, entry)
        if entry.startswith((".", "build")) or entry in OUTSIDE or not os.path.isdir(folder):
            continue
        has_sources = any(SOURCE.search(name) for _, _, names in os.walk(folder) for name in names)
        if has_sources and entry not in rooms:
            faults.append(f"{entry}/: sources in a folder that docs/ARCHITECTURE.md names as no room")

    checked = 0
    for room, below in rooms.items():
        allowed = set(below) | {room}
        for folder, _, names in os.walk(os.path.join(root, room)):
            for name in sorted(names):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(folder, name)
                shown = os.path.relpath(path, root)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        top = target.split("/", 1)[0] if "/" in target else None
                        if target in tests_only:
                            faults.append(f"{shown}:{number}: \"{target}\" is for tests and benchmarks only")
                        elif top is None:
                            faults.append(f"{shown}:{number}: \"{target}\" without its room's folder")
                        elif top not in allowed:
                            faults.append(f"{shown}:{number}: {room}/ includes \"{target}\": "
                                          f"{room} may include {' '.join(sorted(allowed - {room})) or 'no other room'}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAILED: {len(faults)} includes or rooms against docs/ARCHITECTURE.md")
        return 1
    print(f"{checked} files of {len(rooms)} rooms include only the rooms below them")
    return 0


if __name__ == "__main__":
    sys.exit(main())

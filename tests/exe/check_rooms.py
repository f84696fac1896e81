#!/usr/bin/env python3
"""Reads every product source's #include "..." and fails where the rooms' includes make a loop.
A room is a folder at the top of the sources (power/win32 is power's); a header belongs to the
room whose folder holds it. Each room may include only rooms that come before it in one order of
them all, and such an order exists exactly when no room reaches itself by its includes: the check
prints such a loop, with the include that makes each step of it, or the order where there is
none."""

import os
import re
import sys

# The folders of the program's own sources; the tests, the simulated power library and the
# installer are not rooms.
NOT_ROOMS = {"tests", "simulated", "installer", "res", "cmake", "scripts", "build"}
SOURCE = re.compile(r"\.(h|cpp|h\.in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def product_files(source_dir):
    """Each product source and header, with its room."""
    for room in sorted(os.listdir(source_dir)):
        top = os.path.join(source_dir, room)
        if room.startswith(".") or room in NOT_ROOMS or not os.path.isdir(top):
            continue
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                if SOURCE.search(name):
                    yield room, os.path.join(folder, name)


def main():
    source_dir = sys.argv[1]
    files = list(product_files(source_dir))
    # The sources include headers by name alone, each room's folders being on the include path.
    owner = {}
    for room, path in files:
        name = os.path.basename(path)
        if name.endswith(".h.in"):
            name = name[:-len(".in")]
        if name.endswith(".h"):
            if owner.setdefault(name, room) != room:
                print(f"FAIL: {name} is a header of both {owner[name]} and {room}")
                sys.exit(1)
    # For each room, the rooms that it includes, with one include that shows it.
    arrows = {room: {} for room, _ in files}
    for room, path in files:
        with open(path, encoding="utf-8") as file:
            for header in INCLUDE.findall(file.read()):
                to = owner.get(os.path.basename(header))
                if to is not None and to != room:
                    arrows[room].setdefault(to, f"{os.path.relpath(path, source_dir)} includes "
                                                f"{header}")
    # Depth first: a room met again while it is still being walked closes a loop.
    order, state, path = [], {}, []

    def walk(room):
        state[room] = "walking"
        path.append(room)
        for to in sorted(arrows[room]):
            if state.get(to) == "walking":
                loop = path[path.index(to):] + [to]
                print("FAIL: the rooms include each other in a loop: " + " -> ".join(loop))
                for a, b in zip(loop, loop[1:]):
                    print(f"  {arrows[a][b]}")
                sys.exit(1)
            if to not in state:
                walk(to)
        path.pop()
        state[room] = "done"
        order.append(room)

    for room in sorted(arrows):
        if room not in state:
            walk(room)
    print(f"{len(files)} files in {len(arrows)} rooms, each including only rooms before it: "
          + ", ".join(order))


if __name__ == "__main__":
    main()

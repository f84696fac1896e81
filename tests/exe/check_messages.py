#!/usr/bin/env python3
"""Reads the built buttonlid-messages.dll back, whichever compiler built it: resources alone, with
no entry point and no imports, so that loading it runs nothing; and its one resource the message
table of res/buttonlid-messages.mc, each id with the text that the file gives it, in Unicode, and
under the id itself, which is what ReportEventW is given (no severity or facility bits)."""

import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from check_exe import Image  # noqa: E402

RT_MESSAGETABLE = 11


def source_messages(path):
    """{id: text} of a message text file as res/buttonlid-messages.mc writes them: MessageId=,
    then the English text from the line after Language=English to a line of a single period."""
    messages, id, text = {}, None, None
    with open(path, encoding="utf-8") as file:
        for line in file.read().splitlines():
            if text is not None:
                if line == ".":
                    messages[id] = "\n".join(text)
                    text = None
                else:
                    text.append(line)
            elif line.startswith("MessageId="):
                id = int(line.split("=", 1)[1], 0)
            elif line == "Language=English":
                text = []
    return messages


def formatted(text, strings):
    """The text as FormatMessage makes it of the strings: %n breaks a line, %0 ends the text,
    %1 to %99 insert a string."""
    text = text.split("%0", 1)[0]
    return re.sub(r"%(\d+|n)", lambda m: "\n" if m[1] == "n" else strings[int(m[1]) - 1], text)


def table_messages(data):
    """{id: text} of a MESSAGE_RESOURCE_DATA: its blocks of ids, and an entry for each id of
    its length, its flags (1 for Unicode) and its text, which may end with NULs."""
    messages = {}
    (blocks,) = struct.unpack_from("<I", data, 0)
    for block in range(blocks):
        low, high, entry = struct.unpack_from("<III", data, 4 + 12 * block)
        for id in range(low, high + 1):
            length, flags = struct.unpack_from("<HH", data, entry)
            raw = data[entry + 4:entry + length]
            text = (raw.decode("utf-16-le") if flags & 1 else
                    "(not Unicode) " + raw.decode("latin-1")).rstrip("\0")
            # The compiler ends the text's last line, as every line, with its own line break (windmc
            # "\n", mc "\r\n"), which %0 keeps out of what FormatMessage makes.
            messages[id] = re.sub(r"\r?\n$", "", text)
            entry += length
    return messages


def main():
    dll, source = sys.argv[1:3]
    with open(dll, "rb") as file:
        image = Image(file.read())
    failures = []
    pe = struct.unpack_from("<I", image.data, 0x3C)[0]
    (entry,) = struct.unpack_from("<I", image.data, pe + 24 + 16)
    if entry != 0:
        failures.append(f"has an entry point, at {entry:#x}")
    if image.imports():
        failures.append(f"imports {' '.join(image.imports())}")
    resources = image.resources()
    if [(kind, name) for kind, name, _ in resources] != [(RT_MESSAGETABLE, 1)]:
        failures.append(f"expected the message table as the one resource, found "
                        f"{[(kind, name) for kind, name, _ in resources]}")
    else:
        built, written = table_messages(resources[0][2]), source_messages(source)
        if not written:
            failures.append(f"no messages in {source}")
        for id in sorted(set(built) | set(written)):
            if built.get(id) != written.get(id):
                failures.append(f"message {id} is {built.get(id)!r}, {source} gives "
                                f"{written.get(id)!r}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"messages {' '.join(map(str, sorted(built)))}; no imports, no entry point; "
              f"{len(image.data)} bytes")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

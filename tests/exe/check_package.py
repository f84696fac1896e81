#!/usr/bin/env python3
"""Checks the release zip: it holds buttonlid.exe and buttonlid-messages.dll exactly as built,
README.md and the pages of docs/ beside it, LICENSE and the administrative template, and nothing
else, and the .sha256 beside it is the zip's, in the format of sha256sum. The DLL is taken from
beside the exe."""

import hashlib
import os
import sys
import zipfile


def main():
    package, exe, readme, licence = sys.argv[1:5]
    failures = []
    with zipfile.ZipFile(package) as archive:
        # The folder en-US has an entry of its own, which holds nothing to compare.
        names = sorted(name for name in archive.namelist() if not name.endswith("/"))
        # The README's links lead into docs/: every page of it, as in the sources.
        docs = os.path.join(os.path.dirname(readme), "docs")
        pages = [(f"docs/{page}", os.path.join(docs, page)) for page in sorted(os.listdir(docs))]
        if names != sorted(["LICENSE", "README.md", "buttonlid-messages.dll", "buttonlid.admx",
                            "buttonlid.exe", "en-US/buttonlid.adml", *(name for name, _ in pages)]):
            failures.append(f"holds {names}")
        messages = os.path.join(os.path.dirname(exe), "buttonlid-messages.dll")
        for name, source in (("buttonlid.exe", exe), ("buttonlid-messages.dll", messages),
                             ("README.md", readme), ("LICENSE", licence), *pages):
            with open(source, "rb") as file:
                if name in names and archive.read(name) != file.read():
                    failures.append(f"{name} differs from {source}")
    with open(package, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()
    with open(package + ".sha256") as file:
        checksum = file.read()
    if checksum != f"{digest}  {os.path.basename(package)}\n":
        failures.append(f"{package}.sha256 is {checksum!r}, not the zip's SHA-256 as sha256sum prints it")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{os.path.basename(package)}: {' '.join(names)}; sha256 {digest}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

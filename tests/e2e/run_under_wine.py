#!/usr/bin/env python3
"""Runs one Windows test program under Wine in a prefix of its own, prints what it printed and
exits with its status."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "simulated"))
from wine_machine import Wine, run_to_files, windows_path  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("program", "powrprof", "work"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    wine = Wine(options.work, options.powrprof)
    wine.start()
    try:
        out, err, status = run_to_files([wine.wine, windows_path(options.program)], wine.env)
    finally:
        wine.stop()
    sys.stdout.write(out.decode(errors="replace").replace("\r\n", "\n"))
    sys.stderr.write(err.decode(errors="replace"))
    sys.exit(status)


if __name__ == "__main__":
    main()

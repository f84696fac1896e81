#!/usr/bin/env python3
"""Measures what `buttonlid run` adds to starting a command: the mean time of a run of a trivial
command through buttonlid, and of the same command started directly, both from the Unix side on a
simulated machine under Wine, and their ratio."""

import argparse
import os
import statistics
import time

from wine_machine import (OWN_POWRPROF, SimulatedMachine, Wine, lost_starts, run_to_files,
                          split_wine_lines, windows_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("exe", "launcher", "child", "powrprof", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--runs", type=int, default=20)
    options = parser.parse_args()
    wine = Wine(options.work, options.powrprof, desktop=options.child)
    wine.start()
    try:
        machine = SimulatedMachine()
        machine.attach(wine, os.path.join(options.work, "machine"), options.exe, options.launcher,
                       "measure")
        machine.schemes()
        _, env = machine.tool_command((), OWN_POWRPROF, None, None, None, machine.exit_file)
        child = windows_path(options.child)
        times = {"direct": [], "run": []}
        lost = 0
        while min(len(samples) for samples in times.values()) < options.runs:
            for kind, command in (("direct", [child]), ("run", [windows_path(options.exe), "run",
                                                                  child])):
                started = time.monotonic()
                _, err, status = run_to_files([wine.wine, *command], env)
                elapsed = time.monotonic() - started
                said = split_wine_lines(err)[1]
                if status != 0 and lost_starts(said):
                    lost += 1  # Wine lost the start: not a time of buttonlid's
                    continue
                if status != 0:
                    raise SystemExit(f"{' '.join(command)} exited with {status}: {err!r}")
                times[kind].append(elapsed)
        # Wine ends processes on a 50 ms beat, so the times come in steps of it: the mean says more
        # than the median.
        direct, run = (statistics.mean(times[kind]) for kind in ("direct", "run"))
        print(f"run start-up: {run * 1000:.0f} ms through buttonlid run, {direct * 1000:.0f} ms "
              f"directly, ratio {run / direct:.2f} (means of {options.runs}; {lost} starts that "
              f"Wine lost left out)")
    finally:
        wine.stop()


if __name__ == "__main__":
    main()

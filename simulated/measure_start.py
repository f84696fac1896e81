#!/usr/bin/env python3
"""Measures, on a simulated machine under Wine, timed inside Wine by start_timer.exe, what starting
`buttonlid show` costs against a program that makes only the calls that show needs, and against a
trivial exe that imports ole32, and what `buttonlid run` of a
trivial command costs against a program that only starts it and waits for it: each the median of
the ratios of pairs started in turn, and beside them the trivial exe against itself, as a control
of how far two equal programs may seem apart."""

import argparse
import os
import statistics

from wine_machine import OWN_POWRPROF, SimulatedMachine, Wine, run_to_files, windows_path


def timed_pairs(wine, env, timer, pairs, a, b, exits):
    """The times of A and of B, in microseconds, and how many starts Wine lost. `exits` are the
    codes that A and B must exit with, to be sure that they did their work."""
    out, err, status = run_to_files([wine.wine, windows_path(timer), str(pairs), a, b], env,
                                    timeout=60 + pairs * 10)
    words = out.decode().split()
    if status != 0 or len(words) != 2 * pairs + 5:
        raise SystemExit(f"start_timer {a} {b} failed (status {status}): {err!r}")
    if [int(word) for word in words[-4:-2]] != list(exits):
        raise SystemExit(f"{a} and {b} exited with {' '.join(words[-4:-2])}, not "
                         f"{' '.join(map(str, exits))}")
    numbers = [int(word) for word in words[:-5]]
    return numbers[0::2], numbers[1::2], int(words[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("exe", "timer", "trivial", "show-floor", "launch-and-wait", "child", "powrprof",
                 "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--pairs", type=int, default=100)
    options = parser.parse_args()
    wine = Wine(options.work, options.powrprof, desktop=options.child)
    wine.start()
    try:
        machine = SimulatedMachine()
        # The timer stands where the launcher would: it starts the exe itself.
        machine.attach(wine, os.path.join(options.work, "machine"), options.exe, options.timer,
                       "measure")
        machine.schemes()
        _, env = machine.tool_command((), OWN_POWRPROF, None, None, None, machine.exit_file)
        exe, child = windows_path(options.exe), windows_path(options.child)
        show, trivial = f"{exe} show", windows_path(options.trivial)
        show_floor = windows_path(options.show_floor)
        run, floor = f"{exe} run {child}", f"{windows_path(options.launch_and_wait)} {child}"
        # The machine's load drifts over a run, and with it every start's time: a ratio within
        # each pair, of two starts next to each other, cancels it, and their median is steadier
        # than their mean (seen over repeated runs of the control).
        ratios, lost = [], 0
        # show and its floor exit with the settings code of the machine's active scheme,
        # 3 3 1 1 1 1; run and the launch-and-wait with the child's 0.
        for a, b, exits in ((show, show_floor, (0x331111, 0x331111)), (show, trivial, (0x331111, 0)),
                            (run, floor, (0, 0)), (trivial, trivial, (0, 0))):
            times_a, times_b, lost_here = timed_pairs(wine, env, options.timer, options.pairs,
                                                      a, b, exits)
            ratios.append(statistics.median([x / y for x, y in zip(times_a, times_b)]))
            lost += lost_here
        print(f"show start-up: ratio {ratios[0]:.2f} against a program that makes only its calls, "
              f"{ratios[1]:.2f} against a trivial ole32 exe; run of a trivial command: ratio "
              f"{ratios[2]:.2f} against a program that starts it and waits (control, the trivial "
              f"exe against itself: {ratios[3]:.2f}; medians of the ratios of "
              f"{options.pairs} pairs timed inside Wine; {lost} starts that Wine lost made again)")
    finally:
        wine.stop()


if __name__ == "__main__":
    main()

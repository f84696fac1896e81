#!/usr/bin/env python3
"""Measures, on a simulated machine under Wine, what the follow step of a hold that nothing
disturbs costs: the power-library calls per minute of `buttonlid run --for` a few seconds, without
a battery floor, with `--battery-floor 20` and with `--on mains`, as the simulated library counts the calls that it
answers (BUTTONLID_SIM_CALLS). The calls of the follow step are those between the join and the
leave: the library's calls come in bursts, one as the run starts and joins, one for each second's
follow, and one as it leaves."""

import argparse
import collections
import os

from wine_machine import SimulatedMachine, Wine, windows_path

# A pause this long between two calls ends a burst: the calls of one step come within
# milliseconds of each other, and the steps a second apart.
BURST_GAP_MS = 300


def bursts(calls_file):
    """The calls that the run answered, in bursts: lists of function names, each with the time of
    its first call in milliseconds."""
    with open(calls_file) as file:
        calls = [line.split() for line in file if line.strip()]
    pids = {pid for _, pid, _ in calls}
    if len(pids) != 1:
        raise SystemExit(f"calls from {len(pids)} processes, not from the run's alone")
    found, last = [], None
    for ms, _, function in calls:
        ms = int(ms)
        if last is None or ms - last >= BURST_GAP_MS:
            found.append((ms, []))
        found[-1][1].append(function)
        last = ms
    return found


def follow_cost(machine, seconds, options):
    """The calls per minute of the run's follow steps, how many steps, and a step's calls."""
    calls_file = os.path.join(machine.work, "calls-counted.txt")
    if os.path.exists(calls_file):
        os.remove(calls_file)
    machine.forget_hold()
    arguments = ["run", "--for", f"{seconds}s", *options]
    result = machine.run_tool(*arguments, env={"BUTTONLID_SIM_CALLS": windows_path(calls_file)},
                              seconds=seconds + 30)
    if result.code != 0:
        raise SystemExit(f"buttonlid {' '.join(arguments)} exited with {result.code}: "
                         f"{result.err!r}")
    found = bursts(calls_file)
    # The first burst starts and joins, the last leaves at the deadline; each of the others is
    # one follow step. From the start of one step to the start of the next is what a step costs
    # in time: the last step's next is the leave, which comes at the deadline instead.
    steps = found[1:-1]
    if len(steps) < seconds // 2:
        raise SystemExit(f"{len(steps)} follow steps in {seconds} s: {found!r}")
    span_ms = steps[-1][0] - steps[0][0]
    count = sum(len(calls) for _, calls in steps[:-1])
    kinds = collections.Counter(function for _, calls in steps for function in calls)
    step = ", ".join(f"{function} {n / len(steps):g}" for function, n in sorted(kinds.items()))
    return count * 60000 / span_ms, len(steps), step


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("exe", "launcher", "child", "powrprof", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--seconds", type=int, default=12)
    options = parser.parse_args()
    wine = Wine(options.work, options.powrprof, desktop=options.child)
    wine.start()
    try:
        machine = SimulatedMachine()
        machine.attach(wine, os.path.join(options.work, "follow"), options.exe, options.launcher,
                       "measure")
        # A laptop on mains: the floor's read finds it above the floor, and the hold holds.
        machine.schemes(battery="on-mains 80")
        said = []
        # A floor reads the power supply each second; so does idle held on one source alone.
        for which, options_ in (("without a floor", []),
                                ("with --battery-floor 20", ["--battery-floor", "20"]),
                                ("with --on mains", ["--on", "mains"])):
            per_minute, steps, step = follow_cost(machine, options.seconds, options_)
            said.append(f"{per_minute:.0f} {which} ({steps} steps; a step: {step})")
        print("follow step of a hold that nothing disturbs: power-library calls per minute, "
              + "; ".join(said))
    finally:
        wine.stop()


if __name__ == "__main__":
    main()

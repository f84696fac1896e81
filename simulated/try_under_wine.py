#!/usr/bin/env python3
"""Shows buttonlid's main job on a simulated machine under Wine: the active scheme's six button and
lid actions, "buttonlid block", the scheme blocked, "buttonlid restore" with the code that block
printed, and the scheme as it was."""

import argparse
import os

from wine_machine import SETTINGS, SimulatedMachine, Wine


def show(machine, title):
    schemes, active = machine.read_state()
    print(f"{title} (active scheme: {active})")
    for setting, value in zip(SETTINGS, schemes[active]):
        print(f"    {setting:16} {value}")
    print()


def run(machine, *arguments):
    print("> buttonlid " + " ".join(arguments))
    result = machine.run_tool(*arguments)
    print(result.out.decode().replace("\r\n", "\n") + result.err.decode().replace("\r\n", "\n"),
          end="")
    signed = result.code - (1 << 32) if result.code >= 1 << 31 else result.code
    print(f"exit code {signed}\n")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("exe", "launcher", "powrprof", "work"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    wine = Wine(options.work, options.powrprof)
    wine.start()
    try:
        machine = SimulatedMachine()
        machine.attach(wine, os.path.join(options.work, "machine"), options.exe, options.launcher,
                       "try.sh")
        machine.schemes()
        show(machine, "Before")
        block = run(machine, "block")
        show(machine, "Blocked")
        code = block.out.decode().split()[-1]
        run(machine, "restore", code)
        show(machine, "Restored")
    finally:
        wine.stop()


if __name__ == "__main__":
    main()

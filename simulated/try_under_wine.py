#!/usr/bin/env python3
"""Shows buttonlid's main job on a simulated machine under Wine: "buttonlid status", then
"buttonlid run" holding the buttons and the lid for a short command, "buttonlid status" while it
runs, and "buttonlid status" after, with the six actions as they were."""

import argparse
import os

from wine_machine import SimulatedMachine, Wine, wait_for, windows_path


def show(result, command):
    print(f"> buttonlid {command}")
    print((result.out + result.err).decode().replace("\r\n", "\n"), end="")
    signed = result.code - (1 << 32) if result.code >= 1 << 31 else result.code
    print(f"exit code {signed}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("exe", "launcher", "child", "powrprof", "work"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    wine = Wine(options.work, options.powrprof, desktop=options.child)
    wine.start()
    try:
        machine = SimulatedMachine()
        machine.attach(wine, os.path.join(options.work, "machine"), options.exe, options.launcher,
                       "try.sh")
        machine.schemes()
        machine.forget_hold()
        show(machine.run_tool("status"), "status")

        # The command: the test helper, which waits until it is told to end, as an install would.
        go = os.path.join(machine.work, "go")
        command = f"run {windows_path(options.child)} working"
        run = machine.start_tool("run", *command.split(" "),
                                 env={"CHILD_WAIT_FOR": windows_path(go)})
        wait_for(lambda: "child ran" in machine.log_lines(), "the command to run", 60)
        show(machine.run_tool("status"), "status   (while the command runs)")
        open(go, "w").close()
        show(run.finish(), command)
        show(machine.run_tool("status"), "status")
    finally:
        wine.stop()


if __name__ == "__main__":
    main()

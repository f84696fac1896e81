"""A simulated Windows machine under Wine: a private prefix whose System32 powrprof.dll is the
simulated power library, power schemes in that library's state file, and the real buttonlid.exe
run through a launcher that reports its whole 32-bit exit code."""

import os
import pty
import select
import shutil
import subprocess
import sys
import time

SCHEME_IDS = {
    "balanced": "381b4222-f694-41f0-9685-ff5bb260df2e",
    "high": "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
}
SETTINGS = ["power button AC", "power button DC", "lid AC", "lid DC", "sleep button AC",
            "sleep button DC"]
OWN_POWRPROF = "mscoree,mshtml=;powrprof=n"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_program(*names):
    for name in names:
        found = shutil.which(name) or os.path.join("/usr/lib/wine", name)
        if os.path.exists(found):
            return found
    sys.exit(f"{names[0]} not found: install Debian's wine64 package")


class Wine:
    """One prefix and one server for a whole run."""

    def __init__(self, work, powrprof):
        self.prefix = os.path.abspath(os.path.join(work, "prefix"))
        self.powrprof = powrprof
        self.wine = wine_program("wine64")
        self.server = wine_program("wineserver64", "wineserver")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")

    def start(self):
        fresh = not os.path.exists(os.path.join(self.prefix, "system.reg"))
        os.makedirs(self.prefix, exist_ok=True)
        if fresh:
            # Without a display, windows can still be made with Wine's null graphics driver; the
            # desktop that the new prefix has started already must start again to use it.
            self.quietly("reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Graphics", "/d",
                         "null", "/f")
            self.stop()
        subprocess.run([self.server, "-p"], env=self.env)  # fails only if one runs already
        # The first program starts Wine's services, which keep the streams they inherit: give
        # them none that anybody reads.
        self.quietly("cmd", "/c", "exit")
        shutil.copyfile(self.powrprof, self.system32("powrprof.dll"))

    def quietly(self, *command):
        subprocess.run([self.wine, *command], env=self.overrides("mscoree,mshtml="),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=300)

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env)
        subprocess.run([self.server, "-w"], env=self.env)

    def system32(self, name):
        return os.path.join(self.prefix, "drive_c", "windows", "system32", name)

    def overrides(self, value):
        return dict(self.env, WINEDLLOVERRIDES=value)


class Result:
    def __init__(self, out, err, code):
        self.out, self.err, self.code = out, err, code


class SimulatedMachine:
    """The power schemes in a state file of the simulated library, and the log of its calls."""

    def attach(self, wine, work, exe, launcher):
        self.wine, self.exe, self.launcher = wine, exe, launcher
        self.work = work
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.state = os.path.join(self.work, "state.txt")
        self.log = os.path.join(self.work, "calls.log")
        self.exit_file = os.path.join(self.work, "exit.txt")

    def schemes(self, active="balanced", fail=(), reapply=0, **schemes):
        """Sets up the machine afresh: schemes by name with their six values, the failing reads or
        writes (position counted from 1, status) and what the re-apply answers."""
        schemes = {"balanced": [3, 3, 1, 1, 1, 1], "high": [4] * 6, **schemes}
        with open(self.state, "w") as file:
            for name, slots in schemes.items():
                file.write(f"scheme {SCHEME_IDS[name]} {name} {' '.join(map(str, slots))}\n")
            file.write(f"active {SCHEME_IDS[active]}\n")
            for position, status in fail:
                file.write(f"fail {position} {status}\n")
            file.write(f"reapply {reapply}\naccesses 0\n")
        if os.path.exists(self.log):
            os.remove(self.log)

    def read_state(self):
        found, active = {}, None
        with open(self.state) as file:
            for line in file:
                words = line.split()
                if words[0] == "scheme":
                    found[words[2]] = [int(word) for word in words[3:]]
                elif words[0] == "active":
                    active = next(name for name, id in SCHEME_IDS.items() if id == words[1])
        return found, active

    def scheme(self, name="balanced"):
        return self.read_state()[0][name]

    def make_active(self, name):
        with open(self.state) as file:
            text = [line for line in file if not line.startswith("active ")]
        with open(self.state, "w") as file:
            file.writelines(text + [f"active {SCHEME_IDS[name]}\n"])

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as file:
            return file.read().splitlines()

    def run_tool(self, *arguments, overrides=OWN_POWRPROF, exe=None, command=None, env=None,
                 terminal=False):
        """Runs buttonlid.exe with the arguments, or another command line, under the launcher.
        With `terminal`, it runs in a terminal of its own, so that Wine gives it a console; its
        output is then the terminal's, escape sequences and all, and comes back as `out`."""
        env = dict(self.wine.overrides(overrides), BUTTONLID_SIM_STATE=windows_path(self.state),
                   BUTTONLID_SIM_LOG=windows_path(self.log),
                   BUTTONLID_EXIT_FILE=windows_path(self.exit_file), **(env or {}))
        command = [self.wine.wine, windows_path(self.launcher),
                   *(command or [windows_path(exe or self.exe), *arguments])]
        if terminal:
            out, err, status = run_in_terminal(command, env)
        else:
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=60)
            out, err, status = done.stdout, done.stderr, done.returncode
        with open(self.exit_file) as file:
            code = int(file.read())
        if code & 0xFF != status:
            raise AssertionError(f"launcher exit status {status} for exit code {code}")
        return Result(out, err, code)


def run_in_terminal(command, env, timeout=60):
    controller, terminal = pty.openpty()
    process = subprocess.Popen(command, env=env, stdin=terminal, stdout=terminal, stderr=terminal,
                               start_new_session=True)
    os.close(terminal)
    out = b""
    deadline = time.monotonic() + timeout
    while select.select([controller], [], [], max(0, deadline - time.monotonic()))[0]:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal's last user has gone
            break
        if not chunk:
            break
        out += chunk
    os.close(controller)
    return out, b"", process.wait(timeout=max(1, deadline - time.monotonic()))

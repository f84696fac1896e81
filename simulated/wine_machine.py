"""A simulated Windows machine under Wine: a private prefix whose System32 powrprof.dll is the
simulated power library, power schemes in that library's state file, and the real buttonlid.exe
run through a launcher that reports its whole 32-bit exit code."""

import glob
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SCHEME_IDS = {
    "balanced": "381b4222-f694-41f0-9685-ff5bb260df2e",
    "high": "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
}
SETTINGS = ["power button AC", "power button DC", "lid AC", "lid DC", "sleep button AC",
            "sleep button DC"]
OWN_POWRPROF = "mscoree,mshtml=;powrprof=n"
EVERY = 0  # the nth call that a failure names: every such call
HOLD_KEY = "HKLM\\SOFTWARE\\buttonlid"  # where buttonlid keeps the record of a hold


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(condition, what, seconds=20):
    """Waits until `condition()` holds, looking every 50 ms; after `seconds`, fails and says what
    it waited for. Every wait of the harness and the tests is this one, for an event that comes."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {seconds} s for {what}")
        time.sleep(0.05)


def wine_program(*names):
    for name in names:
        found = shutil.which(name) or os.path.join("/usr/lib/wine", name)
        if os.path.exists(found):
            return found
    sys.exit(f"{names[0]} not found: install Debian's wine64 package")


class Wine:
    """One prefix and one server for a whole run."""

    def __init__(self, work, powrprof, desktop=None):
        """`desktop`, if given, is the test helper that keeps Wine's desktop open meanwhile."""
        self.prefix = os.path.abspath(os.path.join(work, "prefix"))
        self.powrprof, self.desktop = powrprof, desktop
        self.wine = wine_program("wine64")
        self.server = wine_program("wineserver64", "wineserver")
        # Only Wine's error channel: what it says when a start goes wrong.
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all,err+all")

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
        if self.desktop:
            self.keep_desktop()

    def keep_desktop(self):
        """Starts the helper that keeps a window, and so Wine's desktop, open until the server
        stops: otherwise each run that makes a window may start the desktop again, which then
        holds that run's output streams open, and under load starts too late for the window."""
        ready = os.path.join(self.prefix, "desktop-ready.txt")
        for start in range(1, STARTS + 1):
            if os.path.exists(ready):
                os.remove(ready)
            keeper = subprocess.Popen(
                [self.wine, windows_path(self.desktop)],
                env=dict(self.env, CHILD_THEN="desktop", CHILD_READY=windows_path(ready)),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: keeper.poll() is not None or (
                os.path.exists(ready) and open(ready).read().endswith("\n")),
                "the desktop keeper to say whether it has a window", 60)
            said = open(ready).read().strip() if os.path.exists(ready) else None
            if said == "window":
                return
            if said is None and keeper.poll() is not None and start < STARTS:
                note_start_tried_again("setting up Wine", "the desktop keeper")
                continue
            raise AssertionError(f"the desktop keeper has no window: {said or 'it did not start'}")

    def quietly(self, *command, may_fail=False):
        """Runs a Wine program for its effect; with `may_fail`, tells whether it succeeded. Its
        output goes to files, not pipes, since the services that the first program starts keep
        what they inherit open."""
        for start in range(1, STARTS + 1):
            out, err, status = run_to_files([self.wine, *command],
                                            self.overrides("mscoree,mshtml="), timeout=300)
            printed, said = split_wine_lines(out + err)
            if lost_starts(said) and start < STARTS:
                note_start_tried_again("setting up Wine", command[0])
                continue
            if status == 0 or may_fail:
                return status == 0
            raise AssertionError(f"{' '.join(command)} failed under Wine (status {status}): "
                                 f"{printed!r}; Wine said: {'; '.join(said) or '-'}")

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env)
        subprocess.run([self.server, "-w"], env=self.env)

    def system32(self, name):
        return os.path.join(self.prefix, "drive_c", "windows", "system32", name)

    def overrides(self, value):
        return dict(self.env, WINEDLLOVERRIDES=value)


class Result:
    def __init__(self, out, err, code, label=None, command=None, outcome=(), said=(), status=0):
        self.out, self.err, self.code = out, err, code
        self.label, self.command, self.outcome, self.said = label, command, outcome, said
        self.status = status

    def check(self):
        """Reads the exit code from what the launcher wrote, or says why there is none; and in
        `ctrl_c` how each Ctrl+C that it pressed went ("0" for one pressed)."""
        said = "; ".join(self.said) or "-"
        pairs = list(zip(self.outcome[::2], self.outcome[1::2]))
        self.ctrl_c = [value for word, value in pairs if word == "ctrl-c"]
        if pairs and pairs[-1][0] == "ended-after":
            raise AssertionError(f"{self.label}: {' '.join(self.command[1:])} had not ended after "
                                 f"{pairs[-1][1]} ms, and the launcher ended it; Wine said: {said}")
        if not self.outcome:
            raise AssertionError(f"{self.label}: could not start {' '.join(self.command)} "
                                 f"(status {self.status}); Wine said: {said}")
        if self.outcome[-2] != "exit":
            raise AssertionError(f"{self.label}: could not start {' '.join(self.command[1:])}: "
                                 f"{' '.join(self.outcome[-3:])}; Wine said: {said}")
        self.code = int(self.outcome[-1])
        # Wine passes on the low byte of the code, and 1 for a code whose low byte alone is 0.
        low = self.code & 0xFF
        if self.status != (1 if low == 0 and self.code != 0 else low):
            raise AssertionError(f"launcher exit status {self.status} for exit code {self.code}")
        return self


class Started:
    """A run in the background, its output in files."""

    def __init__(self, machine, command, env, exit_file):
        self.machine, self.command, self.exit_file = machine, command, exit_file
        if os.path.exists(exit_file):
            os.remove(exit_file)
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.process = subprocess.Popen([machine.wine.wine, *command], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.out,
                                        stderr=self.err)
        machine.background.add(self)

    def done(self):
        """Whether it has ended, without waiting."""
        return self.process.poll() is not None

    def finish(self, timeout=60):
        status = self.process.wait(timeout=timeout)
        self.machine.background.discard(self)
        outputs = []
        for file in (self.out, self.err):
            file.seek(0)
            outputs.append(file.read())
            file.close()
        result, _ = self.machine.outcome(self.command, *outputs, status, self.exit_file)
        return result.check()


class SimulatedMachine:
    """The power schemes in a state file of the simulated library, and the log of its calls."""

    def attach(self, wine, work, exe, launcher, label):
        """`label` names the runs in what the machine reports: the test, or the demo."""
        self.wine, self.exe, self.launcher, self.label = wine, exe, launcher, label
        self.work = work
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.state = os.path.join(self.work, "state.txt")
        self.log = os.path.join(self.work, "calls.log")
        self.events = os.path.join(self.work, "events.txt")
        self.inbox = os.path.join(self.work, "inbox")
        os.makedirs(self.inbox)
        self.exit_file = os.path.join(self.work, "exit.txt")
        self.background = set()  # the runs started and not yet finished
        self.changes = 0
        # Whether something since the last look may have left the hold's record in the registry.
        self.hold_may_stand = False

    def schemes(self, active="balanced", fail=(), reapply=0, ctrl_c_at=None,
                modern_standby=False, switch_at=None, battery=None, **schemes):
        """Sets up the machine afresh: schemes by name with their six values, the failing reads or
        writes, what the re-apply answers, the read or write that waits, once begun, for a Ctrl+C
        to reach its process, whether the machine has Modern Standby, and (call, scheme) a switch
        of the active scheme made before that read or write; the battery as the library's
        battery line gives it ("on-battery 15", "on-mains 80"), none if not given. A call is named as the library's
        state file names it, "WriteDC balanced lid" or "ReadAC balanced power=0", with the first
        call that matches meant: a failure is (call, status) or (call, status, nth) for the nth,
        or for every one with EVERY. Each scheme's sleep timeouts are 1800 s on mains and 900 s on
        battery."""
        schemes = {"balanced": [3, 3, 1, 1, 1, 1], "high": [4] * 6, **schemes}
        # Replaced whole, as apply() and the library replace it: a library call of a process still
        # at work must never read half of it, and write that half back as the state.
        with open(self.state + ".py", "w") as file:
            for name, slots in schemes.items():
                file.write(f"scheme {SCHEME_IDS[name]} {name} {' '.join(map(str, slots))}\n")
            file.write(f"active {SCHEME_IDS[active]}\n")
            for call, status, *nth in fail:
                file.write(f"fail {call} {status} {nth[0] if nth else 1}\n")
            file.write(f"reapply {reapply}\n")
            if ctrl_c_at:
                file.write(f"ctrl-c-at {ctrl_c_at}\n")
            if modern_standby:
                file.write("modern-standby 1\n")
            if battery:
                file.write(f"battery {battery}\n")
            if switch_at:
                file.write(f"switch-at {switch_at[0]} {switch_at[1]}\n")
        os.replace(self.state + ".py", self.state)
        for path in (self.log, self.events, *glob.glob(os.path.join(self.inbox, "*"))):
            if os.path.exists(path):
                os.remove(path)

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

    def sleep_after(self, name="balanced"):
        """The scheme's sleep timeouts, on mains and on battery, in seconds."""
        with open(self.state) as file:
            for line in file:
                words = line.split()
                if words[:2] == ["sleep-after", SCHEME_IDS[name]]:
                    return [int(words[2]), int(words[3])]
        return [1800, 900]

    def make_active(self, name):
        self.change_state(f"active {name}")

    def set_battery(self, battery):
        """The power source and the charge, as the battery line gives them ("on-battery 10",
        "on-mains 50", "none"), as the cable or the charge would change them."""
        self.change_state(f"battery {battery}")

    def delete_scheme(self, name):
        """Deletes a scheme, as `powercfg /delete` would."""
        self.change_state(f"delete {name}")

    def set_value(self, scheme, slot, value):
        """Changes one value as a person in the Control Panel would, while the tool runs."""
        self.change_state(f"value {scheme} {slot} {value}")

    def change_state(self, change):
        """Makes a change in the library's words ("active NAME", "value NAME SLOT VALUE", "delete
        NAME", "battery on-battery 10") and returns once it is made. While a run goes on in the background, the change goes
        into the library's inbox and is made by the library itself, under its mutex, at its next
        call, which announces it: a call that has the state loaded cannot save it again without
        the change. Otherwise no process can use the library, and the change goes into the state
        file at once."""
        if not self.background:
            self.apply(change)
            return
        self.changes += 1
        name = f"{self.changes:04}"
        path = os.path.join(self.inbox, name)
        with open(path + ".part", "w") as file:
            file.write(change + "\n")
        os.replace(path + ".part", path + ".txt")  # whole, or not at all, for the library
        wait_for(lambda: f"applied {name}" in self.events_seen(),
                 f"the simulated library to apply {change!r}")

    def apply(self, change):
        """The change as the library makes it, into the state file, replaced whole as the library
        does, so that a reader sees the old state or the new one."""
        words = change.split()
        with open(self.state) as file:
            before = file.readlines()
        after = []
        if words[0] == "battery":
            before = [line for line in before if not line.startswith("battery ")]
            if words[1] != "none":
                after.append(change + "\n")
        for line in before:
            fields = line.split()
            if words[0] == "active" and fields[0] == "active":
                line = f"active {SCHEME_IDS[words[1]]}\n"
            elif fields[0] == "scheme" and fields[2] == words[1]:
                if words[0] == "delete":
                    continue
                if words[0] == "value":
                    fields[3 + int(words[2])] = words[3]
                    line = " ".join(fields) + "\n"
            after.append(line)
        with open(self.state + ".py", "w") as file:
            file.writelines(after)
        os.replace(self.state + ".py", self.state)

    def events_seen(self):
        """The whole lines of the library's events file."""
        if not os.path.exists(self.events):
            return []
        with open(self.events, newline="") as file:
            return [line.rstrip("\r") for line in file.read().split("\n")[:-1]]

    def forget_hold(self):
        self.wine.quietly("reg", "delete", HOLD_KEY, "/f", may_fail=True)
        self.hold_may_stand = False

    def hold_recorded(self):
        recorded = self.wine.quietly("reg", "query", HOLD_KEY, may_fail=True)
        self.hold_may_stand = recorded
        return recorded

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as file:
            return file.read().splitlines()

    def tool_command(self, arguments, overrides, exe, command, env, exit_file, line=None):
        env = dict(self.wine.overrides(overrides), BUTTONLID_SIM_STATE=windows_path(self.state),
                   BUTTONLID_SIM_LOG=windows_path(self.log),
                   BUTTONLID_SIM_EVENTS=windows_path(self.events),
                   BUTTONLID_SIM_INBOX=windows_path(self.inbox),
                   BUTTONLID_EXIT_FILE=windows_path(exit_file), **(env or {}))
        # Only run makes a record; a command that may start one is taken to leave it.
        words = [*arguments, *(command or []), *(line or "").split()]
        if "run" in words:
            self.hold_may_stand = True
        if line is not None:
            # Words from Unix reach Windows quoted by Wine: a line exactly as typed goes by file.
            line_file = exit_file + ".line"
            with open(line_file, "w", encoding="utf-8") as file:
                file.write(f"{windows_path(exe or self.exe)} {line}")
            env["LAUNCHER_COMMAND_FILE"] = windows_path(line_file)
            return [windows_path(self.launcher)], env
        return [windows_path(self.launcher),
                *(command or [windows_path(exe or self.exe), *arguments])], env

    def run_tool(self, *arguments, overrides=OWN_POWRPROF, exe=None, command=None, env=None,
                 terminal=False, cwd=None, line=None, seconds=None):
        """Runs buttonlid.exe with the arguments, or with `line` after its name exactly as typed,
        or another command line, under the launcher. With `terminal`, it runs in a terminal of its
        own, so that Wine gives it a console; its output is then the terminal's, escape sequences
        and all, and comes back as `out`. `cwd` is the current folder it starts in. With
        `seconds`, a run that takes longer is ended by the launcher, and fails. A start that Wine
        lost before anything ran is tried again, a few times at most."""
        if seconds is not None:
            env = dict(env or {}, LAUNCHER_END_AFTER_MS=str(seconds * 1000))
        command, env = self.tool_command(arguments, overrides, exe, command, env, self.exit_file,
                                         line)
        before = self.snapshot()
        for start in range(1, STARTS + 1):
            self.restore_snapshot(before)
            if terminal:
                out, err, status = run_in_terminal([self.wine.wine, *command], env, cwd=cwd)
            else:
                out, err, status = run_to_files([self.wine.wine, *command], env, cwd=cwd)
            result, lost = self.outcome(command, out, err, status, self.exit_file)
            if lost and start < STARTS:
                # The launcher was lost before it ran, or a process that the run started was:
                # the run is made again from the same state.
                note_start_tried_again(self.label, "a process of " + " ".join(command))
                continue
            return result.check()

    def start_tool(self, name, *arguments, overrides=OWN_POWRPROF, exe=None, command=None,
                   env=None, line=None):
        """Starts a run in the background, beside others; `finish` on what it returns waits for
        its end and gives its result. Only the launcher tries a lost start again here, since the
        other runs go on meanwhile."""
        exit_file = os.path.join(self.work, f"exit-{name}.txt")
        command, env = self.tool_command(arguments, overrides, exe, command, env, exit_file, line)
        return Started(self, command, env, exit_file)

    def outcome(self, command, out, err, status, exit_file):
        """The result of one run, and whether Wine lost a start in it that nobody tried again."""
        out, said_out = split_wine_lines(out)
        err, said_err = split_wine_lines(err)
        said = said_out + said_err
        report(said, f"{self.label}: Wine said, running {' '.join(command)}:")
        lost = lost_starts(said)
        outcome = []
        if os.path.exists(exit_file):
            with open(exit_file) as file:
                outcome = file.read().split()
        retried = outcome.count("retried")
        for error in outcome[1::2][:retried]:
            note_start_tried_again(self.label, command[1], error)
        return Result(out, err, None, self.label, command, outcome, said, status), lost > retried

    def snapshot(self):
        """The simulated machine's files as they are."""
        contents = {}
        for path in (self.state, self.log, self.events):
            if os.path.exists(path):
                with open(path, "rb") as file:
                    contents[path] = file.read()
        return contents

    def restore_snapshot(self, contents):
        for path in (self.state, self.log, self.events, self.exit_file):
            if path in contents:
                # Only where it changed, and replaced whole: a run in the background may be
                # reading the state at this moment, and would save what half of it it read.
                if self.snapshot().get(path) != contents[path]:
                    with open(path + ".snapshot", "wb") as file:
                        file.write(contents[path])
                    os.replace(path + ".snapshot", path)
            elif os.path.exists(path):
                os.remove(path)

# How many times a start that Wine lost is made in all, and how many needed another try.
STARTS = 4
starts_tried_again = []
# Lines of Wine's debug channels, and what the Unix loader says as a Wine process exits (seen once
# in 20,000 runs: "Inconsistency detected by ld.so: dl-fini.c: ...").
WINE_LINE = re.compile(rb"^(?:(?:[0-9a-f]{4}:)?(?:err|fixme|warn|trace):[^\s:]*:"
                       rb"|Inconsistency detected by ld\.so: )")
# What Wine says when a new process dies as it sets up its address space, before any code of its
# own runs: something already lies where Wine's shared user data must go.
LOST_START = re.compile(r"^err:virtual:virtual_alloc_first_teb .*failed to map the shared user data")


def lost_starts(said):
    """How many starts Wine lost, by what it said."""
    return sum(bool(LOST_START.search(line)) for line in said)


def split_wine_lines(output):
    """The program's own output, and the lines of Wine's debug channels in it."""
    own, said = [], []
    for line in output.splitlines(keepends=True):
        (said if WINE_LINE.match(line) else own).append(line)
    return b"".join(own), [line.decode(errors="replace").rstrip() for line in said]


def report(said, heading):
    if said:
        print("\n".join([heading, *("    " + line for line in said)]), file=sys.stderr)


def note_start_tried_again(label, program, error=None):
    starts_tried_again.append(label)
    reason = f" (error {error})" if error else ""
    print(f"{label}: Wine lost the start of {program}{reason}; it was tried again",
          file=sys.stderr)


def run_to_files(command, env, timeout=60, cwd=None):
    """Runs a command with its output in files, and waits for it to end, not for the end of its
    output: a process that Wine starts on its behalf may hold the streams open for longer."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout, cwd=cwd).returncode
        out.seek(0)
        err.seek(0)
        return out.read(), err.read(), status


def run_in_terminal(command, env, timeout=60, cwd=None):
    """Like run_to_files, with the terminal's output read until the command has ended."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(command, env=env, stdin=terminal, stdout=terminal, stderr=terminal,
                               start_new_session=True, cwd=cwd)
    os.close(terminal)
    out = b""
    deadline = time.monotonic() + timeout
    ended = False
    while time.monotonic() < deadline:
        ended = process.poll() is not None
        if not select.select([controller], [], [], 0 if ended else 0.1)[0]:
            if ended:
                break
            continue
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal's last user has gone
            break
        if not chunk:
            break
        out += chunk
    os.close(controller)
    return out, b"", process.wait(timeout=max(1, deadline - time.monotonic()))

#!/usr/bin/env python3
"""End-to-end tests of the real buttonlid.exe, run under Wine in a private prefix whose System32
powrprof.dll is the simulated power library. Each case sets up the power schemes, runs the tool
through a launcher that reports its whole 32-bit exit code, and checks the console bytes, the exit
code, the schemes afterwards and the log of platform calls."""

import argparse
import datetime
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
import uuid
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "simulated"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "exe"))
from check_messages import formatted, source_messages  # noqa: E402
from wine_machine import (EVERY, HOLD_KEY, OWN_POWRPROF, SCHEME_IDS,  # noqa: E402
                          SimulatedMachine, Wine, run_to_files, starts_tried_again, wait_for,
                          windows_path)

BEFORE = [3, 3, 1, 1, 1, 1]
FAILED = 0xFFFFFFFF  # exit code -1 as the platform reports it
NOTHING_RAN = 17100  # run's: it refused, or could not start the command
NOT_ALL_PUT_BACK = 17101  # run's: the command ran, but what was held did not all come back

# The record of the hold as docs/recovery.md lays it out: the head (magic, version, length,
# CRC-32 over every byte but its own, holders, schemes, flags), holders of 960 bytes, held schemes
# of 48.
RECORD_MAGIC = 0x52484C42
RECORD_VERSION = 4
RECORD_HEAD, RECORD_HOLDER, RECORD_SCHEME = 28, 960, 48


def sealed_record(record):
    """`record` with its length and CRC set, as any layout's writer sets them."""
    record = bytearray(record)
    struct.pack_into("<I", record, 8, len(record))
    struct.pack_into("<I", record, 12, zlib.crc32(bytes(record[:12] + record[16:])))
    return bytes(record)
ACCESSES = [("AC", "power"), ("DC", "power"), ("AC", "lid"), ("DC", "lid"), ("AC", "sleep"),
            ("DC", "sleep")]

paths = None  # the paths given on the command line
wine = None


def page(name):
    """The text of a page of the documentation: README.md, or docs/NAME.md."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", name)) as file:
        return file.read()


def lines(*texts):
    return b"".join(text.encode() + b"\r\n" for text in texts)


def values(slots):
    return ", ".join(str(value) for value in slots)


def code_of(slots):
    return "00" + "".join(f"{value & 0xF:X}" for value in slots)


class Machine(SimulatedMachine, unittest.TestCase):
    def setUp(self):
        self.attach(wine, os.path.join(paths.work, "case"), paths.exe, paths.launcher, self.id())
        self.schemes()
        # Registered first, so done last, after the test's own: a run that a failed test left
        # going is ended, and its hold forgotten, so that the failure stays this test's alone.
        self.addCleanup(self.end_runs_left)

    def end_runs_left(self):
        left = list(self.background)
        for run in left:
            try:
                run.finish(timeout=15)
            except subprocess.TimeoutExpired:
                run.process.kill()
                run.process.wait()
                self.background.discard(run)
            except Exception:  # its outcome was the failed test's to judge
                pass
        if left:
            self.forget_hold()

    def tearDown(self):
        # The next test starts with no hold: only a test that may have left one pays for the look.
        if self.hold_may_stand:
            self.forget_hold()

    def status_json(self):
        """What status --json says; one that says nothing fails with what it said instead."""
        status = self.run_tool("status", "--json")
        self.assertTrue(status.out, f"status --json printed nothing, exit {status.code}: "
                                    f"{status.err!r}")
        return json.loads(status.out)

    def add_to_hold_key(self, *arguments):
        """`reg add` of a key or value under the hold's key, which the test leaves to be removed."""
        self.hold_may_stand = True
        wine.quietly("reg", "add", *arguments, "/f")

    def plant_record(self, record):
        """The hold's record as `record`'s bytes, through `reg import`: a command line would be
        too long for it."""
        self.hold_may_stand = True
        path = os.path.join(self.work, "record.reg")
        with open(path, "w", encoding="utf-16") as file:
            file.write("Windows Registry Editor Version 5.00\r\n\r\n"
                       f"[{HOLD_KEY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]\r\n"
                       f'"Hold"=hex:{",".join(f"{byte:02x}" for byte in record)}\r\n')
        wine.quietly("reg", "import", windows_path(path))

    def calls(self):
        """The logged calls, short: "ReadAC balanced lid 1", "WriteDC balanced sleep 0"; without
        the reads of a scheme's name, which the words of status and the event log need, and which
        change nothing."""
        short = []
        for line in self.log_lines():
            words = line.split()
            if words[0] == "loaded":
                continue
            if words[0] == "child":  # the command that "run" started
                short.append(line)
                continue
            fields = dict(word.split("=", 1) for word in words[1:] if "=" in word)
            self.assertEqual(fields["root"], "null", line)
            name = words[0].replace("Power", "").replace("ValueIndex", "")
            if name == "Enumerate":
                short.append(f"Enumerate {fields['index']} {fields['status']}")
            elif name == "ReadFriendlyName":
                continue
            elif name in ("GetActiveScheme", "SetActiveScheme"):
                short.append(f"{name} {fields['scheme']}")
            else:
                short.append(f"{name} {fields['scheme']} {fields['setting']} {fields['value']}")
        return short

    def written(self):
        """What the calls changed, in order: the writes and the scheme put into effect, with the
        lines of the command that "run" started among them; without the reads and the asks for
        the active scheme, which change nothing and which a run makes as often as it looks."""
        return [call for call in self.calls()
                if not call.startswith(("Read", "GetActiveScheme", "Enumerate"))]

    def written_after(self, line):
        """What the calls changed after the first `line`."""
        written = self.written()
        return written[written.index(line) + 1:]

    def looks_after(self, call):
        """How many looks at the actions a run began after the first `call`: each asks for the
        active scheme and reads; a put-back asks for it only after its writes."""
        calls = self.calls()
        later = calls[calls.index(call) + 1:]
        return sum(first.startswith("GetActiveScheme") and then.startswith("Read")
                   for first, then in zip(later, later[1:]))

    def assertRun(self, result, out, code, err=None):
        self.assertEqual(result.out, out)
        self.assertEqual(result.code, code)
        if err is None:
            self.assertEqual(result.err, b"")
        else:
            self.assertError(result, *err)

    def assertError(self, result, *parts):
        """One line on standard error, beginning with the program's name."""
        self.assertTrue(result.err.startswith(b"buttonlid: "), result.err)
        self.assertTrue(result.err.endswith(b"\r\n"), result.err)
        self.assertEqual(result.err.count(b"\n"), 1, result.err)
        for part in parts:
            self.assertIn(part.encode(), result.err)


# The launcher presses Ctrl+C once the call that ctrl-c-at names has begun.
CTRL_C_ON_THE_CALL = {"LAUNCHER_CTRL_C_ON": "ctrl-c-at call begun"}


def terminal_text(out):
    """A terminal's output without its escape sequences."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", out)


def reads(scheme, slots):
    return [f"Read{source} {scheme} {setting} {value}"
            for (source, setting), value in zip(ACCESSES, slots)]


def writes(scheme, slots):
    return [f"Write{source} {scheme} {setting} {value}"
            for (source, setting), value in zip(ACCESSES, slots)]


def put_into_effect(scheme):
    """The scheme active once the writes have ended, put into effect."""
    return f"SetActiveScheme {scheme}"


class BlockAndRestore(Machine):
    def test_the_complete_pair_of_runs(self):
        block = self.run_tool("block")
        self.assertRun(block, lines("block", "0", "1", "2", "3, 3, 1, 1, 1, 1", "00331111"), 3346705)
        self.assertEqual(self.scheme(), [0] * 6)
        self.assertEqual(self.written(), [*writes("balanced", [0] * 6),
                                          put_into_effect("balanced")])
        self.schemes(balanced=[0] * 6)
        restore = self.run_tool("restore", "00331111")
        self.assertRun(restore, lines("restore", "3, 3, 1, 1, 1, 1"), 0)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertEqual(self.written(), [*writes("balanced", BEFORE),
                                          put_into_effect("balanced")])
        self.assertEqual(self.scheme("high"), [4] * 6)

    def test_every_failed_block_leaves_the_scheme_as_it_was(self):
        # Each of the six reads (every read of it), then each of the six zero-writes.
        for at, call in enumerate([*reads("balanced", BEFORE), *writes("balanced", [0] * 6)]):
            failing = call.rsplit(" ", 1)[0]
            with self.subTest(failing=failing):
                self.schemes(fail=[(failing, 21, EVERY if at < 6 else 1)])
                result = self.run_tool("block")
                if at < 6:
                    got = BEFORE[:at] + [0] * (6 - at)
                    out = lines("block", "0", values(got), code_of(got))
                    self.assertRun(result, out, FAILED, err=("read", "status 21"))
                    self.assertEqual(self.written(), [])
                else:
                    out = lines("block", "0", "1", values(BEFORE), "00331111")
                    self.assertRun(result, out, FAILED, err=("status 21", "put back"))
                    self.assertEqual(self.written(), [*writes("balanced", [0] * 6)[:at - 5],
                                                      *writes("balanced", BEFORE),
                                                      put_into_effect("balanced")])
                self.assertEqual(self.scheme(), BEFORE)

    def test_a_failed_put_back_gives_the_code_to_restore_by_hand(self):
        # The fifth zero-write, and the first write-back.
        self.schemes(fail=[("WriteAC balanced sleep", 5), ("WriteAC balanced power", 6, 2)])
        result = self.run_tool("block")
        self.assertRun(result, lines("block", "0", "1", "3, 3, 1, 1, 1, 1", "00331111"), FAILED,
                       err=("status 5", "status 6", "buttonlid restore 00331111\r\n"))
        self.assertEqual(self.scheme(), [0, 0, 0, 0, 1, 1])
        self.schemes(balanced=[0, 0, 0, 0, 1, 1])
        self.assertEqual(self.run_tool("restore", "00331111").code, 0)
        self.assertEqual(self.scheme(), BEFORE)

    def test_a_failed_restore_write_is_reported_and_keeps_what_was_written(self):
        for position, call in enumerate(writes("balanced", BEFORE)):
            failing = call.rsplit(" ", 1)[0]
            with self.subTest(failing=failing):
                self.schemes(balanced=[0] * 6, fail=[(failing, 1167)])
                result = self.run_tool("restore", "00331111")
                self.assertRun(result, lines("restore", "3, 3, 1, 1, 1, 1"), FAILED,
                               err=("status 1167",))
                self.assertEqual(self.scheme(), BEFORE[:position] + [0] * (6 - position))
                self.assertEqual(self.written(), writes("balanced", BEFORE)[:position + 1])

    def test_a_failed_reapply_after_six_good_writes_still_succeeds(self):
        self.schemes(reapply=31)
        self.assertRun(self.run_tool("block"),
                       lines("block", "0", "1", "2", "3, 3, 1, 1, 1, 1", "00331111"), 3346705)
        self.assertEqual(self.scheme(), [0] * 6)
        self.assertEqual(self.run_tool("restore", "00331111").code, 0)
        self.assertEqual(self.scheme(), BEFORE)

    def test_block_twice_keeps_only_the_first_code(self):
        self.assertEqual(self.run_tool("block").code, 3346705)
        self.assertRun(self.run_tool("block"),
                       lines("block", "0", "1", "2", "0, 0, 0, 0, 0, 0", "00000000"), 0,
                       err=("the actions already did nothing; the code 00000000 restores "
                            "nothing",))
        self.assertEqual(self.run_tool("restore", "00331111").code, 0)
        self.assertEqual(self.scheme(), BEFORE)

    def test_restore_writes_into_the_scheme_active_at_the_time(self):
        self.assertEqual(self.run_tool("block").code, 3346705)
        self.make_active("high")
        self.assertEqual(self.run_tool("restore", "00331111").code, 0)
        self.assertEqual(self.scheme("high"), BEFORE)
        self.assertEqual(self.scheme("balanced"), [0] * 6)

    def test_values_above_nine_come_back_and_above_fifteen_are_never_blocked(self):
        self.schemes(balanced=[10, 11, 12, 13, 14, 15])
        self.assertRun(self.run_tool("block"),
                       lines("block", "0", "1", "2", "10, 11, 12, 13, 14, 15", "00ABCDEF"),
                       0xABCDEF)
        self.assertEqual(self.run_tool("restore", "00ABCDEF").code, 0)
        self.assertEqual(self.scheme(), [10, 11, 12, 13, 14, 15])

        self.schemes(balanced=[3, 3, 16, 1, 4294967295, 1])
        result = self.run_tool("block")
        self.assertRun(result, lines("block", "0", "1", "3, 3, 16, 1, -1, 1", "003301F1"), FAILED,
                       err=("nothing was changed",))
        self.assertEqual(self.scheme(), [3, 3, 16, 1, 4294967295, 1])
        self.assertFalse([call for call in self.calls() if call.startswith("Write")])


class Arguments(Machine):
    def test_words_that_are_not_commands_change_nothing(self):
        cases = [
            ([], b""),
            (["Block"], lines("Block")),
            (["BLOCK"], lines("BLOCK")),
            (["blocks"], lines("blocks")),
            (["bloc"], lines("bloc")),
            ([""], lines("")),
            (["restore"], lines("restore")),
            (["restore", "00331111", "more"], lines("restore")),
            (["show", "extra"], lines("show")),
        ]
        for arguments, out in cases:
            with self.subTest(arguments=arguments):
                self.schemes()
                result = self.run_tool(*arguments)
                self.assertEqual(result.out, out)
                self.assertEqual(result.code, FAILED)
                if arguments in (["restore"], []):
                    # A word missing: the usage of the verb, or of them all where it is the verb.
                    self.assertTrue(result.err.startswith(
                        f"usage: buttonlid {' '.join(arguments)}".encode()), result.err)
                elif arguments[0] in ("restore", "show"):
                    # A word too many: one line, naming it.
                    self.assertEqual(result.err, lines(
                        f"buttonlid: {arguments[0]} takes "
                        f"{'one settings code' if arguments[0] == 'restore' else 'no words'}; "
                        f"{arguments[-1]} is a word too many"))
                else:
                    # One short line, naming the command that was meant.
                    self.assertTrue(result.err.startswith(
                        f"buttonlid: {arguments[0]} is not a command; ".encode()), result.err)
                    self.assertEqual(result.err.count(b"\n"), 1)
                self.assertEqual(self.log_lines(), [])
                self.assertEqual(self.scheme(), BEFORE)

    def test_block_with_a_code_after_it_names_restore_and_blocks_as_ever(self):
        self.assertRun(self.run_tool("block", "00331111"),
                       lines("block", "0", "1", "2", "3, 3, 1, 1, 1, 1", "00331111"), 3346705,
                       err=("block takes no code;", "run: buttonlid restore CODE"))

    def test_settings_codes(self):
        cases = [
            ("00331111", [3, 3, 1, 1, 1, 1]),
            ("0x331111", [3, 3, 1, 1, 1, 1]),
            ("0X331111", [3, 3, 1, 1, 1, 1]),
            ("00ABCDEF", [10, 11, 12, 13, 14, 15]),
            ("00abcdef", [10, 11, 12, 13, 14, 15]),
            ("", None),
            ("0033111", None),
            ("003311112", None),
            ("00331111 and more", None),
            ("3346705", None),
            ("10066329", None),
            ("01331111", None),
            ("00-31111", None),
            ("0033111G", None),
            ("00\u00e931111", None),
        ]
        for code, restored in cases:
            with self.subTest(code=code):
                self.schemes(balanced=[0] * 6)
                result = self.run_tool("restore", code)
                if restored is None:
                    self.assertRun(result, lines("restore"), FAILED, err=("a settings code is",))
                    self.assertEqual(self.log_lines(), [])
                    self.assertEqual(self.scheme(), [0] * 6)
                else:
                    self.assertRun(result, lines("restore", values(restored)), 0)
                    self.assertEqual(self.scheme(), restored)


class Platform(Machine):
    def test_a_script_blocks_works_and_restores(self):
        script = os.path.join(self.work, "around.cmd")
        exe = windows_path(paths.exe)
        with open(script, "w", newline="\r\n") as file:
            file.write("\n".join([
                "@echo off",
                f'"{exe}" block > "%~dp0block.txt"',
                "if %ERRORLEVEL% LSS 0 (echo block failed& exit /b 1)",
                'for /f %%c in (%~dp0block.txt) do set code=%%c',
                "echo working with the lid closed",
                f'"{exe}" restore %code% > nul',
                "if %ERRORLEVEL% NEQ 0 (echo restore failed& exit /b 2)",
                "echo restored %code%",
                ""]))
        command = ["cmd", "/c", windows_path(script)]
        self.assertRun(self.run_tool(command=command),
                       lines("working with the lid closed", "restored 00331111"), 0)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertEqual(len([call for call in self.calls() if call.startswith("Write")]), 12)

        self.schemes(fail=[("ReadDC balanced power", 5, EVERY)])
        result = self.run_tool(command=command)
        self.assertEqual((result.out, result.code), (lines("block failed"), 1))
        self.assertError(result, "status 5")
        self.assertEqual(self.scheme(), BEFORE)

    def test_output_and_errors_sent_to_one_file_keep_their_order(self):
        """As `> file 2>&1` in cmd sends them: run's lines come around its command's output,
        block's notice after its code."""
        both = os.path.join(self.work, "both.txt")
        script = os.path.join(self.work, "both.cmd")
        cases = [
            ([3, 3, 1, 1, 1, 1], f"run {windows_path(paths.child)} one two",
             lines(*held().split("\r\n"), "[one]", "[two]", back())),
            ([0] * 6, "block", lines("block", "0", "1", "2", "0, 0, 0, 0, 0, 0", "00000000",
                                     "buttonlid: the actions already did nothing; the code "
                                     "00000000 restores nothing")),
        ]
        for scheme, typed, printed in cases:
            with self.subTest(typed=typed):
                self.schemes(balanced=scheme)
                with open(script, "w", newline="\r\n") as file:
                    file.write(f'@"{windows_path(paths.exe)}" {typed} > "{windows_path(both)}"'
                               ' 2>&1\n')
                result = self.run_tool(command=["cmd", "/c", windows_path(script)])
                self.assertEqual((result.out, result.err, result.code), (b"", b"", 0))
                with open(both, "rb") as file:
                    self.assertEqual(file.read(), printed)

    def test_the_docs_cmd_example_blocks_for_the_work_and_restores_after_it(self):
        """The example as docs/using.md gives it, with the work in it done by the test's command,
        under a TEMP whose path has a space and a parenthesis."""
        example = page("docs/using.md").split("From cmd:\n\n```bat\n", 1)[1].split("```", 1)[0]
        script = example.splitlines()
        work = [i for i, line in enumerate(script) if line.startswith("rem ... the work")]
        self.assertEqual(len(work), 1, example)
        script[work[0]] = f'"{windows_path(paths.child)}"'
        temp = os.path.join(self.work, "John Smith (Work)", "Temp")
        os.makedirs(temp)
        script.insert(1, f'set "TEMP={windows_path(temp)}"')  # Wine sets TEMP itself
        path = os.path.join(self.work, "example.cmd")
        with open(path, "w", newline="\r\n") as file:
            file.write("\n".join(script) + "\n")
        result = self.run_tool(command=["cmd", "/c", windows_path(path)],
                               env={"WINEPATH": windows_path(os.path.dirname(paths.exe))})
        self.assertEqual((result.code, result.err), (0, b""), result.out)
        self.assertEqual(self.written(), [*writes("balanced", [0] * 6),
                                          put_into_effect("balanced"), "child ran",
                                          *writes("balanced", BEFORE),
                                          put_into_effect("balanced")])
        self.assertEqual(self.scheme(), BEFORE)

    def test_errors_carry_the_platforms_text_where_it_has_one(self):
        for status, pattern in [(5, rb"actions: [^(\r\n]+ \(status 5\)\r\n$"),
                                (987654, rb"actions \(status 0x000F1206\)\r\n$"),
                                # An HRESULT, with words, and an NTSTATUS, in hex.
                                (0x80070005, rb"actions: [^(\r\n]+ \(status 0x80070005\)\r\n$"),
                                (0xC0000022, rb" \(status 0xC0000022\)\r\n$")]:
            with self.subTest(status=status):
                self.schemes(fail=[("ReadAC balanced power", status, EVERY)])
                result = self.run_tool("show")
                self.assertError(result, "could not read the button and lid actions")
                self.assertRegex(result.err, pattern)

    def test_a_powrprof_dll_beside_the_exe_is_never_loaded(self):
        planted = os.path.join(self.work, "downloads")
        os.makedirs(planted)
        shutil.copy(paths.exe, planted)
        shutil.copy(paths.powrprof, planted)
        exe = os.path.join(planted, os.path.basename(paths.exe))
        self.assertEqual(self.run_tool("block", exe=exe).code, 3346705)
        loads = [line for line in self.log_lines() if line.startswith("loaded ")]
        self.assertEqual([line.lower() for line in loads],
                         ["loaded c:\\windows\\system32\\powrprof.dll"])

    def test_the_power_and_automation_libraries_are_loaded_from_system32_only(self):
        """Wine loads its builtin of either whatever the flags, so that no planted copy can show
        them; its relay trace shows each LoadLibraryExW with its flags. status reaches both: the
        power library for the actions, OLEAUT32 to ask for the start-up task."""
        command, env = self.tool_command(["status"], OWN_POWRPROF, None, None,
                                         {"WINEDEBUG": "-all,+relay"}, self.exit_file)
        out, err, status = run_to_files([wine.wine, *command], env, timeout=240)
        loads = re.findall(rb'LoadLibraryExW\((?:[0-9a-f]+ )?L"([^"]*)",[0-9a-f]+,([0-9a-f]+)\)',
                           out + err)
        flags = {}
        for name, flag in loads:
            flags.setdefault(name.decode().lower(), set()).add(int(flag, 16))
        for name in ("powrprof.dll", "oleaut32.dll"):
            with self.subTest(name=name):
                self.assertIn(name, flags)
                self.assertEqual({flag & 0x800 for flag in flags[name]}, {0x800},
                                 "LOAD_LIBRARY_SEARCH_SYSTEM32 on every load")

    def test_a_power_library_that_cannot_be_loaded_fails_cleanly(self):
        for arguments, out in [(["block"], lines("block", "0", "0, 0, 0, 0, 0, 0", "00000000")),
                               (["restore", "00331111"], lines("restore", "3, 3, 1, 1, 1, 1")),
                               (["show"], lines("show"))]:
            with self.subTest(arguments=arguments):
                result = self.run_tool(*arguments, overrides="mscoree,mshtml=;powrprof=")
                self.assertRun(result, out, FAILED, err=("status 126",))
                self.assertEqual(self.log_lines(), [])
                self.assertEqual(self.scheme(), BEFORE)

    def test_wines_own_powrprof_fails_cleanly(self):
        result = self.run_tool("block", overrides="mscoree,mshtml=;powrprof=b")
        self.assertRun(result, lines("block", "0", "0, 0, 0, 0, 0, 0", "00000000"), FAILED,
                       err=("status 127",))
        self.assertEqual(self.log_lines(), [])
        result = self.run_tool("restore", "00331111", overrides="mscoree,mshtml=;powrprof=b")
        self.assertRun(result, lines("restore", "3, 3, 1, 1, 1, 1"), FAILED, err=("status 127",))


def held(slots=BEFORE, made=True, exe=None, until="until the command ends"):
    """What run says on standard error when the hold starts; the run that made the record adds
    that no start-up task stands for it, as the exe under test lies outside Program Files."""
    said = (f"buttonlid: the buttons and the lid do nothing {until}; they were "
            f"{values(slots)} (settings code {code_of(slots)})")
    return f"{said}\r\n{no_task(exe)}" if made else said


def no_task(exe=None):
    return "buttonlid: no start-up task (not under Program Files): a power loss leaves them held"


def back(slots=BEFORE):
    """What run says on standard error when the actions are back."""
    return f"buttonlid: the buttons and the lid are back: {values(slots)}"


# What came back when the run held the scheme made active meanwhile too.
BACK_INTO_BOTH = ("buttonlid: the buttons and the lid are back: "
                  f"{values(BEFORE)} in balanced ({SCHEME_IDS['balanced']}); "
                  f"{values([4] * 6)} in high ({SCHEME_IDS['high']})")


STILL_HELD = ("buttonlid: another buttonlid run still holds the buttons and the lid; they come back "
              "when it ends")


class Run(Machine):
    def run_child(self, *arguments, **keywords):
        return self.run_tool("run", windows_path(paths.child), *arguments, **keywords)

    def assertHeld(self, result, out, code, err=None):
        """Standard output is the command's alone; run's own lines are on standard error."""
        self.assertEqual(result.out, out)
        self.assertEqual(result.err, lines(held(), back()) if err is None else err)
        self.assertEqual(result.code, code)

    def assertHeldWhileTheChildRan(self):
        """Zeros were written and put into effect before the child ran, the values after it."""
        self.assertEqual(self.written(), [*writes("balanced", [0] * 6),
                                          put_into_effect("balanced"), "child ran",
                                          *writes("balanced", BEFORE),
                                          put_into_effect("balanced")])
        self.assertEqual(self.scheme(), BEFORE)

    def test_the_exit_code_is_the_commands_and_the_values_come_back(self):
        for exit_code in [0, 7, 0xC0000005, 0x100]:
            with self.subTest(exit_code=exit_code):
                self.schemes()
                result = self.run_child(env={"CHILD_EXIT_CODE": str(exit_code)})
                self.assertHeld(result, b"", exit_code)
                self.assertHeldWhileTheChildRan()

    def test_standard_output_is_the_commands_alone(self):
        for quiet in [False, True]:
            with self.subTest(quiet=quiet):
                self.schemes()
                result = self.run_tool("run", *(["--quiet"] if quiet else []),
                                       windows_path(paths.child), "one", "two")
                # The notice that no start-up task stands for the hold is left out.
                self.assertHeld(result, lines("[one]", "[two]"), 0,
                                err=b"" if quiet else None)
                self.assertHeldWhileTheChildRan()

    def test_the_command_gets_the_command_line_exactly_as_typed(self):
        child = windows_path(paths.child)
        typed = [
            '/i x.msi INSTALLDIR="C:\\Program Files\\X" /qn',
            '/i x.msi INSTALLDIR="C:\\Program Files\\X\\" /qn',
            '/c "tasklist /fi "PID eq 1234""',
            'a   b\t\tc   ',
            '"" \\"',
            'été код 日本',
        ]
        seen = os.path.join(self.work, "line.txt")
        for options in ["", "--quiet -- "]:
            for text in typed:
                with self.subTest(options=options, text=text):
                    self.schemes()
                    result = self.run_tool(line=f"run {options}{child} {text}",
                                           env={"CHILD_LINE_FILE": windows_path(seen)})
                    self.assertEqual(result.code, 0, result.err)
                    with open(seen, encoding="utf-8") as file:
                        self.assertEqual(file.read(), f"{child} {text}")

    def test_the_command_receives_its_arguments_exactly(self):
        arguments = ["two words", 'say "hi"', "C:\\my dir\\", "", "back\\slash", 'a\\"b',
                     "\\\\server\\share\\", "tab\there", "%PATH%", "&", "x"]
        result = self.run_child(*arguments)
        self.assertHeld(result, lines(*[f"[{a}]" for a in arguments]), 0)

    def test_a_program_that_cannot_start_puts_the_values_back(self):
        program = os.path.join(self.work, "broken.exe")
        with open(program, "wb") as file:
            file.write(b"MZ and then nothing that Windows could load")
        result = self.run_tool("run", windows_path(program), "x")
        self.assertEqual((result.out, result.code), (b"", NOTHING_RAN))
        own = result.err.split(b"\r\n")
        self.assertEqual(b"\r\n".join(own[:2]), held().encode())
        own = own[1:]
        self.assertTrue(own[1].startswith(f"buttonlid: could not start {windows_path(program)}: "
                                          .encode()), result.err)
        self.assertRegex(own[1], rb": [^(]+ \(status 193\)$", "the platform's own text")
        self.assertNotIn(b"%1", result.err)
        self.assertEqual(own[1].count(windows_path(program).encode()), 2,
                         "the program named in the platform's text too, where it has a %1")
        self.assertNotIn(b"  ", own[1], "the text's line ends made blanks, and none is left over")
        self.assertEqual(own[2:], [back().encode(), b""])
        self.assertEqual(self.scheme(), BEFORE)

    def test_only_the_program_that_was_meant_runs(self):
        """A bare name is looked for in the folders of PATH only: never beside buttonlid.exe nor
        in the current folder, where someone else's program may lie."""
        downloads, tools, path = (os.path.join(self.work, name)
                                  for name in ("downloads", "tools", "on path"))
        for folder in (downloads, tools, path):
            os.makedirs(folder)
        shutil.copy(paths.exe, tools)
        exe = os.path.join(tools, os.path.basename(paths.exe))
        for folder, name in ((downloads, "hostname.exe"), (tools, "hostname.exe"),
                             (downloads, "planted.exe"), (path, "mytool.exe")):
            shutil.copy(paths.child, os.path.join(folder, name))
        env = {"WINEPATH": windows_path(path)}

        def run(*command):
            self.schemes()
            return self.run_tool("run", *command, exe=exe, env=env, cwd=downloads)

        result = run("hostname")
        self.assertEqual(result.code, 0, result.err)
        self.assertNotIn("child ran", self.log_lines(), "Wine's own hostname ran")
        for command in [".\\hostname.exe", ".\\hostname", windows_path(downloads) + "\\hostname",
                        "mytool", "mytool.exe"]:
            with self.subTest(command=command):
                self.assertHeld(run(command, "arg"), lines("[arg]"), 0,
                                err=lines(held(exe=exe), back()))
                self.assertIn("child ran", self.log_lines())
        for command, err in [("planted", "the one in the current folder runs only when named so: "
                                         "buttonlid run .\\planted; nothing was changed"),
                             ("no-such-command", "could not find the program no-such-command;")]:
            with self.subTest(command=command):
                self.assertRun(run(command), b"", NOTHING_RAN, err=(err,))
                self.assertEqual(self.log_lines(), [])

    def test_what_is_not_a_program_is_refused_with_the_line_that_runs_it(self):
        def write(name, content):
            path = os.path.join(self.work, name)
            with open(path, "wb") as file:
                file.write(content)
            return windows_path(path)

        script = write("show-arg.bat", b"@echo [%1]\r\n")
        package = write("big install.msi", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")
        job = write("job.ps1", b"Get-Date\r\n")
        archive = write("tools.exe", b"PK\x03\x04")
        cases = [
            (f'{script} "&echo INJECTED"',
             f'{script} is a batch file, whose arguments cmd would read again as commands; run it '
             f'through cmd yourself: buttonlid run cmd /c "{script} "&echo INJECTED""; nothing'),
            (f'"{package}" /qn',
             f'{package} is an installer package, not a program; install it with msiexec: '
             f'buttonlid run msiexec /i "{package}" /qn; nothing'),
            (f"{job} -Now",
             f"{job} is a PowerShell script, not a program; run it with PowerShell: buttonlid run "
             f"powershell -File {job} -Now; nothing"),
            (archive, f"{archive} is not a program but a zip archive; nothing"),
            ("dir /b", "dir is a command of cmd, not a program; run it through cmd: buttonlid run "
                       "cmd /c dir /b; nothing"),
        ]
        for typed, err in cases:
            with self.subTest(typed=typed):
                self.schemes()
                result = self.run_tool(line=f"run {typed}")
                self.assertRun(result, b"", NOTHING_RAN, err=(err,))
                self.assertNotIn(b"INJECTED", result.out)
                self.assertEqual(self.log_lines(), [], "nothing was blocked")

    def test_a_device_name_is_refused_at_once_before_anything_is_blocked(self):
        # Opening COM1 to look at what it holds would wait for a serial port.
        for typed in ["COM1", "CON", "NUL", "C:\\Windows\\NUL.exe"]:
            with self.subTest(typed=typed):
                self.schemes()
                result = self.run_tool("run", typed, seconds=10)
                self.assertEqual((result.out, result.code), (b"", NOTHING_RAN))
                self.assertEqual(result.err, lines(
                    f"buttonlid: {typed} is a device, not a program; nothing was changed"))
                self.assertEqual(self.log_lines(), [], "nothing was blocked")

    def test_the_machine_is_kept_awake_while_the_command_runs(self):
        """Wine 8 has no power requests: the thread's execution state stands in for one."""
        debug = "-all,err+all,fixme+powermgnt,warn+ntdll"
        for options, state, until in [
                ([], "0x80000001", "until the command ends"),
                (["--display"], "0x80000003", "until the command ends, with the display kept on")]:
            with self.subTest(options=options):
                self.schemes()
                result = self.run_tool("run", *options, windows_path(paths.child),
                                       env={"WINEDEBUG": debug})
                self.assertHeld(result, b"", 0, err=lines(held(until=until), back()))
                said = "\n".join(result.said)
                self.assertIn("fixme:powermgnt:PowerCreateRequest", said)
                self.assertIn(f"NtSetThreadExecutionState ({state},", said)

    def test_a_policy_that_overrides_the_scheme_is_told(self):
        key = ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Power\\PowerSettings\\"
               "5CA83367-6E45-459F-A27B-476B1D01C936")
        told = ("buttonlid: a policy sets the lid on battery to 1 (sleep); Windows follows the "
                "policy rather than the scheme, so that action still happens")
        wine.quietly("reg", "add", key, "/v", "DCSettingIndex", "/t", "REG_DWORD", "/d", "1", "/f")
        try:
            cases = [
                (["show"], lines("show", values(BEFORE), "00331111"), 3346705, lines(told)),
                (["block"], lines("block", "0", "1", "2", values(BEFORE), "00331111"), 3346705,
                 lines(told)),
                (["run", windows_path(paths.child)], b"", 0, lines(held(), told, back())),
            ]
            for arguments, out, code, err in cases:
                with self.subTest(arguments=arguments):
                    self.schemes()
                    result = self.run_tool(*arguments)
                    self.assertEqual((result.out, result.code, result.err), (out, code, err))
        finally:
            wine.quietly("reg", "delete", key, "/f", may_fail=True)

    def test_run_help(self):
        for word in ["/?", "-?", "-h", "--help"]:
            with self.subTest(word=word):
                result = self.run_tool("run", word)
                self.assertTrue(result.out.startswith(b"usage: buttonlid run [--quiet]"),
                                result.out)
                self.assertEqual((result.code, result.err), (0, b""))
                self.assertEqual(self.log_lines(), [])

    def test_the_exit_code_tells_a_refusal_from_a_commands_minus_one(self):
        """A refusal exits 17100, run's code of nothing ran; a command's own -1, with --quiet,
        passes through as it is, with nothing said."""
        self.schemes()
        refused = self.run_tool("run", "--quiet", "--for", "1h", "--until", "17:00",
                                windows_path(paths.child))
        self.assertRun(refused, b"", NOTHING_RAN, err=("--for and --until both give",))
        self.assertEqual(self.log_lines(), [])
        result = self.run_tool("run", "--quiet", windows_path(paths.child),
                               env={"CHILD_EXIT_CODE": "-1"})
        self.assertRun(result, b"", 4294967295)
        self.assertHeldWhileTheChildRan()

    def test_a_failed_block_starts_nothing(self):
        self.schemes(fail=[("WriteDC balanced power", 5)])  # the second zero-write
        result = self.run_child()
        self.assertRun(result, b"", NOTHING_RAN,
                       err=("could not set the actions to do nothing", "status 5",
                            "they were put back"))
        self.assertNotIn("child ran", self.log_lines())
        self.assertEqual(self.scheme(), BEFORE)

    def test_a_failed_write_back_gives_the_code_to_restore_by_hand(self):
        """The command ran: run exits with its own code of what was held not all put back, and
        tells the command's code on standard error and in the event of the failure."""
        self.schemes(fail=[("WriteAC balanced power", 6, 2)])  # the first write-back
        result = self.run_tool("run", "--quiet", windows_path(paths.child),
                               env={**EVENTS, "CHILD_EXIT_CODE": "3010"})
        self.assertEqual((result.out, result.code), (b"", NOT_ALL_PUT_BACK))
        self.assertEqual(result.err, lines(
            "buttonlid: could not put the actions back: Invalid handle. (status 6); the record "
            "stays; put them back with: buttonlid recover",
            "buttonlid: the command's exit code was 3010; run exits 17101, as what it held could "
            "not all be put back"))
        failure = events(result)[-1]
        self.assertTrue(failure.startswith("buttonlid failed.\n"), failure)
        self.assertIn("\nexit code: 3010\n", failure)
        self.assertIn("child ran", self.log_lines())
        self.assertEqual(self.scheme(), [0, 3, 1, 1, 1, 1], "the others are written back")
        self.assertTrue(self.hold_recorded(), "kept for a later run or show to recover")

    def test_ctrl_c_ends_the_command_but_not_buttonlid_before_the_values_are_back(self):
        started = time.monotonic()
        result = self.run_child(terminal=True, env={"CHILD_THEN": "ctrl-c"})
        self.assertLess(time.monotonic() - started, 20, "the command did not get the Ctrl+C")
        self.assertNotEqual(result.code, FAILED)
        self.assertHeldWhileTheChildRan()

    def test_the_values_come_back_before_the_session_ends(self):
        # taskkill without /f asks the window to close first; it stays for the end of session.
        for then in ["end-session", "close-then-end-session"]:
            with self.subTest(then=then):
                self.schemes()
                result = self.run_child(env={"CHILD_THEN": then})
                self.assertEqual(result.code, 1, "ended by the command, as by the system")
                self.assertEqual((result.out, result.err), (b"", lines(held())))
                self.assertHeldWhileTheChildRan()

    def test_only_a_real_end_of_session_ends_the_hold_early(self):
        # A cancelled logoff, and an installer's request to close the program, which is refused.
        for then, answer in [("cancel-end-session", 1), ("close-app", 0)]:
            with self.subTest(then=then):
                self.schemes()
                result = self.run_child(env={"CHILD_THEN": then})
                self.assertHeld(result, b"", 0)
                self.assertEqual(self.written_after("child ran"), [
                    f"child asked, answer {answer}", *writes("balanced", BEFORE),
                    put_into_effect("balanced")])

    def test_a_command_that_survives_ctrl_c_is_held_until_it_ends(self):
        for then, event in [("survive-ctrl-c", 0), ("survive-ctrl-break", 1)]:
            with self.subTest(then=then):
                self.schemes()
                result = self.run_child(terminal=True, env={"CHILD_THEN": then})
                self.assertEqual(result.code, 0)
                pressed = self.written_after("child ran")[0]
                if pressed.startswith(f"child could not press {event}"):
                    # Wine 8 fails GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) with error 6.
                    self.skipTest(f"Wine cannot deliver the event: {pressed}")
                self.assertEqual(self.written_after("child ran"), [
                    "child worked on", *writes("balanced", BEFORE), put_into_effect("balanced")])

    def test_the_hold_lasts_until_what_the_command_started_has_ended(self):
        go = os.path.join(self.work, "go-grand")
        started = self.start_tool("a", "run", windows_path(paths.child), env={
            "CHILD_THEN": "spawn", "CHILD_GRAND_WAIT_FOR": windows_path(go),
            "CHILD_EXIT_CODE": "5"})
        ended = "child grand outlived the command"
        wait_for(lambda: ended in self.log_lines(), "the command to end before what it started")
        # A run that ended with the command would put back instead of looking again.
        wait_for(lambda: self.looks_after(ended) >= 2,
                 "the run to look at the actions twice after the command ended")
        self.assertTrue({"child spawned", "child ran grand"} <= set(self.log_lines()))
        self.assertIsNone(started.process.poll())
        self.assertEqual(self.scheme(), [0] * 6)
        open(go, "w").close()
        self.assertHeld(started.finish(), b"", 5)
        self.assertEqual(self.scheme(), BEFORE)

    def test_from_actions_that_already_do_nothing_the_command_runs(self):
        self.schemes(balanced=[0] * 6)
        result = self.run_child(env={"CHILD_EXIT_CODE": "7"})
        self.assertHeld(result, b"", 7, err=lines(held([0] * 6), back([0] * 6)))
        self.assertEqual(self.scheme(), [0] * 6)

    def test_a_path_with_spaces_given_without_quotes_is_refused(self):
        folder = os.path.join(self.work, "my apps")
        os.makedirs(folder)
        shutil.copy(paths.child, folder)
        words = windows_path(os.path.join(folder, os.path.basename(paths.child))).split(" ")
        for planted in [False, True]:  # whether the first word alone names a program too
            with self.subTest(planted=planted):
                if planted:
                    shutil.copy(paths.child, os.path.join(self.work, "my.exe"))
                result = self.run_tool("run", *words, "arg")
                self.assertRun(result, b"", NOTHING_RAN,
                               err=(f'buttonlid run "{" ".join(words)}" arg',))
                self.assertEqual(self.log_lines(), [])


def unix_process_of(program, word):
    """The id of the one Unix process that Wine runs `program` (its Windows path) in with `word`
    among its arguments: other worktrees' tests may run the same verbs meanwhile."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                words = file.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if words[0].lower() == program.lower() and word in words[1:]:
            found.append(int(entry))
    if len(found) != 1:
        raise AssertionError(f"{len(found)} processes of {program} with {word}")
    return found[0]


def cpu_seconds(process):
    """The user and system time that a Unix process and its threads have used."""
    with open(f"/proc/{process}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_named(holder):
    """A holder as recover names it, from what status --json says of it."""
    return (f"the run of process {holder['pid']} ({holder['command']}"
            f"{' ...' if holder['commandTruncated'] else ''})")


def alive(process):
    """Whether a Unix process still runs: one that has ended but not been waited for is a zombie."""
    try:
        with open(f"/proc/{process}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Holding(Machine):
    """Runs in the background, whose commands wait until they are released."""
    def start_run(self, name, then=None, arguments=(), env=None):
        """Starts a run whose command waits for `release(name)`; returns once the command runs."""
        if os.path.exists(self.go(name)):
            os.remove(self.go(name))
        env = dict(env or {}, CHILD_NAME=name, CHILD_WAIT_FOR=windows_path(self.go(name)))
        if then:
            env["CHILD_THEN"] = then
        started = self.start_tool(name, "run", windows_path(paths.child), *arguments, env=env)
        wait_for(lambda: f"child ran {name}" in self.log_lines(), f"{name} to run")
        return started

    def finish_killed(self, killed):
        """The outcome of a run whose command ended it from outside, once that command has ended
        too: until then its job works on, and the run still holds."""
        result = killed.finish()
        self.wait_until_the_commands_ended()
        return result

    def wait_until_the_commands_ended(self):
        def ended():
            hold = self.status_json()["hold"]
            return hold is None or not any(holder["working"] for holder in hold["holders"])
        wait_for(ended, "the commands of the runs ended from outside to end")

    def go(self, name):
        return os.path.join(self.work, f"go-{name}")

    def release(self, name):
        open(self.go(name), "w").close()

    def wait_until_held(self, name, seconds=10):
        """Waits until the run holds the scheme made active: its zeros written and the scheme put
        into effect again."""
        wait_for(lambda: self.scheme(name) == [0] * 6 and f"SetActiveScheme {name}" in self.calls(),
                 f"the run to hold {name}", seconds)

    def assertHeldRunEnded(self, result, last=True, made=True, came_back=None):
        """It held the actions, and put them back if it was the last run out; `made`: it made the
        record, as the first of the runs; `came_back`: its last line, where not back()."""
        self.assertEqual(result.out, b"")
        self.assertEqual(result.err, lines(held(made=made), came_back or back() if last
                                           else STILL_HELD))
        self.assertEqual(result.code, 0)


class Hold(Holding):
    """Several runs at once, and what else happens on the machine while they hold the buttons."""

    def test_overlapping_runs_put_back_when_the_last_one_ends(self):
        for names, ending in [("ab", "ab"), ("ab", "ba"), ("abc", "abc"), ("abc", "cba")]:
            with self.subTest(started=names, ending=ending):
                self.schemes()
                runs = {name: self.start_run(name, env=EVENTS) for name in names}
                self.assertEqual(self.scheme(), [0] * 6)
                for name in ending:
                    self.release(name)
                    last = name == ending[-1]
                    result = runs[name].finish()
                    self.assertHeldRunEnded(result, last, made=name == names[0])
                    self.assertIn("another buttonlid run still holds" if not last else
                                  "are back.", events(result)[-1])
                    self.assertEqual(self.scheme(), BEFORE if last else [0] * 6, name)
                self.assertEqual(self.calls().count("WriteAC balanced power 3"), 1, "one put-back")
                self.assertFalse(self.hold_recorded())

    def start_half(self, name, on, then=None):
        """Starts a run that holds the lid on `on` alone, whose command waits for `release(name)`;
        returns once the command runs."""
        if os.path.exists(self.go(name)):
            os.remove(self.go(name))
        env = {"CHILD_NAME": name, "CHILD_WAIT_FOR": windows_path(self.go(name))}
        if then:
            env["CHILD_THEN"] = then
        started = self.start_tool(name, "run", "--what", "lid", "--on", on,
                                  windows_path(paths.child), env=env)
        wait_for(lambda: f"child ran {name}" in self.log_lines(), f"{name} to run")
        return started

    def test_a_run_on_mains_writes_the_lids_mains_value_alone_and_puts_it_back(self):
        result = self.run_tool("run", "--what", "lid", "--on", "mains", windows_path(paths.child),
                               "x", env=EVENTS)
        self.assertEqual((result.out, result.code), (lines("[x]"), 0))
        self.assertTrue(result.err.startswith(
            b"buttonlid: the lid does nothing on mains until the command ends; on battery it does "
            b"what it did; it was 1"), result.err)
        self.assertEqual([call for call in self.calls() if call.startswith("Write")],
                         ["WriteAC balanced lid 0", "WriteAC balanced lid 1"])
        # The events name the half, and the values of the mains half alone.
        trail = {event.id: event.split("\n") for event in events(result)}
        self.assertEqual(sorted(trail), [100, 101])
        self.assertEqual(trail[100][0], "The lid does nothing on mains until the command ends; on "
                                        "battery it does what it did.")
        self.assertIn("before: lid 1 (sleep) on mains", trail[100])
        self.assertEqual(trail[101][0], "The lid is back on mains.")
        self.assertIn("back: lid 1 (sleep) on mains", trail[101])
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_a_run_on_mains_that_cannot_put_back_names_the_mains_values_alone(self):
        """No settings code, which would write the battery half that the run never took: the
        values of the mains half, to set by hand."""
        # The third zero-write (the sleep button on mains), and the first write-back.
        self.schemes(fail=[("WriteAC balanced sleep", 5), ("WriteAC balanced power", 6, 2)])
        result = self.run_tool("run", "--on", "mains", windows_path(paths.child), "x")
        self.assertEqual(result.code, 17100, result.err)
        self.assertIn(b"; set the power button, the lid and the sleep button on mains back to 3, "
                      b"1, 1 in the power options\r\n", result.err)
        self.assertNotIn(b"buttonlid restore", result.err)
        self.assertEqual(self.scheme(), [0, 3, 1, 1, 1, 1])

    def test_two_runs_holding_the_two_halves_overlap_either_first_out(self):
        for first in ["mains", "battery"]:
            with self.subTest(first_out=first):
                self.schemes()
                runs = {on: self.start_half(on, on) for on in ["mains", "battery"]}
                self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
                self.assertEqual(sorted(holder["on"] for holder in
                                        self.status_json()["hold"]["holders"]),
                                 ["battery", "mains"])
                second = "battery" if first == "mains" else "mains"
                self.release(first)
                self.assertEqual(runs[first].finish().code, 0)
                self.assertEqual(self.scheme(), [3, 3, 0, 1, 1, 1] if second == "mains"
                                 else [3, 3, 1, 0, 1, 1], "the other half still held")
                self.release(second)
                self.assertEqual(runs[second].finish().code, 0)
                self.assertEqual(self.scheme(), BEFORE)
                self.assertFalse(self.hold_recorded())

    def test_a_nested_run_is_one_more_holder(self):
        result = self.run_tool("run", windows_path(paths.exe), "run", windows_path(paths.child),
                               "inner")
        self.assertEqual(result.out, lines("[inner]"))
        self.assertEqual(result.err, lines(held(), held(made=False), STILL_HELD, back()))
        self.assertEqual(result.code, 0)
        self.assertEqual(self.written_after("child ran"),
                         [*writes("balanced", BEFORE), put_into_effect("balanced")],
                         "the inner run's end wrote nothing; the outer one put back")
        self.assertFalse(self.hold_recorded())

    def test_a_run_ended_from_outside_loses_nothing(self):
        killed = self.start_run("a", then="kill-parent")
        self.release("a")
        self.assertEqual(self.finish_killed(killed).code, 1)
        wait_for(lambda: "child outlived it" in self.log_lines(),
                 "the command to go on after buttonlid was ended")
        self.assertEqual(self.scheme(), [0] * 6)
        self.assertTrue(self.hold_recorded())

        show = self.run_tool("show")
        self.assertRun(show, lines("show", "0, 0, 0, 0, 0, 0", "00000000"), 0,
                       err=("ended without putting the actions back",
                            "put them back now with: buttonlid recover\r\n"))
        self.set_value("balanced", 2, 2)  # meanwhile, the lid set to hibernate on mains
        self.release("b")
        adopted = self.run_tool("run", windows_path(paths.child), env={
            "CHILD_WAIT_FOR": windows_path(self.go("b"))})
        self.assertEqual((adopted.out, adopted.code), (b"", 0))
        # It adopts a record that no start-up task stands for, and tries to register one.
        self.assertEqual(adopted.err, lines(held([3, 3, 2, 1, 1, 1]), back([3, 3, 2, 1, 1, 1])))
        self.assertEqual(self.scheme(), [3, 3, 2, 1, 1, 1])
        self.assertFalse(self.hold_recorded())

        self.schemes()
        killed = self.start_run("c", then="kill-parent")
        self.release("c")
        self.finish_killed(killed)
        self.assertEqual(self.run_tool("restore", "00331111").code, 0)
        self.assertFalse(self.hold_recorded(), "a restore that leaves nothing held removes it")
        self.assertRun(self.run_tool("show"), lines("show", "3, 3, 1, 1, 1, 1", "00331111"),
                       3346705)

    def test_a_run_ended_from_outside_holds_while_its_command_works(self):
        until = os.path.join(self.work, "work-until")
        if os.path.exists(until):
            os.remove(until)
        killed = self.start_run("a", then="kill-parent",
                                env={"CHILD_WORK_UNTIL": windows_path(until)})
        self.release("a")
        self.assertEqual(killed.finish().code, 1)
        wait_for(lambda: "child outlived it" in self.log_lines(),
                 "the command to go on after buttonlid was ended")
        holder = self.status_json()["hold"]["holders"][0]
        self.assertEqual((holder["running"], holder["working"]), (False, True))
        self.assertRun(self.run_tool("recover"), lines(
            f"{run_named(holder)} was ended, and its command still works: the hold lasts until it "
            "ends; buttonlid recover --force puts back now what only it holds, and the command "
            "goes on", "nothing was changed"), 0)
        other = self.start_run("b")
        self.release("b")
        self.assertHeldRunEnded(other.finish(), last=False, made=False)
        self.assertEqual(self.scheme(), [0] * 6, "held while the command works")
        open(until, "w").close()
        self.wait_until_the_commands_ended()
        self.assertRun(self.run_tool("recover"),
                       lines("the actions that an ended buttonlid run held are back"), 0)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_a_scheme_made_active_during_the_run_is_held_and_gets_its_own_values_back(self):
        run = self.start_run("a")
        self.make_active("high")
        self.wait_until_held("high")
        self.assertEqual(self.scheme("balanced"), [0] * 6)
        self.release("a")
        self.assertHeldRunEnded(run.finish(), came_back=BACK_INTO_BOTH)
        self.assertEqual(self.read_state(), ({"balanced": BEFORE, "high": [4] * 6}, "high"))
        self.assertEqual(self.written()[-1], "SetActiveScheme high")
        self.assertFalse(self.hold_recorded())

    def test_a_scheme_switch_made_during_the_joins_writes_stands(self):
        # The switch comes before the second of the six zero-writes.
        self.schemes(switch_at=("WriteDC balanced power", "high"))
        run = self.start_run("a")
        self.assertEqual(self.read_state()[1], "high", "the join put its zeros into effect in "
                                                       "the scheme active when it began")
        self.wait_until_held("high")
        self.release("a")
        self.assertHeldRunEnded(run.finish(), came_back=BACK_INTO_BOTH)
        self.assertEqual(self.read_state(), ({"balanced": BEFORE, "high": [4] * 6}, "high"))

    def test_a_held_action_set_during_the_run_is_told_once_and_keeps_its_new_value(self):
        run = self.start_run("a", env=EVENTS)
        self.set_value("balanced", 2, 2)
        wait_for(lambda: "ReadAC balanced lid 2" in self.calls(), "the run to look again")
        self.set_value("balanced", 2, 3)
        wait_for(lambda: "ReadAC balanced lid 3" in self.calls(), "the run to look again")
        self.release("a")
        result = run.finish()
        self.assertEqual(result.err, lines(
            held(), "buttonlid: the lid on mains was set to 2 (hibernate) while the command runs; "
                    "it keeps that value", back([3, 3, 3, 1, 1, 1])))
        self.assertEqual(self.scheme(), [3, 3, 3, 1, 1, 1])
        self.assertFalse(self.hold_recorded())
        self.assertIn("While a run held the actions, the lid on mains was set to 2 (hibernate); "
                      "it keeps that value.\nrun: ", events(result)[1])

    def test_a_scheme_switch_is_followed_while_the_command_starts_processes_all_the_time(self):
        until = os.path.join(self.work, "churned-enough")
        run = self.start_run("a", then="churn", env={"CHILD_CHURN_UNTIL": windows_path(until)})
        self.release("a")
        wait_for(lambda: self.log_lines().count("child ran churned") > 3,
                 "the command to start processes")
        self.make_active("high")
        self.wait_until_held("high", 5)
        self.assertGreater(self.log_lines().count("child ran churned"), 3)
        open(until, "w").close()
        self.assertHeldRunEnded(run.finish(), came_back=BACK_INTO_BOTH)
        self.assertEqual(self.read_state(), ({"balanced": BEFORE, "high": [4] * 6}, "high"))

    def test_block_refuses_during_a_run_and_show_says_that_a_run_holds_the_buttons(self):
        run = self.start_run("a")
        self.assertRun(self.run_tool("show"), lines("show", "0, 0, 0, 0, 0, 0", "00000000"), 0,
                       err=("a buttonlid run holds the actions",))
        self.assertRun(self.run_tool("block"), lines("block"), FAILED,
                       err=("a buttonlid run holds the actions", "nothing was changed"))
        self.release("a")
        self.assertHeldRunEnded(run.finish())
        self.assertEqual(self.scheme(), BEFORE)
        self.assertRun(self.run_tool("show"), lines("show", "3, 3, 1, 1, 1, 1", "00331111"),
                       3346705)

    def test_block_after_a_run_ended_from_outside_saves_the_values_from_before_it(self):
        killed = self.start_run("a", then="kill-parent")
        self.release("a")
        self.finish_killed(killed)
        self.assertEqual(self.scheme(), [0] * 6)
        block = self.run_tool("block")
        self.assertRun(block, lines("block", "0", "1", "2", "3, 3, 1, 1, 1, 1", "00331111"),
                       3346705, err=("had ended without putting the actions back",))
        self.assertFalse(self.hold_recorded())
        self.assertEqual(self.run_tool("restore", "00331111").code, 0)
        self.assertEqual(self.scheme(), BEFORE)

    def test_restore_during_a_run_writes_and_says_so(self):
        run = self.start_run("a")
        self.assertRun(self.run_tool("restore", "00331111"), lines("restore", "3, 3, 1, 1, 1, 1"),
                       0, err=("a buttonlid run holds the actions",
                               "keep the values it wrote when that run ends"))
        self.assertEqual(self.scheme(), BEFORE)
        self.release("a")
        self.assertHeldRunEnded(run.finish())
        self.assertEqual(self.scheme(), BEFORE)

    def test_ctrl_c_during_blocks_writes_does_not_cut_them_short(self):
        # The third of the six zero-writes waits for the Ctrl+C, which is pressed once it has begun.
        self.schemes(ctrl_c_at="WriteAC balanced lid")
        result = self.run_tool("block", terminal=True, env=CTRL_C_ON_THE_CALL)
        self.assertEqual(result.ctrl_c, ["0"], "the Ctrl+C was pressed")
        self.assertEqual(self.events_seen(), ["ctrl-c-at call begun",
                                              "ctrl-c-at call went on after a Ctrl+C"])
        self.assertEqual(result.code, 3346705)
        self.assertIn(b"00331111", terminal_text(result.out))
        self.assertEqual(self.scheme(), [0] * 6)
        self.assertEqual(self.written(), [*writes("balanced", [0] * 6),
                                          put_into_effect("balanced")])


class Recovery(Holding):
    """What stays when a run cannot put back, and what no one else can do to the hold."""

    def kill_a_run(self):
        killed = self.start_run("a", then="kill-parent")
        self.release("a")
        self.finish_killed(killed)
        self.assertEqual(self.scheme(), [0] * 6)
        self.assertTrue(self.hold_recorded())

    def test_recover_puts_back_what_an_ended_run_left_and_nothing_else(self):
        self.assertRun(self.run_tool("recover"),
                       lines("nothing to recover: no buttonlid run left the actions held"), 0)
        self.kill_a_run()
        run = self.start_run("b")
        self.assertRun(self.run_tool("recover"), lines(
            "a buttonlid run holds the actions and puts them back when it ends; nothing was "
            "changed"), 0)
        self.assertEqual(self.scheme(), [0] * 6)
        self.release("b")
        self.assertHeldRunEnded(run.finish())  # adopted, with no task: it tries for one
        self.assertEqual(self.scheme(), BEFORE, "the adopted hold came back with the last run")

        # Every scheme that the killed run held comes back, with values of any size.
        self.schemes(high=[4, 4, 4, 4, 20, 4])
        killed = self.start_run("c", then="kill-parent")
        self.make_active("high")
        self.wait_until_held("high")
        self.release("c")
        self.finish_killed(killed)
        self.set_value("balanced", 0, 2)  # set by hand since: it keeps its value
        self.assertRun(self.run_tool("recover"),
                       lines("the actions that an ended buttonlid run held are back"), 0)
        self.assertEqual(self.read_state()[0], {"balanced": [2, 3, 1, 1, 1, 1],
                                                "high": [4, 4, 4, 4, 20, 4]})
        self.assertFalse(self.hold_recorded())

    def test_a_killed_run_on_mains_is_recovered_for_its_half_alone(self):
        """Recover writes back the lid on mains, which the killed run held, and nothing of the
        lid on battery, which it never held: a person's 0 there stands."""
        killed = self.start_tool("a", "run", "--what", "lid", "--on", "mains",
                                 windows_path(paths.child),
                                 env={"CHILD_NAME": "a", "CHILD_THEN": "kill-parent"})
        self.finish_killed(killed)
        self.assertEqual(self.scheme(), [3, 3, 0, 1, 1, 1])
        self.assertTrue(self.hold_recorded())
        self.set_value("balanced", 3, 0)
        killed_at = len(self.calls())
        self.assertRun(self.run_tool("recover"),
                       lines("the actions that an ended buttonlid run held are back"), 0)
        self.assertEqual(self.scheme(), [3, 3, 1, 0, 1, 1])
        self.assertEqual([call for call in self.calls()[killed_at:] if call.startswith("Write")],
                         ["WriteAC balanced lid 1"])
        self.assertFalse(self.hold_recorded())

    def test_an_action_that_a_killed_run_held_and_a_person_set_since_is_never_written_over(self):
        """The lid set by hand after its run was killed keeps its value: the first look (status
        here) drops it, and the record with it, so that no later recover or run writes the killed
        run's value over a 0 set by hand after."""
        killed = self.start_tool("a", "run", "--what", "lid", windows_path(paths.child),
                                 env={"CHILD_NAME": "a", "CHILD_THEN": "kill-parent"})
        self.finish_killed(killed)
        self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
        self.assertTrue(self.hold_recorded())
        self.set_value("balanced", 2, 2)
        self.set_value("balanced", 3, 2)
        killed_at = len(self.calls())
        status = self.run_tool("status")
        self.assertEqual(status.code, 0, status.err)
        self.assertTrue(status.out.startswith(lines("held: nothing")), status.out)
        self.assertFalse(self.hold_recorded(), "no record stands that status tells as none")
        self.set_value("balanced", 2, 0)  # the lid on mains set to do nothing, by hand
        self.assertRun(self.run_tool("recover"),
                       lines("nothing to recover: no buttonlid run left the actions held"), 0)
        power = self.run_tool("run", "--what", "power-button", windows_path(paths.child))
        self.assertEqual(power.code, 0, power.err)
        self.assertEqual(self.scheme(), [3, 3, 0, 2, 1, 1], "the person's values stand")
        self.assertFalse(self.hold_recorded())
        self.assertEqual([call for call in self.calls()[killed_at:]
                          if call.startswith("Write") and call.split()[2] == "lid"], [])

    def test_recover_force_puts_back_now_what_a_run_ended_while_its_command_works_held(self):
        """The help desk's case: a run of the lid was ended from outside while its command works.
        recover says so and names --force, which puts the lid back while the command goes on;
        the command's end then finds nothing of the run to write."""
        until = os.path.join(self.work, "work-until")
        if os.path.exists(until):
            os.remove(until)
        killed = self.start_tool("a", "run", "--what", "lid", windows_path(paths.child), "forced",
                                 env={"CHILD_NAME": "a", "CHILD_THEN": "kill-parent",
                                      "CHILD_WORK_UNTIL": windows_path(until)})
        self.assertEqual(killed.finish().code, 1)
        wait_for(lambda: "child outlived it" in self.log_lines(),
                 "the command to go on after buttonlid was ended")
        child = unix_process_of(windows_path(paths.child), "forced")
        self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
        holder = self.status_json()["hold"]["holders"][0]
        self.assertEqual((holder["running"], holder["working"]), (False, True))

        self.assertRun(self.run_tool("recover"), lines(
            f"{run_named(holder)} was ended, and its command still works: the hold lasts until it "
            "ends; buttonlid recover --force puts back now what only it holds, and the command "
            "goes on", "nothing was changed"), 0)
        self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
        self.assertTrue(self.hold_recorded())

        forced = self.run_tool("recover", "--force", env=EVENTS)
        self.assertRun(forced, lines(
            f"forced: {run_named(holder)} was ended, and its command works on without the hold",
            "the actions that an ended buttonlid run held are back"), 0)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())
        self.assertTrue(alive(child), "the command goes on")
        trail = events(forced)
        self.assertEqual(len(trail), 2, forced.said)
        # Wine prints an event's first 200 characters or so: the unit tests read the rest.
        self.assertRegex(trail[0], r"^buttonlid recover --force ended the hold of a run that was "
                                   r"ended from outside; its command works on without it\.\n"
                                   r"forced by: buttonlid recover --force, process \d+ \(.+, "
                                   r"session \d+\)\nrun: the run of process "
                                   + str(holder["pid"]) + " ")
        self.assertTrue(trail[1].startswith("The lid is back.\nput back by: buttonlid recover "
                                            "--force\nscheme: balanced"), trail[1])
        self.assertEqual(self.status_json()["hold"], None, "while the command works")

        put_back = len(self.calls())
        open(until, "w").close()
        wait_for(lambda: not alive(child), "the command to end")
        self.assertRun(self.run_tool("recover"),
                       lines("nothing to recover: no buttonlid run left the actions held"), 0)
        self.assertEqual([call for call in self.calls()[put_back:] if call.startswith("Write")],
                         [], "its end wrote nothing")
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_recover_takes_no_word_but_force(self):
        self.kill_a_run()
        for words in [("now",), ("--force", "now"), ("--Force",)]:
            with self.subTest(words=words):
                refused = self.run_tool("recover", *words)
                self.assertEqual((refused.out, refused.err, refused.code),
                                 (b"", lines("usage: buttonlid recover [--force]"), FAILED))
                self.assertEqual(self.scheme(), [0] * 6, "nothing was put back")
                self.assertTrue(self.hold_recorded())
        self.assertRun(self.run_tool("recover"),
                       lines("the actions that an ended buttonlid run held are back"), 0)

    def test_a_scheme_deleted_during_the_run_is_no_failure(self):
        run = self.start_run("a")
        self.make_active("high")
        self.wait_until_held("high")
        self.make_active("balanced")
        self.delete_scheme("high")
        self.release("a")
        result = run.finish()
        self.assertEqual((result.code, result.err), (0, lines(held(), back())))
        self.assertEqual(self.read_state(), ({"balanced": BEFORE}, "balanced"))
        self.assertFalse(self.hold_recorded())

    def stored_bytes(self, name):
        """The hex of a binary value under the hold's key, as reg query gives it; none where it
        does not stand."""
        out, _, status = run_to_files([wine.wine, "reg", "query", HOLD_KEY, "/v", name],
                                      wine.overrides("mscoree,mshtml="), timeout=300)
        found = re.search(name.encode() + rb"\s+REG_BINARY[ \t]*([0-9A-Fa-f]*)", out)
        return found[1].decode().upper() if status == 0 and found else None

    def damaged_bytes(self):
        """The damaged record's bytes that a run kept."""
        return self.stored_bytes("HoldDamaged")

    def test_a_run_over_a_record_that_cannot_be_read_keeps_its_bytes_and_holds(self):
        # Shorter than a record's head, zeros without the magic, and text, whose bytes are none as
        # a record's.
        for kind, data, kept in [("REG_BINARY", "0102030405060708", "0102030405060708"),
                                 ("REG_BINARY", "00" * 14232, "00" * 14232),
                                 ("REG_SZ", "00" * 16, "")]:
            with self.subTest(kind=kind, size=len(data) // 2):
                self.schemes()
                self.add_to_hold_key(HOLD_KEY, "/v", "Hold", "/t", kind, "/d", data)
                notice = ("the record of the hold cannot be read", "buttonlid recover removes it")
                self.assertRun(self.run_tool("show"), lines("show", values(BEFORE), "00331111"),
                               3346705, err=notice)
                self.assertRun(self.run_tool("block"), lines("block"), FAILED,
                               err=("the record of the hold cannot be read",
                                    "buttonlid recover tells what can be made out of it"))
                run = self.run_child(env=EVENTS)
                self.assertEqual((run.code, run.err), (0, lines(
                    "buttonlid: the record of the hold could not be read and was removed; "
                    "nothing was written from it; its bytes are kept as HoldDamaged until "
                    "buttonlid recover removes them", "  nothing in it could be made out",
                    held(), back())))
                self.assertIn("child ran", self.log_lines())
                trail = events(run)
                self.assertIn("could not be read", trail[0])
                self.assertIn("removed by: buttonlid run", trail[0])
                self.assertIn("do nothing until the command ends", trail[1])
                self.assertEqual(self.scheme(), BEFORE)
                self.assertFalse(wine.quietly("reg", "query", HOLD_KEY, "/v", "Hold",
                                              may_fail=True))
                self.assertEqual(self.damaged_bytes(), kept)
                self.assertEqual(self.status_json()["damagedRecord"], {"bytes": len(kept) // 2})
                self.assertIn(f"damaged record: its {len(kept) // 2} bytes are kept".encode(),
                              self.run_tool("status").out)
                self.assertRun(self.run_tool("recover"), lines(
                    "the bytes of a damaged record that a run kept (HoldDamaged) were removed",
                    "nothing to recover: no buttonlid run left the actions held"), 0)
                self.assertIsNone(self.damaged_bytes())
                self.assertFalse(self.hold_recorded(), "the key went with its last value")
                self.assertIsNone(self.status_json()["damagedRecord"])

    def test_a_record_written_as_the_docs_lay_it_out_is_put_back(self):
        # One holder that has ended, and the balanced scheme held: the layout as another program
        # would write it, CRC and all, read by the exe.
        self.schemes(balanced=[0] * 6)
        holder = bytearray(RECORD_HOLDER)
        struct.pack_into("<IQQQIIIII", holder, 0, 999999, 5000, 134107728600000000, 0, 1, 0, 0,
                         0x7F, 0)
        holder[48:48 + 18] = "setup.exe".encode("utf-16-le")
        scheme = (uuid.UUID(SCHEME_IDS["balanced"]).bytes_le + struct.pack("<6I", *BEFORE) +
                  struct.pack("<II", 0, 0x7F))
        head = struct.pack("<7I", RECORD_MAGIC, RECORD_VERSION, 0, 0, 1, 1, 0)
        self.plant_record(sealed_record(head + holder + scheme))
        self.assertRun(self.run_tool("recover"),
                       lines("the actions that an ended buttonlid run held are back"), 0)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_a_newer_buttonlids_record_is_left_as_it_is(self):
        """A record of a later layout holds what this build cannot tell: recover, block, run and
        status leave it, and its actions, as they are, and say so; the run does not start its
        command."""
        self.schemes(balanced=[0] * 6)
        record = sealed_record(struct.pack("<4I", RECORD_MAGIC, RECORD_VERSION + 1, 0, 0) +
                               b"what a later layout keeps" * 4)
        self.plant_record(record)
        newer = "a newer buttonlid made the record of the hold; this one leaves it as it is"
        looked_at = len(self.calls())
        self.assertRun(self.run_tool("recover"), b"", FAILED, err=(newer, "nothing was changed"))
        self.assertRun(self.run_tool("block"), lines("block"), FAILED,
                       err=(newer, "nothing was changed"))
        run = self.run_child()
        self.assertRun(run, b"", NOTHING_RAN, err=(newer, "does not join its hold"))
        self.assertNotIn("child ran", self.log_lines())
        status = self.run_tool("status")
        self.assertEqual(status.code, 0, status.err)
        self.assertTrue(status.out.startswith(lines("held: not known: " + newer)), status.out)
        hold = self.status_json()["hold"]
        self.assertEqual((hold["unreadable"], hold["newer"]), (True, True))
        self.assertEqual(self.stored_bytes("Hold"), record.hex().upper(),
                         "neither written over nor removed")
        self.assertIsNone(self.damaged_bytes(), "not set aside as a damaged record")
        self.assertEqual([call for call in self.calls()[looked_at:] if call.startswith("Write")],
                         [])
        self.assertEqual(self.scheme(), [0] * 6)

    def test_the_record_goes_and_what_else_is_under_its_key_stays(self):
        # A key below it, and a value beside the record.
        for other, added in [((HOLD_KEY + "\\Other",), ()),
                             ((HOLD_KEY, "/v", "Other"), ("/d", "x"))]:
            with self.subTest(other=other):
                self.add_to_hold_key(*other, *added)
                try:
                    result = self.run_child()
                    self.assertEqual((result.code, result.err), (0, lines(held(), back())))
                    self.assertFalse(wine.quietly("reg", "query", HOLD_KEY, "/v", "Hold",
                                                  may_fail=True))
                    self.assertTrue(wine.quietly("reg", "query", *other, may_fail=True))
                finally:
                    self.forget_hold()

    def test_only_system_and_the_administrators_may_read_the_record_also_in_a_key_made_before(self):
        self.add_to_hold_key(HOLD_KEY)
        try:
            run = self.start_run("a")
            self.run_tool(command=[windows_path(paths.child)], env={"CHILD_THEN": "key-security"})
            self.release("a")
            self.assertHeldRunEnded(run.finish())
            self.assertIn("child finds the key's DACL D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)",
                          self.log_lines())
        finally:
            self.forget_hold()

    def run_child(self, **keywords):
        return self.run_tool("run", windows_path(paths.child), **keywords)

    def test_a_holder_whose_process_id_names_a_later_process_has_ended(self):
        run = self.start_run("a")
        self.run_tool(command=[windows_path(paths.child)], env={"CHILD_THEN": "reuse-holder-id"})
        self.assertIn("child moved the holder", self.log_lines())
        self.assertRun(self.run_tool("recover"),
                       lines("the actions that an ended buttonlid run held are back"), 0)
        self.assertEqual(self.scheme(), BEFORE)
        self.release("a")
        run.finish()

    def test_a_lock_name_taken_first_by_something_else_is_refused_at_once(self):
        for then in ["squat-lock", "squat-event"]:
            with self.subTest(then=then):
                self.schemes()
                until = os.path.join(self.work, "squatted-enough")
                if os.path.exists(until):
                    os.remove(until)
                squatter = self.start_tool("squatter", command=[windows_path(paths.child)],
                                           env={"CHILD_THEN": then,
                                                "CHILD_SQUAT_UNTIL": windows_path(until)})
                wait_for(lambda: "child squats" in self.log_lines(), "the squatter")
                started = time.monotonic()
                result = self.run_child()
                self.assertLess(time.monotonic() - started, 5, "refused at once")
                self.assertRun(result, b"", NOTHING_RAN, err=(
                    "the lock that runs share is taken by something that is not buttonlid's",))
                self.assertEqual(self.scheme(), BEFORE)
                open(until, "w").close()
                squatter.finish()
                self.assertEqual(self.run_child().code, 0, "free again once it has gone")

    def test_a_user_without_administrator_rights_cannot_take_the_lock(self):
        run = self.start_run("a")
        taker = self.run_tool(command=[windows_path(paths.child)],
                              env={"CHILD_THEN": "take-lock-as-user"})
        self.assertEqual(taker.code, 0)
        took = [line for line in self.log_lines() if "the lock" in line or "a user" in line]
        if took and took[-1].startswith("child could not become a user"):
            self.skipTest(f"Wine cannot make a token without the Administrators: {took[-1]}")
        self.assertTrue(took[-1].startswith("child could not take the lock (error 5)"), took)
        self.release("a")
        self.assertHeldRunEnded(run.finish())

    def test_a_lock_abandoned_by_its_owner_does_not_break_the_end_of_a_run(self):
        run = self.start_run("a")
        abandoner = self.run_tool(command=[windows_path(paths.child)],
                                  env={"CHILD_THEN": "abandon-lock"})
        self.assertEqual(abandoner.code, 0)
        self.assertIn("child abandons the lock", self.log_lines())
        self.release("a")
        self.assertHeldRunEnded(run.finish())
        self.assertEqual(self.scheme(), BEFORE)


TASK_NAME = "\\buttonlid\\recover"  # in a folder of its own


class StartUpTask(Holding):
    """The Task Scheduler's part. Wine reports every file as owned by its one user, whom the
    shipped exe does not trust: its runs register no task. The test build of the exe also trusts
    that user, and so reaches the Task Scheduler."""
    def setUp(self):
        super().setUp()
        self.folder = wine.system32(os.path.join("tasks", "buttonlid"))
        self.task = os.path.join(self.folder, "recover")
        # A task left here would stand in the prefix for the next run of the suite too.
        self.addCleanup(lambda: os.path.exists(self.task) and wine.quietly(
            "schtasks", "/delete", "/tn", TASK_NAME, "/f", may_fail=True))
        self.addCleanup(lambda: os.path.isdir(self.folder) and not os.listdir(self.folder)
                        and os.rmdir(self.folder))

    def install(self, exe=None, folder="buttonlid"):
        """A buttonlid.exe in Program Files, the test build unless told, and the Task Scheduler
        running for it; returns the exe's path."""
        exe = exe or paths.trusting_wine
        installed = os.path.join(wine.prefix, "drive_c", "Program Files", folder)
        os.makedirs(installed, exist_ok=True)
        shutil.copyfile(exe, os.path.join(installed, "buttonlid.exe"))
        wine.quietly("net", "start", "schedule", may_fail=True)
        return f"C:\\Program Files\\{folder}\\buttonlid.exe"

    def start_run_of(self, exe, name, then=None):
        if os.path.exists(self.go(name)):
            os.remove(self.go(name))
        env = {"CHILD_NAME": name, "CHILD_WAIT_FOR": windows_path(self.go(name))}
        if then:
            env["CHILD_THEN"] = then
        run = self.start_tool(name, command=[exe, "run", windows_path(paths.child)], env=env)
        wait_for(lambda: f"child ran {name}" in self.log_lines(), f"{name} to run")
        return run

    def task_text(self):
        with open(self.task, "rb") as file:
            return file.read()

    def test_a_start_up_task_stands_during_a_hold_only_from_an_exe_in_program_files(self):
        installed = self.install()
        for exe, stands in [(installed, True), (windows_path(paths.exe), False)]:
            with self.subTest(exe=exe):
                self.schemes()
                run = self.start_run_of(exe, "a")
                self.assertEqual(os.path.exists(self.task), stands)
                # Told by a process that has not called the Task Scheduler before.
                status = self.status_json()
                self.assertEqual(status["hold"]["startupTask"], stands)
                self.release("a")
                result = run.finish()
                self.assertEqual(result.code, 0)
                self.assertEqual(result.err, lines(held(made=False), back()) if stands
                                 else lines(held(), back()))
                self.assertFalse(os.path.exists(self.task), "gone with the record")
                self.assertFalse(os.path.exists(self.folder), "its folder with it")
        # A run ended with its command leaves the task; recover, which the task runs, deletes it
        # in a process of its own.
        self.schemes()
        killed = self.start_run_of(installed, "b", then="kill-parent")
        self.release("b")
        self.finish_killed(killed)
        self.assertTrue(os.path.exists(self.task))
        self.assertEqual(self.run_tool("recover").code, 0)
        self.assertFalse(os.path.exists(self.task), "deleted by recover")
        self.assertFalse(os.path.exists(self.folder), "its folder with it")

    def test_the_shipped_exe_in_program_files_registers_no_task_and_says_who_may_change_it(self):
        installed = self.install(paths.exe, folder="buttonlid-shipped")
        run = self.start_run_of(installed, "a")
        self.assertFalse(os.path.exists(self.task))
        self.release("a")
        result = run.finish()
        self.assertEqual(result.code, 0)
        # Wine's one user owns every file: the exe is the first object judged.
        self.assertEqual(result.err, lines(
            held(made=False),
            f"buttonlid: no start-up task (S-1-5-21-0-0-0-1000 owns {installed}): a power loss "
            "leaves them held", back()))
        self.assertFalse(os.path.exists(self.folder))

    def test_a_folder_that_holds_another_task_stays(self):
        installed = self.install()
        other = "\\buttonlid\\other"
        made = os.path.join(self.work, "other.xml")
        with open(made, "w", encoding="utf-16") as file:
            file.write('<?xml version="1.0" encoding="UTF-16"?>\n<Task version="1.2" xmlns='
                       '"http://schemas.microsoft.com/windows/2004/02/mit/task"><Actions><Exec>'
                       '<Command>C:\\windows\\notepad.exe</Command></Exec></Actions></Task>\n')
        wine.quietly("schtasks", "/create", "/tn", other, "/xml", windows_path(made))
        self.addCleanup(lambda: wine.quietly("schtasks", "/delete", "/tn", other, "/f",
                                             may_fail=True))
        run = self.start_run_of(installed, "a")
        self.assertTrue(os.path.exists(self.task))
        self.release("a")
        self.assertEqual(run.finish().code, 0)
        self.assertFalse(os.path.exists(self.task))
        self.assertTrue(os.path.exists(os.path.join(self.folder, "other")), "another's task stays")

    def test_a_task_of_its_name_made_before_is_replaced_without_a_word(self):
        installed = self.install()
        made = os.path.join(self.work, "made-before.xml")
        with open(made, "w", encoding="utf-16") as file:
            file.write('<?xml version="1.0" encoding="UTF-16"?>\n<Task version="1.2" xmlns='
                       '"http://schemas.microsoft.com/windows/2004/02/mit/task"><RegistrationInfo>'
                       '<Description>made before</Description></RegistrationInfo><Actions><Exec>'
                       '<Command>C:\\windows\\notepad.exe</Command></Exec></Actions></Task>\n')
        wine.quietly("schtasks", "/create", "/tn", TASK_NAME, "/xml", windows_path(made))
        self.assertIn(b"made before", self.task_text())
        run = self.start_run_of(installed, "a")
        self.assertNotIn(b"made before", self.task_text(), "registered anew over it")
        self.assertIn(b"Puts the power button", self.task_text())
        self.release("a")
        result = run.finish()
        self.assertEqual((result.code, result.err), (0, lines(held(made=False), back())))
        self.assertFalse(os.path.exists(self.task), "gone with the record")


class ForAndPid(Holding):
    def test_a_hold_for_a_time_ends_at_its_deadline_while_the_command_goes_on(self):
        started = time.monotonic()
        run = self.start_tool("a", "run", "--for", "2s", windows_path(paths.child), env={
            "CHILD_NAME": "a", "CHILD_WAIT_FOR": windows_path(self.go("a"))})
        self.addCleanup(self.release, "a")
        wait_for(lambda: "child ran a" in self.log_lines(), "a to run")
        if time.monotonic() - started < 1.5:
            self.assertEqual(self.scheme(), [0] * 6)
        wait_for(lambda: self.scheme() == BEFORE, "the deadline", seconds=10)
        back_after = time.monotonic() - started
        self.assertFalse(run.done(), "the command goes on")
        self.release("a")
        result = run.finish()
        self.assertEqual((result.code, result.err), (0, lines(
            held(until="until the command ends, for 2s at most"),
            f"buttonlid: the time given with --for is up: the buttons and the lid are back while "
            f"the command goes on: {values(BEFORE)}")))
        self.assertFalse(self.hold_recorded())
        self.assertLess(back_after, 6, "back within a second or so of the deadline")

    def test_a_hold_for_a_time_alone_holds_and_exits_0(self):
        started = time.monotonic()
        run = self.start_tool("a", "run", "--for", "3s")
        wait_for(lambda: self.scheme() == [0] * 6, "the hold")
        result = run.finish()
        self.assertGreaterEqual(time.monotonic() - started, 3)
        self.assertEqual((result.code, result.err), (0, lines(held(until="for 3s"), back())))
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_a_hold_until_a_time_holds_then_puts_back(self):
        # Wine's local time is the Unix side's, as this process has it.
        due = int(time.time()) + 3
        until = time.strftime("%H:%M:%S", time.localtime(due))
        run = self.start_tool("a", "run", "--until", until)
        wait_for(lambda: self.scheme() == [0] * 6, "the hold")
        result = run.finish()
        self.assertGreaterEqual(time.time(), due)
        self.assertEqual((result.code, result.err), (0, lines(held(until=f"until {until}"), back())))
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())
        self.assertRun(self.run_tool("run", "--until", "25:00"), b"", NOTHING_RAN,
                       err=("--until takes a local time", "not 25:00; nothing was changed"))
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_a_hold_for_a_process_lasts_while_it_lives(self):
        ids = os.path.join(self.work, "id.txt")
        outside = self.start_tool("p", command=[windows_path(paths.child)], env={
            "CHILD_NAME": "p", "CHILD_WAIT_FOR": windows_path(self.go("p")),
            "CHILD_ID_FILE": windows_path(ids)})
        self.addCleanup(self.release, "p")
        wait_for(lambda: "child ran p" in self.log_lines(), "the process to run")
        with open(ids) as file:
            pid = int(file.read())
        # The system ignores an id's two low bits: one above names no process.
        for beside in (pid + 1, pid + 3):
            self.assertRun(self.run_tool("run", "--pid", str(beside), seconds=10), b"", NOTHING_RAN,
                           err=(f"there is no process {beside}", "nothing was changed"))
        self.assertEqual(self.scheme(), BEFORE)
        run = self.start_tool("a", "run", "--pid", str(pid), "--reason", "copy")
        wait_for(lambda: self.scheme() == [0] * 6, "the hold")
        holder = self.status_json()["hold"]["holders"][0]
        self.assertEqual((holder["waitsFor"], holder["reason"]), (pid, "copy"))
        self.assertTrue(holder["command"].lower().endswith("child.exe"), holder["command"])
        self.assertFalse(run.done())
        self.release("p")
        outside.finish()
        result = run.finish()
        self.assertEqual((result.code, result.err), (0, lines(
            held(until=f"until process {pid} ends"), back())))
        self.assertEqual(self.scheme(), BEFORE)

    def test_a_hold_for_a_time_alone_waits_rather_than_spins(self):
        # A hold that polled its clock without waiting would drain a battery for hours.
        run = self.start_tool("a", "run", "--for", "6s")
        wait_for(lambda: self.scheme() == [0] * 6, "the hold")
        process = unix_process_of(windows_path(self.exe), "--for")
        started, cpu = time.monotonic(), cpu_seconds(process)
        time.sleep(2)
        wall, used = time.monotonic() - started, cpu_seconds(process) - cpu
        self.assertEqual(run.finish().code, 0)
        self.assertLess(used, wall / 4, f"{used:.2f} s of CPU time in {wall:.2f} s")

    def test_a_process_that_has_ended_while_another_holds_it_open_is_told_as_ended(self):
        # The first child ends at once; the one that it started keeps a handle to it open.
        parent = os.path.join(self.work, "parent.txt")
        outside = self.start_tool("p", command=[windows_path(paths.child)], env={
            "CHILD_NAME": "p", "CHILD_THEN": "spawn", "CHILD_PARENT_FILE": windows_path(parent),
            "CHILD_GRAND_WAIT_FOR": windows_path(self.go("grand"))})
        self.addCleanup(self.release, "grand")
        wait_for(lambda: "child grand outlived the command" in self.log_lines(),
                 "the first child to end")
        outside.finish()
        with open(parent) as file:
            ended = int(file.read())
        self.assertRun(self.run_tool("run", "--pid", str(ended), seconds=10), b"", NOTHING_RAN,
                       err=(f"there is no process {ended}; nothing was changed",))
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_ctrl_c_ends_a_hold_for_a_time_and_puts_back(self):
        # Pressed at the first look after the join: the first read of a zero that it wrote.
        self.schemes(ctrl_c_at="ReadAC balanced power=0")
        result = self.run_tool("run", "--for", "1h", terminal=True, env=CTRL_C_ON_THE_CALL)
        self.assertEqual(result.ctrl_c, ["0"], "the Ctrl+C was pressed")
        self.assertEqual(result.code, 0)
        self.assertIn(back().encode(), terminal_text(result.out))
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_what_cannot_be_held_for_is_refused_with_nothing_written(self):
        for arguments, said in [(("--for", "soon", windows_path(paths.child)),
                                 "--for takes a duration such as 90 (seconds), 90s"),
                                (("--for", "0s"), "--for takes a duration"),
                                (("--pid", "999999"), "there is no process 999999"),
                                (("--pid", "4"), "--pid takes the id of a process that can end"),
                                (("/for", "2s"), "did you mean --for?")]:
            with self.subTest(arguments=arguments):
                self.assertRun(self.run_tool("run", *arguments), b"", NOTHING_RAN,
                               err=(said, "nothing was changed"))
                self.assertEqual(self.log_lines(), [], "nothing read or written")
                self.assertFalse(self.hold_recorded())


class Policies(Holding):
    """buttonlid's own policies, set as an administrator or Intune would set them."""
    KEY = "HKLM\\SOFTWARE\\Policies\\buttonlid"

    def set_policy(self, name, value, kind="REG_DWORD"):
        self.addCleanup(wine.quietly, "reg", "delete", self.KEY, "/f", may_fail=True)
        wine.quietly("reg", "add", self.KEY, "/v", name, "/t", kind, "/d", str(value), "/f")

    def test_max_hold_minutes_gives_a_run_without_for_its_deadline(self):
        self.set_policy("MaxHoldMinutes", 1)
        run = self.start_run("a")
        self.addCleanup(self.release, "a")
        status = self.status_json()
        self.assertEqual(status["runPolicies"], {"maxHoldMinutes": 1, "requireReason": False,
                                                 "allowedWhat": None, "allowedWhatRead": None,
                                                 "mainsOnly": False, "minBatteryPercent": None,
                                                 "unreadable": []})
        holder = status["hold"]["holders"][0]
        moment = "%Y-%m-%dT%H:%M:%SZ"
        since = datetime.datetime.strptime(holder["since"], moment)
        self.assertEqual(datetime.datetime.strptime(holder["until"], moment) - since,
                         datetime.timedelta(minutes=1))
        self.release("a")
        result = run.finish()
        self.assertEqual((result.code, result.err), (0, lines(
            held(until="until the command ends, for 1m at most, as the policy MaxHoldMinutes "
                       "sets"),
            back())))

    def test_mains_only_makes_a_plain_run_hold_the_mains_half_alone(self):
        self.set_policy("MainsOnly", 1)
        self.schemes()  # the log afresh, without reg's reads
        result = self.run_tool("run", "--what", "lid", windows_path(paths.child), "x")
        self.assertEqual((result.out, result.code), (lines("[x]"), 0), result.err)
        self.assertEqual([call for call in self.calls() if call.startswith("Write")],
                         ["WriteAC balanced lid 0", "WriteAC balanced lid 1"])
        self.assertEqual(self.scheme(), BEFORE)
        result = self.run_tool("run", "--what", "lid", "--on", "battery",
                               windows_path(paths.child))
        self.assertEqual((result.code, result.err), (NOTHING_RAN, lines(
            "buttonlid: the policy MainsOnly lets a run hold on mains only, and this run asks for "
            "--on battery alone; nothing was changed")))

    def test_require_reason_refuses_a_run_without_reason_before_anything_is_written(self):
        self.set_policy("RequireReason", 1)
        self.assertEqual(self.status_json()["runPolicies"],
                         {"maxHoldMinutes": None, "requireReason": True, "allowedWhat": None,
                          "allowedWhatRead": None, "mainsOnly": False, "minBatteryPercent": None,
                          "unreadable": []})
        self.schemes()
        result = self.run_tool("run", windows_path(paths.child))
        self.assertEqual((result.code, result.err), (NOTHING_RAN, lines(
            "buttonlid: the policy RequireReason asks every run to say why with --reason TEXT; "
            "nothing was changed")))
        self.assertEqual(self.log_lines(), [])
        self.assertFalse(self.hold_recorded())
        self.assertEqual(self.scheme(), BEFORE)


    def test_a_policy_as_a_script_may_write_it_refuses_or_holds_as_its_template_means(self):
        """As reg.exe writes them: a value of the wrong type is set but cannot be read, and every
        run is refused before anything is written; a list of all four words is read whole."""
        template = ", where its administrative template writes "
        for name, kind, value, said in [
                ("MaxHoldMinutes", "REG_SZ", "120",
                 f'MaxHoldMinutes is set but cannot be read: it is a REG_SZ "120"{template}a '
                 "REG_DWORD from 1 to 525600"),
                ("AllowedWhat", "REG_DWORD", "1",
                 f"AllowedWhat is set but cannot be read: it is a REG_DWORD{template}a REG_SZ"),
                ("MainsOnly", "REG_SZ", "1",
                 f'MainsOnly is set but cannot be read: it is a REG_SZ "1"{template}a REG_DWORD '
                 "of 0 or 1"),
                ("MinBatteryPercent", "REG_DWORD", "100",
                 f"MinBatteryPercent is set but cannot be read: it is 100{template}a REG_DWORD "
                 "from 1 to 99"),
                ("AllowedWhat", "REG_SZ", "lid,power-button,sleep-button,idle", None)]:
            with self.subTest(name=name, kind=kind):
                self.set_policy(name, value, kind)
                self.schemes()
                result = self.run_tool("run", windows_path(paths.child))
                if said is None:
                    self.assertEqual((result.code, result.err), (0, lines(held(), back())))
                    self.assertEqual(self.status_json()["runPolicies"]["allowedWhat"],
                                     ["lid", "power-button", "sleep-button", "idle"])
                else:
                    self.assertEqual((result.code, result.out, result.err), (NOTHING_RAN, b"", lines(
                        f"buttonlid: the policy {said}; no run may hold until it is set right; "
                        "nothing was changed")))
                    self.assertEqual(self.log_lines(), [], "nothing read or written")
                    self.assertFalse(self.hold_recorded())
                    found, expected = said.split(": it is ", 1)[1].split(template)
                    self.assertIn(lines(
                        f"policy {name}: {found} (cannot be read: every run is refused)",
                        f"  its administrative template writes {expected}"),
                        self.run_tool("status").out)
                    self.assertEqual(self.status_json()["runPolicies"]["unreadable"][0]["policy"],
                                     name)
                wine.quietly("reg", "delete", self.KEY, "/f")


class PowerSource(Holding):
    """The power source and the charge, as the power library's battery state gives them."""

    def assertPowerTold(self, line, source, percent):
        found = self.status_json()
        self.assertEqual((found["powerSource"], found["batteryPercent"]), (source, percent))
        self.assertIn(lines("settings code: 00331111", line), self.run_tool("status").out)

    def test_status_tells_the_power_source_and_the_charge_left(self):
        for battery, line, source, percent in [
                ("on-battery 15", "power: on battery, 15% left", "battery", 15),
                ("on-mains 80", "power: on mains, 80% charged", "mains", 80),
                ("on-battery 0", "power: on battery, 0% left", "battery", 0),
                (None, "power: on mains (no battery)", "mains", None)]:
            with self.subTest(battery=battery):
                self.schemes(battery=battery)
                self.assertPowerTold(line, source, percent)
                self.assertEqual(self.scheme(), BEFORE)
        # As the cable and the charge change it.
        self.set_battery("on-battery 10")
        self.assertPowerTold("power: on battery, 10% left", "battery", 10)
        self.set_battery("none")
        self.assertPowerTold("power: on mains (no battery)", "mains", None)

    def test_the_cable_pulled_while_a_run_holds_is_told_and_changes_no_action(self):
        """Through the library's inbox, as a run's calls go on; what the run holds stays held."""
        self.schemes(battery="on-mains 50")
        run = self.start_run("a")
        self.set_battery("on-battery 10")
        found = self.status_json()
        self.assertEqual((found["powerSource"], found["batteryPercent"]), ("battery", 10))
        self.assertEqual(self.scheme(), [0] * 6)
        self.release("a")
        self.assertHeldRunEnded(run.finish())
        self.assertEqual(self.scheme(), BEFORE)


    def start_floored(self, name, floor, env=None):
        """Starts a run of the lid with a battery floor, whose command waits for `release(name)`;
        returns once the command runs."""
        if os.path.exists(self.go(name)):
            os.remove(self.go(name))
        env = {**(env or {}), "CHILD_NAME": name, "CHILD_WAIT_FOR": windows_path(self.go(name))}
        started = self.start_tool(name, "run", "--what", "lid", "--battery-floor", str(floor),
                                  windows_path(paths.child), env=env)
        wait_for(lambda: f"child ran {name}" in self.log_lines(), f"{name} to run")
        return started

    def test_a_run_below_its_floor_at_the_start_writes_nothing_and_runs_the_command(self):
        self.schemes(battery="on-battery 15")
        result = self.run_tool("run", "--what", "lid", "--battery-floor", "20",
                               windows_path(paths.child), "x")
        self.assertEqual((result.out, result.code), (lines("[x]"), 0), result.err)
        self.assertIn(b"the battery has 15% left, at or below this run's floor of 20%", result.err)
        self.assertEqual([call for call in self.calls() if call.startswith("Write")], [])
        self.assertFalse(self.hold_recorded())

    def test_a_run_lets_go_at_its_floor_and_holds_again_on_mains(self):
        """At 50 % it holds; at 10 % what it held is back within two seconds while its command
        goes on, and the run stays in the record, let go, with its floor; on mains again it holds
        again in the same entry, and at the command's end puts back. One event each time."""
        self.schemes(battery="on-battery 50")
        run = self.start_floored("a", 20, env=EVENTS)
        self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
        joined = self.status_json()["hold"]["holders"][0]
        self.assertEqual((joined["batteryFloor"], joined["letGo"]), (20, False))
        self.set_battery("on-battery 10")
        wait_for(lambda: self.scheme() == BEFORE, "the lid back at the floor", 2)
        letGo = self.status_json()["hold"]["holders"][0]
        self.assertEqual((letGo["pid"], letGo["since"], letGo["batteryFloor"], letGo["letGo"]),
                         (joined["pid"], joined["since"], 20, True))
        told = self.run_tool("status").out
        self.assertTrue(told.startswith(lines("held: nothing now; 1 run let go at the battery "
                                              "floor")), told)
        self.assertIn(lines("  holds: nothing now; lid once it holds again",
                            "  battery floor: 20%",
                            "  let go: on battery at 10%, at or below its floor of 20%"), told)
        self.set_battery("on-mains 10")
        wait_for(lambda: self.scheme() == [3, 3, 0, 0, 1, 1], "the lid held again on mains", 3)
        again = self.status_json()["hold"]["holders"]
        self.assertEqual([(holder["pid"], holder["since"], holder["letGo"]) for holder in again],
                         [(joined["pid"], joined["since"], False)], "the same entry")
        self.release("a")
        result = run.finish()
        self.assertEqual(result.code, 0, result.err)
        self.assertIn(b"the machine is on mains again: this run holds again", result.err)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())
        trail = events(result)
        self.assertEqual([event.id for event in trail], [100, 108, 108, 101], trail)
        self.assertIn("\nbattery floor: 20%", trail[0])
        self.assertTrue(trail[1].startswith(
            "A run let go of the hold at its battery floor, on battery with 10% left (its floor "
            "20%): the lid is back.\nrun: the run of process"), trail[1])
        self.assertIn("\npower: on battery, 10% left\nbattery floor: 20%\nholds: lid\n", trail[1])
        self.assertIn("\nback: lid 1 (sleep) on mains, 1 (sleep) on battery\n", trail[1])
        self.assertTrue(trail[2].startswith(
            "A run took the hold again, on mains: the lid does nothing until the command ends."
            "\nrun: the run of process"), trail[2])
        self.assertIn("\nbefore: lid 1 (sleep) on mains, 1 (sleep) on battery\n", trail[2])

    def test_idle_on_mains_keeps_the_machine_awake_on_mains_alone(self):
        """Wine 8 has no power requests: the thread's execution state stands in for one, and
        Wine's trace tells each time it is set (0x80000001) and cleared (0x80000000). With Modern
        Standby, the battery's sleep timeout is not written either."""
        self.schemes(battery="on-mains 50", modern_standby=True)
        if os.path.exists(self.go("a")):
            os.remove(self.go("a"))
        env = {"CHILD_NAME": "a", "CHILD_WAIT_FOR": windows_path(self.go("a")),
               "WINEDEBUG": "-all,err+all,warn+ntdll"}
        run = self.start_tool("a", "run", "--what", "idle", "--on", "mains",
                              windows_path(paths.child), env=env)
        wait_for(lambda: "child ran a" in self.log_lines(), "a to run")

        def states(said=None):
            if said is None:
                said = os.pread(run.err.fileno(), 1 << 20, 0).decode(errors="replace")
            return re.findall(r"NtSetThreadExecutionState \((0x[0-9a-f]+),", said)
        awake, asleep = "0x80000001", "0x80000000"
        wait_for(lambda: states() == [awake], "the machine kept awake on mains")
        self.set_battery("on-battery 50")
        wait_for(lambda: states() == [awake, asleep], "the request ended on battery", 3)
        self.set_battery("on-mains 50")
        wait_for(lambda: states() == [awake, asleep, awake], "the request made again on mains", 3)
        self.release("a")
        result = run.finish()
        self.assertEqual(result.code, 0, result.err)
        self.assertEqual(states("\n".join(result.said)), [awake, asleep, awake, asleep])
        self.assertIn(b"the machine is kept awake on mains until the command ends", result.err)
        self.assertEqual([call for call in self.calls() if call.startswith("Write")], [])


class WhatIsHeld(Holding):
    """run --what, and the policy AllowedWhat that limits what a run may ask for."""
    KEY = "HKLM\\SOFTWARE\\Policies\\buttonlid"

    def state_text(self):
        with open(self.state) as file:
            return file.read()

    def assertNothingWritten(self, before):
        self.assertEqual(self.log_lines(), [], "nothing read or written")
        self.assertEqual(self.state_text(), before)
        self.assertFalse(self.hold_recorded())

    def test_a_list_that_is_not_one_is_refused_with_nothing_written(self):
        before = self.state_text()
        for listed in ["lid,LID", "", "lid,", "lid,lid", "lid;idle", "lid idle"]:
            with self.subTest(listed=listed):
                result = self.run_tool(line=f'run --what "{listed}" {windows_path(paths.child)}')
                self.assertEqual((result.code, result.out, result.err), (NOTHING_RAN, b"", lines(
                    "buttonlid: --what takes lid, power-button, sleep-button, idle or display, or "
                    "several of them joined by commas, each once, such as lid,idle; not "
                    f"{listed}; nothing was changed")))
                self.assertNothingWritten(before)

    def test_allowed_what_refuses_a_run_that_asks_for_more_with_nothing_written(self):
        self.addCleanup(wine.quietly, "reg", "delete", self.KEY, "/f", may_fail=True)
        wine.quietly("reg", "add", self.KEY, "/v", "AllowedWhat", "/t", "REG_SZ", "/d", "lid",
                     "/f")
        self.assertEqual(self.status_json()["runPolicies"]["allowedWhat"], ["lid"])
        self.schemes()  # the log afresh, without status's reads
        before = self.state_text()
        result = self.run_tool("run", "--what", "power-button", windows_path(paths.child))
        self.assertEqual((result.code, result.out, result.err), (NOTHING_RAN, b"", lines(
            "buttonlid: the policy AllowedWhat allows only lid; this run asks for power-button "
            "too; nothing was changed")))
        self.assertNothingWritten(before)

    def test_allowed_what_as_an_administrator_writes_it_allows_what_it_names(self):
        """AllowedWhat "lid, idle", with its space, as reg.exe writes it: read as lid,idle, so
        that run --what lid holds the lid alone, and status shows it as read."""
        self.addCleanup(wine.quietly, "reg", "delete", self.KEY, "/f", may_fail=True)
        wine.quietly("reg", "add", self.KEY, "/v", "AllowedWhat", "/t", "REG_SZ", "/d",
                     "lid, idle", "/f")
        self.assertEqual(self.status_json()["runPolicies"], {
            "maxHoldMinutes": None, "requireReason": False, "allowedWhat": ["lid", "idle"],
            "allowedWhatRead": "lid, idle", "mainsOnly": False, "minBatteryPercent": None,
            "unreadable": []})
        self.assertIn(lines("policy AllowedWhat: \"lid, idle\" (in force)",
                            "  a run may hold no more than lid, idle"), self.run_tool("status").out)
        self.schemes()  # the log afresh, without status's reads
        result = self.run_tool("run", "--what", "LID", windows_path(paths.child))
        self.assertEqual(result.code, 0, result.err)
        self.assertTrue(result.err.startswith(lines(
            "buttonlid: the lid does nothing until the command ends; it was 1, 1")), result.err)
        self.assertIn("child ran", self.log_lines())
        written = [call for call in self.calls() if call.startswith("Write")]
        self.assertIn("WriteDC balanced lid 0", written)
        self.assertEqual([call for call in written if " lid " not in call], [],
                         "nothing but the lid was written")
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())

    def test_status_names_what_a_run_holds(self):
        run = self.start_tool("a", line=f"run --what lid,idle {windows_path(paths.child)}", env={
            "CHILD_NAME": "a", "CHILD_WAIT_FOR": windows_path(self.go("a"))})
        self.addCleanup(self.release, "a")
        wait_for(lambda: "child ran a" in self.log_lines(), "a to run")
        self.assertEqual([holder["what"] for holder in self.status_json()["hold"]["holders"]],
                         [["lid", "idle"]])
        self.assertIn(lines("  holds: lid, idle"), self.run_tool("status").out)
        self.release("a")
        result = run.finish()
        self.assertEqual(result.code, 0)
        self.assertTrue(result.err.startswith(lines(
            "buttonlid: the lid does nothing and the machine is kept awake until the command "
            "ends; it was 1, 1")), result.err)


class Strict(Machine):
    """run --strict: a hold that cannot be whole fails before its command starts, whose start
    would leave a file."""
    LID = ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Power\\PowerSettings\\"
           "5CA83367-6E45-459F-A27B-476B1D01C936")

    def run_strict(self):
        made = os.path.join(self.work, "made")
        result = self.run_tool("run", "--strict", windows_path(paths.child),
                               env=dict(EVENTS, CHILD_LINE_FILE=windows_path(made)))
        self.assertFalse(os.path.exists(made), "the command was started")
        self.assertNotIn("child ran", self.log_lines())
        self.assertEqual(self.scheme(), BEFORE)
        self.assertFalse(self.hold_recorded())
        return result

    def assertRefusedWithItsEvent(self, result, why):
        self.assertEqual((result.out, result.code, result.err), (b"", NOTHING_RAN, lines(why)))
        trail = events(result)
        self.assertEqual([event.id for event in trail], [250], trail)
        by, refusal = trail[0].split("\nrefusal: ")
        self.assertRegex(by, r"^buttonlid refused a run; nothing ran\.\nby: buttonlid run")
        # The words that standard error got, as far as Wine prints them.
        self.assertTrue(why.startswith("buttonlid: " + refusal), (why, refusal))

    def test_a_policy_over_the_lid_fails_the_run_before_anything_is_written(self):
        self.addCleanup(wine.quietly, "reg", "delete", self.LID, "/f", may_fail=True)
        wine.quietly("reg", "add", self.LID, "/v", "ACSettingIndex", "/t", "REG_DWORD", "/d", "1",
                     "/f")
        result = self.run_strict()
        self.assertRefusedWithItsEvent(result, (
            "buttonlid: the hold cannot be whole (--strict): a policy sets the lid on mains to 1 "
            "(sleep), which Windows follows rather than the scheme; the command was not started, "
            "and nothing was changed"))
        self.assertEqual(self.written(), [])

    def test_an_exe_that_cannot_have_a_startup_task_puts_back_before_the_command(self):
        """This exe lies outside Program Files: the join writes its zeros, and the leave puts them
        back."""
        result = self.run_strict()
        self.assertRefusedWithItsEvent(result, (
            "buttonlid: the hold cannot be whole (--strict): no start-up task (not under Program "
            "Files) would put the actions back after a power loss; the command was not started, "
            "and the actions are as they were"))
        self.assertIn("WriteAC balanced lid 0", self.written())


class ModernStandby(Holding):
    def test_the_battery_sleep_timeout_is_held_at_never_and_put_back(self):
        self.schemes(modern_standby=True)
        run = self.start_run("a")
        self.assertEqual(self.sleep_after(), [1800, 0], "mains untouched")
        held_scheme = self.status_json()["hold"]["schemes"][0]
        self.assertEqual(held_scheme["batterySleepAfter"], 900)
        self.release("a")
        self.assertHeldRunEnded(run.finish())
        self.assertEqual(self.sleep_after(), [1800, 900])

        killed = self.start_run("b", then="kill-parent")
        self.release("b")
        self.finish_killed(killed)
        self.assertEqual(self.sleep_after(), [1800, 0], "held after the run was killed")
        self.assertEqual(self.run_tool("recover").code, 0)
        self.assertEqual(self.sleep_after(), [1800, 900])
        self.assertEqual(self.scheme(), BEFORE)

    def test_a_policy_of_the_battery_sleep_timeout_is_told_by_run_and_status(self):
        key = ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Power\\PowerSettings\\"
               "29F6C1DB-86DA-48C5-9FDB-F2B67B1F44DA")
        told = ("buttonlid: a policy sets the sleep timeout on battery to 600 s; Windows follows "
                "the policy rather than the scheme, so that on battery this machine, which has "
                "Modern Standby, may still go into standby when idle")
        wine.quietly("reg", "add", key, "/v", "DCSettingIndex", "/t", "REG_DWORD", "/d", "600",
                     "/f")
        try:
            self.schemes(modern_standby=True)
            run = self.start_run("a", env=EVENTS)
            self.assertEqual(self.sleep_after(), [1800, 0], "the scheme's timeout still held")
            status = self.run_tool("status")
            self.assertNotIn(b"held at never", status.out)
            self.assertIn(lines(
                "  the sleep button: 1 (sleep) on mains, 1 (sleep) on battery",
                "  the sleep timeout: 900 s on battery (a policy sets it to 600 s, which Windows "
                "follows instead)"), status.out)
            self.assertTrue(status.out.endswith(lines(
                "policy for the sleep timeout on battery: 600 s (in force over the scheme)")),
                status.out)
            self.assertEqual(self.status_json()["policies"],
                             [{"action": "batterySleepAfter", "value": 600}])
            self.release("a")
            result = run.finish()
            self.assertEqual(result.err, lines(held(), told, back()))
            self.assertIn(told.replace("buttonlid: a", "A") + ".", events(result))
            self.assertEqual(self.sleep_after(), [1800, 900])
        finally:
            wine.quietly("reg", "delete", key, "/f", may_fail=True)

    def test_without_modern_standby_the_timeout_is_never_touched(self):
        run = self.start_run("a")
        self.release("a")
        self.assertHeldRunEnded(run.finish())
        self.assertFalse([call for call in self.calls() if "sleepafter" in call])
        self.assertEqual(self.sleep_after(), [1800, 900])


# Wine's stubs print each event's strings (trace+eventlog, warn+eventlog for warnings, err+ for
# errors) and each call with its type, its id and its count of strings (fixme+advapi).
EVENTS = {"WINEDEBUG": "-all,err+all,trace+eventlog,warn+eventlog,fixme+advapi"}
# The type of each event id, as the table of docs/fleet.md gives it: 4 information, 2 warning,
# 1 error.
EVENT_TYPES = {100: 4, 101: 4, 102: 4, 103: 4, 104: 2, 105: 4, 106: 4, 107: 2, 108: 4, 200: 2,
               201: 2, 202: 2, 250: 2, 300: 1}
# The messages that Event Viewer shows each id with, as the DLL of messages holds them.
MESSAGES = source_messages(os.path.join(os.path.dirname(__file__), "..", "..", "res",
                                        "buttonlid-messages.mc"))
event_ids_checked = set()  # the ids whose type a case has checked


class Event(str):
    """An event's text as Event Viewer shows it, its message with its strings in place; its id
    and its strings beside it."""


def events(result):
    """The events that a run of the tool wrote, in order, as far as Wine prints their strings:
    the first 200 characters or so of each, with Wine's escapes of a backslash, a quote and a line
    break undone. Each event's type is checked against its id's on the way, and its count of
    strings against its id's message, which has an insert for each."""
    unescape = {"n": "\n", "r": "\r", "t": "\t"}
    found, strings = [], None
    for line in result.said:
        call = re.search(r":fixme:advapi:ReportEventW \(\w+,(0x\w+),0x\w+,(0x\w+),\w+,(0x\w+),", line)
        if call:
            kind, id, count = (int(call[i], 16) for i in (1, 2, 3))
            if EVENT_TYPES.get(id) != kind:
                raise AssertionError(f"event {id} written as type {kind}: {line}")
            inserts = {int(n) for n in re.findall(r"%(\d+)", MESSAGES.get(id, ""))} - {0}
            if inserts != set(range(1, count + 1)):
                raise AssertionError(f"event {id} written with {count} strings, its message "
                                     f"inserts {sorted(inserts)}: {line}")
            event_ids_checked.add(id)
            strings = []
            found.append((id, strings))
        elif ":eventlog:ReportEventW" in line and strings is not None:
            strings.append(re.sub(r"\\(.)", lambda escaped: unescape.get(escaped[1], escaped[1]),
                                  re.sub(r'^.*ReportEventW L"|"(\.\.\.)?$', "", line)))
    trail = []
    for id, strings in found:
        event = Event(formatted(MESSAGES[id], strings))
        event.id, event.strings = id, strings
        trail.append(event)
    return trail


class EventLog(Holding):
    def test_block_and_restore_leave_a_trail(self):
        block = self.run_tool("block", env=EVENTS)
        self.assertEqual(block.code, 3346705)
        trail = events(block)
        self.assertEqual(len(trail), 1, trail)
        self.assertRegex(trail[0], r"^The power button, the lid and the sleep button do nothing until "
                                   r"buttonlid restore puts them back\.\nby: buttonlid block, "
                                   r"process \d+ \(.+, session \d+\)\nbefore: power button 3 ")
        restore = self.run_tool("restore", "00331111", env=EVENTS)
        self.assertEqual(restore.code, 0)
        trail = events(restore)
        self.assertEqual(len(trail), 1, trail)
        self.assertRegex(trail[0], r"^buttonlid restore wrote the power button, the lid and the "
                                   r"sleep button\.\nby: buttonlid restore, process \d+ ")

    def test_a_run_and_a_recover_of_a_killed_run_leave_a_trail(self):
        result = self.run_tool("run", "--reason", "nightly", windows_path(paths.child), "x",
                               env=EVENTS)
        self.assertEqual(result.code, 0)
        trail = events(result)
        self.assertEqual(len(trail), 2, trail)
        self.assertIn("do nothing until the command ends.\nrun: the run of process", trail[0])
        # Each field on its line, those that the run lacks among them with nothing after the name.
        self.assertIn(f"\ncommand: {windows_path(paths.child)} x\nwaits for: \nprocess: \n"
                      "reason: nightly\n", trail[0])
        self.assertIn("are back.\nput back by: the run of process", trail[1])

        killed = self.start_run("b", then="kill-parent", env=EVENTS)
        self.release("b")
        self.finish_killed(killed)
        recovered = self.run_tool("recover", env=EVENTS)
        self.assertEqual(recovered.code, 0)
        self.assertEqual(len(events(recovered)), 1, recovered.said)
        self.assertIn("are back.\nput back by: buttonlid recover\nscheme: balanced",
                      events(recovered)[0])
        self.assertEqual(events(self.run_tool("status", env=EVENTS)), [], "status writes none")

    def test_a_session_that_ends_as_the_command_starts_leaves_the_whole_trail(self):
        # The command ends the session at its first instruction, while the run may still be
        # telling of the hold beside it: the hold's event still comes before the leave's.
        result = self.run_tool("run", windows_path(paths.child),
                               env={**EVENTS, "CHILD_THEN": "end-session"})
        self.assertEqual(result.code, 1, "ended by the command, as by the system")
        trail = events(result)
        self.assertEqual(len(trail), 2, trail)
        self.assertIn("do nothing until the command ends.\nrun: the run of process", trail[0])
        self.assertIn("are back.\nput back by: the run of process", trail[1])
        self.assertEqual(self.scheme(), BEFORE)

    def test_events_go_to_buttonlids_source_with_the_users_sid_and_a_string_for_each_field(self):
        # Wine's stubs name each call with its arguments: the source, the event, and its release.
        result = self.run_tool("run", windows_path(paths.child), "x",
                               env={"WINEDEBUG": "-all,fixme+advapi"})
        self.assertEqual(result.code, 0)
        calls = [re.sub(r"^[0-9a-f]+:fixme:advapi:", "", line) for line in result.said
                 if ":fixme:advapi:" in line]
        # ReportEventW (log, type, category, id, the user's SID, strings, data size, strings, data).
        report = re.compile(r"ReportEventW \((\w+),0x0004,0x0000,(0x\w+),(\w+),(0x\w+),0x00000000,"
                            r"(\w+),0000000000000000\): stub$")
        self.assertEqual(len(calls), 6, calls)
        for opened, reported, closed, id in zip(calls[::3], calls[1::3], calls[2::3], (100, 101)):
            self.assertEqual(opened, 'RegisterEventSourceW ((null),L"buttonlid"): stub')
            found = report.match(reported)
            self.assertIsNotNone(found, reported)
            log, event, sid, count, strings = found.groups()
            self.assertEqual(int(event, 16), id)
            # The first line and each field of the id: 9 of a hold, 7 of a put-back.
            self.assertEqual(int(count, 16), {100: 10, 101: 8}[id])
            self.assertNotEqual(int(sid, 16), 0, "the user's SID")
            self.assertNotEqual(int(strings, 16), 0)
            self.assertEqual(closed, f"DeregisterEventSource ({log}) stub")

    def test_a_command_line_near_the_systems_limit_still_leaves_its_events(self):
        # The event log takes 31,839 characters at most in one insertion string; the command
        # line may be 32,767 long.
        argument = "x" * 32000
        result = self.run_tool(line=f"run {windows_path(paths.child)} {argument}", env=EVENTS)
        self.assertEqual(result.code, 0, result.err)
        trail = events(result)
        self.assertEqual(len(trail), 2, result.said[-5:])
        self.assertIn(f"\ncommand: {windows_path(paths.child)} xxx", trail[0])

    def test_a_scheme_named_to_forge_lines_is_shown_safely(self):
        # Any user may rename a power scheme.
        name = "Bal\r\nheld: nothing\x1b[2A"
        with open(self.state, "a") as file:
            file.write(f"friendly-name {SCHEME_IDS['balanced']} {name.encode().hex()}\n")
        shown = "Bal\\x0d\\x0aheld: nothing\\x1b[2A"
        result = self.run_tool("run", windows_path(paths.child), "x", env=EVENTS)
        self.assertEqual(result.code, 0)
        back = events(result)[1].split("\n")
        self.assertEqual(back[:3], ["The power button, the lid and the sleep button are back.",
                                    back[1], f"scheme: {shown} ({SCHEME_IDS['balanced']})"])
        people = self.run_tool("status").out
        self.assertNotIn(b"\x1b", people)
        self.assertIsNone(re.search(b"\r(?!\n)", people), "no carriage return but a line's end")
        self.assertIn(f"active scheme: {shown} (".encode(), people)
        self.assertEqual(people.count(b"held: nothing"), 2, people)
        self.assertEqual(self.status_json()["scheme"]["name"],
                         name)


class Jobs(Holding):
    """The job that the command works in, and what the command gets of the run."""

    def test_a_command_that_cannot_work_in_its_job_is_told_and_held_by_the_run_alone(self):
        """Never in silence: a holder's command works in its job, or the run says that it does
        not. Wine puts a command started in a job into it even when the run's own job forbids
        another, which Windows refuses: there the run says so."""
        for launcher, said in [
                ("LAUNCHER_JOB_UI_LIMITS", "buttonlid: could not put the command in its job"),
                ("LAUNCHER_SQUAT_JOB", "buttonlid: the name of its job was taken first by "
                                       "something that is not buttonlid's")]:
            with self.subTest(launcher=launcher):
                self.schemes()
                run = self.start_run("a", env={launcher: "1", **EVENTS})
                self.addCleanup(self.release, "a")

                def holder():
                    return self.status_json()["hold"]["holders"][0]
                wait_for(lambda: holder()["outsideJob"] != holder()["working"],
                         "the run to say where its command works")
                outside = holder()["outsideJob"]
                if launcher == "LAUNCHER_SQUAT_JOB":
                    self.assertTrue(outside, "a job under the name that is not the run's")
                self.assertEqual(b"\r\n  job: none; its command works outside it" in
                                 self.run_tool("status").out, outside)
                self.release("a")
                result = run.finish()
                warning = (f"{said}; the hold lasts while this run runs, and should it be ended, "
                           "the actions come back while the command may work on")
                self.assertEqual(result.err, lines(held(), *[warning] * outside, back()))
                self.assertEqual(result.code, 0)
                trail = events(result)
                self.assertEqual(len(trail), 2 + outside, trail)
                if outside:
                    self.assertIn("works outside its job: the run holds while it runs only.\n",
                                  trail[1])
                    self.assertIn(f"\nwhy: {said[11:60]}", trail[1])
                self.assertEqual(self.scheme(), BEFORE)

    def test_a_command_may_break_away_from_its_job(self):
        result = self.run_tool("run", windows_path(paths.child), env={"CHILD_THEN": "break-away"})
        self.assertEqual((result.code, result.err), (0, lines(held(), back())))
        self.assertIn("child broke away", self.log_lines())

    def test_the_command_inherits_no_handle_but_the_standard_ones(self):
        event = f"Local\\buttonlid-inherited-{uuid.uuid4()}"
        env = {"CHILD_THEN": "inherited-handle", "LAUNCHER_INHERITABLE_EVENT": event,
               "CHILD_INHERITED_EVENT": event}
        for command, noted in [([windows_path(paths.child)], "child holds its launcher's handle"),
                               (["run", windows_path(paths.child)],
                                "child holds no handle of its launcher's")]:
            with self.subTest(command=command):
                self.schemes()
                if command[0] == "run":
                    result = self.run_tool(*command, env=env)
                else:
                    result = self.run_tool(command=command, env=env)
                self.assertEqual(result.code, 0, result.err)
                self.assertIn(noted, self.log_lines())


class Status(Holding):
    def test_status_tells_who_holds_the_actions_for_people_and_for_scripts(self):
        people = self.run_tool("status")
        self.assertEqual((people.code, people.err), (0, b""))
        self.assertTrue(people.out.startswith(lines(
            "held: nothing",
            f"active scheme: balanced ({SCHEME_IDS['balanced']})",
            "  the power button on mains: 3 (shut down)")), people.out)
        self.assertIsNone(self.status_json()["hold"])

        typed = 'say "hi" C:\\dir\\ "a\\"b" été код'
        parent = os.path.join(self.work, "parent.txt")
        run = self.start_tool("a", line=f'run --reason "nightly backup" '
                                        f'{windows_path(paths.child)} {typed}', env={
            "CHILD_NAME": "a", "CHILD_WAIT_FOR": windows_path(self.go("a")),
            "CHILD_PARENT_FILE": windows_path(parent)})
        wait_for(lambda: "child ran a" in self.log_lines(), "a to run")
        with open(parent) as file:
            pid = int(file.read())
        status = self.run_tool("status", "--json")
        self.assertEqual((status.code, status.err), (0, b""))
        found = json.loads(status.out)
        self.assertEqual((found["schemaVersion"], found["policies"]), (1, []))
        self.assertEqual(found["actions"], dict.fromkeys(
            ["powerButtonAc", "powerButtonDc", "lidAc", "lidDc", "sleepButtonAc",
             "sleepButtonDc"], 0))
        self.assertEqual((found["code"], found["scheme"]),
                         ("00000000", {"id": SCHEME_IDS["balanced"], "name": "balanced"}))
        hold = found["hold"]
        self.assertEqual((hold["orphaned"], hold["startupTask"]), (False, False))
        self.assertEqual([(holder["pid"], holder["command"]) for holder in hold["holders"]],
                         [(pid, f"{windows_path(paths.child)} {typed}")])
        holder = hold["holders"][0]
        self.assertRegex(holder["since"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual((holder["reason"], holder["until"], holder["commandTruncated"],
                          holder["display"]), ("nightly backup", None, False, False))
        self.assertRegex(holder["user"], r"^[^\\]+\\[^\\]+$")
        self.assertIsInstance(holder["session"], int)
        self.assertEqual(hold["schemes"][0]["comesBack"]["powerButtonAc"], 3)
        people = self.run_tool("status")
        self.assertTrue(people.out.startswith(
            lines("held: the buttons, the lid and idle, by 1 run")), people.out)
        self.assertIn(lines(f"run: process {pid} of {holder['user']} in session "
                            f"{holder['session']}") + b"  when: since ", people.out)
        # In local time with its offset, as Windows gives the zone.
        self.assertRegex(people.out, rb"since \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d\r\n")
        self.assertIn(lines("  reason: nightly backup"), people.out)
        self.release("a")
        run.finish()
        self.assertIsNone(self.status_json()["hold"])

        killed = self.start_run("b", then="kill-parent")
        self.release("b")
        self.finish_killed(killed)
        orphaned = self.status_json()["hold"]
        self.assertEqual(orphaned["orphaned"], True)
        people = self.run_tool("status").out
        self.assertTrue(people.startswith(b"held: "), people)
        self.assertIn(b", by a run that ended, until put back by buttonlid recover\r\n", people)
        self.assertEqual(self.scheme(), [0] * 6, "status changes nothing")

    def test_the_docs_jq_lines_answer_as_they_say(self):
        asks = [line.split("#")[0].strip() for line in page("docs/using.md").splitlines()
                if line.startswith("buttonlid status --json | jq ")]
        self.assertEqual(len(asks), 4, asks)

        def answer(ask, status):
            # The line as the page gives it, with buttonlid's output in place of its run.
            return subprocess.run(["sh", "-c", ask.replace("buttonlid status --json | ", "")],
                                  input=status, capture_output=True)

        # With nothing held, the first two answer false (exit 1), and the others nothing.
        free = self.run_tool("status", "--json").out
        for ask, told in zip(asks, [(1, b"false\n", b""), (1, b"false\n", b""), (0, b"", b""),
                                    (0, b"", b"")]):
            with self.subTest(ask=ask, held=False):
                jq = answer(ask, free)
                self.assertEqual((jq.returncode, jq.stdout, jq.stderr), told)
        run = self.start_run("a", arguments=())
        self.addCleanup(run.finish)
        self.addCleanup(self.release, "a")
        held = self.run_tool("status", "--json").out
        for ask in asks:
            with self.subTest(ask=ask, held=True):
                jq = answer(ask, held)
                self.assertEqual((jq.returncode, jq.stderr), (0, b""))
                self.assertTrue(jq.stdout.strip(), ask)
        self.assertIn(b"balanced", answer(asks[3], held).stdout)

    def test_a_hostile_command_line_forges_no_line_and_breaks_no_json(self):
        # A line break, an escape sequence, and a character of two UTF-16 units across the place
        # where the record cuts a command (199 units).
        start = f"{windows_path(paths.child)} x\r\nheld: nothing\x1b[31m red "
        typed = start + "p" * (198 - len(start.encode("utf-16-le")) // 2) + "\U0001F600 end"
        run = self.start_tool("a", line=f"run {typed}", env={
            "CHILD_NAME": "a", "CHILD_WAIT_FOR": windows_path(self.go("a"))})
        self.addCleanup(run.finish)
        self.addCleanup(self.release, "a")
        wait_for(lambda: "child ran a" in self.log_lines(), "a to run")
        status = self.run_tool("status", "--json")
        holder = json.loads(status.out)["hold"]["holders"][0]
        self.assertEqual((holder["command"], holder["commandTruncated"]),
                         (typed.split("\U0001F600")[0], True), "cut before the character")
        jq = subprocess.run(["jq", "-e", ".hold.holders[0].commandTruncated"], input=status.out,
                            capture_output=True)
        self.assertEqual((jq.returncode, jq.stdout, jq.stderr), (0, b"true\n", b""))
        people = self.run_tool("status").out
        self.assertNotIn(b"\x1b", people)
        self.assertIsNone(re.search(b"\r(?!\n)", people), "no carriage return but a line's end")
        self.assertEqual(people.count(b"held: nothing"), 1, people)
        self.assertNotIn(b"\nheld: nothing", people)
        # The line goes on under its label where it is long: the words before its first break.
        self.assertIn(b" x\\x0d\\x0aheld: nothing\\x1b[31m red", people)


class Recipes(Machine):
    def test_the_docs_recipes_that_wine_has_the_pieces_for(self):
        """Wine has cmd, not PowerShell: the recipe that waits for a key, as docs/using.md gives
        it. Its standard input is empty here, which ends pause as a key would."""
        recipe = page("docs/using.md").split("**Until a key is pressed**", 1)[1]
        recipe = recipe.split("```\n", 2)[1].strip()
        self.assertEqual(recipe, "buttonlid run cmd /c pause")
        result = self.run_tool(line=recipe.split(" ", 1)[1])
        self.assertEqual(result.code, 0, result.err)
        self.assertEqual(result.err, lines(held(), back()))
        self.assertEqual(self.written(), [*writes("balanced", [0] * 6),
                                          put_into_effect("balanced"),
                                          *writes("balanced", BEFORE),
                                          put_into_effect("balanced")])
        self.assertEqual(self.scheme(), BEFORE)


# A line of a code block that types a buttonlid command, after a prompt (C:\>, PS>), PowerShell's
# call operator or an assignment, if any; the command ends at a pipe, a redirection or a comment.
SHOWN = re.compile(r"^(?:PS>|[A-Z]:\\[^>]*>|&|\$\w+ =)?\s*buttonlid (.*?)(?:\s+(?:\||\d?>|#).*)?$")
# What the pages show in place of a value that only the reader has.
STAND_INS = {"%BUTTONLID_CODE%": "00331111", "$code": "00331111"}
# The programs that the pages run and Wine has not: the test's command stands for each.
NOT_UNDER_WINE = {"msiexec", "robocopy", r".\setup.exe", r".\flash.exe"}
# run's options, those that take a value apart: the first word after them is the command.
RUN_FLAGS = {"--quiet", "--display", "--strict", "--"}
RUN_VALUED = {"--what", "--reason", "--for", "--until", "--pid"}


def shown_commands():
    """What follows `buttonlid` in each command that a code block of a page shows, with the
    readers' values in place, once, and the page that shows it first."""
    docs = os.path.join(os.path.dirname(__file__), "..", "..", "docs")
    shown, fenced = {}, False
    for name in ["README.md", *(f"docs/{page}" for page in sorted(os.listdir(docs)))]:
        for line in page(name).splitlines():
            command = SHOWN.match(line.strip())
            if line.strip().startswith("```"):
                fenced = not fenced
            elif fenced and command:
                words = command[1]
                for value, stand_in in STAND_INS.items():
                    words = words.replace(value, stand_in)
                shown.setdefault(words, name)
    return shown


def as_run(shown, child, pid):
    """A command that a page shows as the test runs it: the test's command in place of a program
    that Wine has not, and as the command of a hold for a time, which would last for hours;
    `pid` in place of the process that --pid names."""
    shown = re.sub(r"--pid \d+", f"--pid {pid}", shown)
    words = list(re.finditer(r'(?:"[^"]*"|[^\s"])+', shown))
    if words[0][0] != "run":
        return shown
    at = 1
    while at < len(words) and words[at][0] in RUN_FLAGS | RUN_VALUED:
        at += 2 if words[at][0] in RUN_VALUED else 1
    if at >= len(words):
        return shown if "--pid" in shown else f"{shown} {child}"
    if words[at][0].lower() in NOT_UNDER_WINE:
        return shown[:words[at].start()] + child + shown[words[at].end():]
    return shown


class Docs(Machine):
    def test_every_command_that_a_page_shows_is_one_that_buttonlid_takes(self):
        """Each buttonlid command in a code block of the README or of docs/, run as shown but for
        the stand-ins of as_run: none is refused, as a verb, an option or a value that buttonlid
        no longer takes is, with -1."""
        shown = shown_commands()
        self.assertIn("run --for 2h", shown, "the README's commands are among them")
        child = f'"{windows_path(paths.child)}"'
        ids = os.path.join(self.work, "id.txt")
        for words, name in shown.items():
            with self.subTest(page=name, command=words):
                self.schemes()
                waited, pid = None, None
                if "--pid" in words:
                    # A process of its own to wait for, which ends a moment later.
                    waited = self.start_tool("p", command=[windows_path(paths.child)], env={
                        "CHILD_NAME": "p", "CHILD_WAIT_MS": "2000",
                        "CHILD_ID_FILE": windows_path(ids)})
                    wait_for(lambda: "child ran p" in self.log_lines(), "the process to run")
                    with open(ids) as file:
                        pid = file.read().strip()
                line = as_run(words, child, pid)
                result = self.run_tool(line=line, seconds=30)
                if waited:
                    waited.finish()
                # Under Wine the exe under test can have no start-up task, which --strict asks
                # for: its refusal, after the line was taken, says that the hold cannot be whole.
                taken = result.code != FAILED or (
                    "--strict" in line and b"cannot be whole (--strict)" in result.err)
                self.assertTrue(taken, f"buttonlid {line}: exit {result.code}, {result.err!r}")

class ShowAndHelp(Machine):
    def test_show_reads_and_changes_nothing(self):
        cases = [
            (BEFORE, [], lines("show", "3, 3, 1, 1, 1, 1", "00331111"), 3346705, None),
            ([0] * 6, [], lines("show", "0, 0, 0, 0, 0, 0", "00000000"), 0, None),
            # A code whose low byte is 0 reaches Unix as status 1.
            ([3, 3, 1, 1, 0, 0], [], lines("show", "3, 3, 1, 1, 0, 0", "00331100"), 0x331100,
             None),
            # No values and no code when they cannot be read: a script takes no false code.
            (BEFORE, [("ReadAC balanced lid", 5, EVERY)], lines("show"), FAILED, ("status 5",)),
        ]
        for scheme, fail, out, code, err in cases:
            with self.subTest(scheme=scheme, fail=fail):
                self.schemes(balanced=scheme, fail=fail)
                self.assertRun(self.run_tool("show"), out, code, err=err)
                self.assertEqual(self.scheme(), scheme)
                self.assertFalse([call for call in self.calls() if not call.startswith(
                    ("GetActiveScheme", "Read"))])

    def test_text_outside_ascii_reaches_a_console_and_redirected_output_keeps_its_bytes(self):
        console = self.run_tool("блок nö", terminal=True)
        self.assertTrue(terminal_text(console.out).startswith(
            "блок nö\r\r\nbuttonlid: блок nö is not a command".encode()), console.out)
        failed = self.run_tool("run", "nö-such-команда.exe", terminal=True)
        self.assertIn("could not find the program nö-such-команда.exe;".encode(),
                      terminal_text(failed.out))
        # UTF-8 into a file, with no mark before it: each character whole.
        self.assertEqual(self.run_tool("nö").out, b"n\xc3\xb6\r\n")
        self.assertEqual(self.run_tool("café 日本 after").out, "café 日本 after\r\n".encode())

    def test_a_scheme_named_outside_ascii_reaches_a_file_and_a_pipe_as_utf8(self):
        # A French Windows names its balanced scheme so; a user may add any character.
        name = "Équilibré 🔋"
        with open(self.state, "a") as file:
            file.write(f"friendly-name {SCHEME_IDS['balanced']} {name.encode().hex()}\n")
        line = f"active scheme: {name} ({SCHEME_IDS['balanced']})\r\n".encode()
        self.assertIn(line, self.run_tool("status").out)
        command, env = self.tool_command(["status"], OWN_POWRPROF, None, None, None,
                                         self.exit_file)
        piped = subprocess.run([wine.wine, *command], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        self.assertIn(line, piped.stdout)
        self.assertEqual(self.run_tool("Équilibré").out, "Équilibré\r\n".encode())
        # A console gets the characters themselves, which Wine hands on to the terminal; Wine 8's
        # console shows each half of a pair as U+FFFD, whatever it was given, and so is not asked
        # for the battery.
        console = terminal_text(self.run_tool("status", terminal=True).out)
        self.assertIn("active scheme: Équilibré ".encode(), console)
        # And what blocks, restores and shows stays byte for byte as it was.
        self.assertRun(self.run_tool("show"), lines("show", values(BEFORE), "00331111"), 3346705)

    def test_help_and_version(self):
        usage = self.run_tool().err
        self.assertTrue(usage.startswith(b"usage: buttonlid run [--quiet] [--display] [--what LIST] "
                                         b"[--on SOURCE] [--reason TEXT] [--strict]"), usage)
        for word in ["help", "-h", "--help", "/?", "-?"]:
            with self.subTest(word=word):
                self.assertRun(self.run_tool(word), usage, 0)
        version = self.run_tool("--version")
        self.assertRegex(version.out, rb"^buttonlid [0-9]+\.[0-9]+\.[0-9]+\r\n$")
        self.assertEqual((version.code, version.err), (0, b""))
        self.assertEqual(self.log_lines(), [])

    def test_help_after_every_verb_changes_nothing(self):
        for verb in ["block", "restore", "show", "status", "recover", "run"]:
            for option in ["/?", "-?", "--help"]:
                with self.subTest(verb=verb, option=option):
                    result = self.run_tool(verb, option)
                    self.assertEqual((result.code, result.err), (0, b""))
                    self.assertTrue(result.out.startswith(f"usage: buttonlid {verb}".encode()),
                                    result.out)
                    self.assertEqual(self.log_lines(), [], "nothing read or written")
            with self.subTest(verb=verb, option="help before"):
                self.assertRun(self.run_tool("help", verb), result.out, 0)
        self.assertRun(self.run_tool("Status"), b"Status\r\n", FAILED,
                       err=("buttonlid: Status is not a command; did you mean status?",))
        self.assertRun(self.run_tool("run", "/quiet", windows_path(paths.child)), b"", NOTHING_RAN,
                       err=("did you mean --quiet? nothing was changed",))
        self.assertEqual(self.log_lines(), [])


class CommandThatCannotStart(Machine):
    def test_it_is_a_failure_in_the_event_log_and_the_values_come_back(self):
        program = os.path.join(self.work, "broken.exe")
        with open(program, "wb") as file:
            file.write(b"MZ and then nothing that Windows could load")
        result = self.run_tool("run", "--quiet", windows_path(program), env=EVENTS)
        self.assertEqual(result.code, NOTHING_RAN)
        said = result.err.decode().split("\r\n")[0]
        self.assertRegex(said, r"^buttonlid: could not start .+: [^(]+ \(status 193\)$")
        trail = events(result)
        self.assertEqual(len(trail), 3, trail)
        self.assertIn("do nothing until the command ends.", trail[0])
        by, failure = trail[1].split("\nfailure: ")
        self.assertRegex(by, r"^buttonlid failed\.\nby: buttonlid run, the run of process \d+ ")
        # The words that standard error got, as far as Wine prints them.
        self.assertTrue(said.startswith("buttonlid: " + failure), (said, failure))
        self.assertIn("are back.\nput back by: the run of process", trail[2])
        self.assertEqual(self.scheme(), BEFORE)
class Reads(Machine):
    def test_a_run_reads_the_six_at_its_join_once_a_second_and_at_its_put_back_alone(self):
        """Six reads at the join; six at each follow step, once a second, after the question of
        which scheme is active; six at the leave's put-back, to see which still read 0: 12, and 6
        for each second that the command runs. The policies and the record go through the
        registry, not the power library: the unit tests count those (tests/unit/reads_test.cpp)."""
        started = time.monotonic()
        result = self.run_tool("run", windows_path(paths.child), env={"CHILD_WAIT_MS": "2500"})
        seconds = time.monotonic() - started
        self.assertEqual((result.code, result.err), (0, lines(held(), back())))
        calls = [call for call in self.calls() if not call.startswith("child ")]
        join = ["GetActiveScheme balanced", *reads("balanced", BEFORE),
                *writes("balanced", [0] * 6), "GetActiveScheme balanced", put_into_effect("balanced")]
        step = ["GetActiveScheme balanced", *reads("balanced", [0] * 6)]
        leave = [*reads("balanced", [0] * 6), *writes("balanced", BEFORE), "GetActiveScheme balanced", put_into_effect("balanced")]
        steps = (len(calls) - len(join) - len(leave)) // len(step)
        self.assertEqual(calls, join + step * steps + leave)
        self.assertGreaterEqual(steps, 1, "the command ran for more than a second")
        self.assertLessEqual(steps, seconds, "once a second at most")


class PerAction(Holding):
    """Runs that hold only some of the four: each writes only what it holds, and each action
    comes back when the last run that holds it ends."""

    def start_what(self, name, what):
        """Starts `run --what WHAT` of a command that waits for `release(name)`."""
        if os.path.exists(self.go(name)):
            os.remove(self.go(name))
        env = {"CHILD_NAME": name, "CHILD_WAIT_FOR": windows_path(self.go(name))}
        started = self.start_tool(name, "run", "--what", what, windows_path(paths.child), env=env)
        wait_for(lambda: f"child ran {name}" in self.log_lines(), f"{name} to run")
        return started

    def written(self):
        """The settings written, as "lid", "power", "sleep"."""
        return {call.split()[2] for call in self.calls() if call.startswith("Write")}

    def test_a_run_of_the_lid_alone_writes_the_lid_alone_and_puts_it_back(self):
        self.schemes()
        run = self.start_what("a", "lid")
        self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
        self.release("a")
        result = run.finish()
        self.assertEqual(result.code, 0, result.err)
        self.assertEqual(self.scheme(), BEFORE)
        self.assertEqual(self.written(), {"lid"}, "the power and sleep buttons never written")
        self.assertFalse(self.hold_recorded())

    def test_overlapping_runs_of_the_lid_and_the_power_button_each_put_back_their_own(self):
        for first_out in ["a", "b"]:
            with self.subTest(first_out=first_out):
                self.schemes()
                runs = {"a": self.start_what("a", "lid"),
                        "b": self.start_what("b", "power-button")}
                self.assertEqual(self.scheme(), [0, 0, 0, 0, 1, 1])
                self.release(first_out)
                self.assertEqual(runs[first_out].finish().code, 0)
                self.assertEqual(self.scheme(),
                                 [0, 0, 1, 1, 1, 1] if first_out == "a" else [3, 3, 0, 0, 1, 1],
                                 "the other's action alone reads 0")
                other = "b" if first_out == "a" else "a"
                self.release(other)
                self.assertEqual(runs[other].finish().code, 0)
                self.assertEqual(self.scheme(), BEFORE)
                self.assertFalse(self.hold_recorded())

    def test_idle_alone_keeps_the_machine_awake_and_writes_nothing_and_the_lid_alone_does_not(self):
        """Wine 8 has no power requests: the thread's execution state stands in for one."""
        debug = "-all,err+all,fixme+powermgnt,warn+ntdll"
        for what, awake, written in [("idle", True, set()), ("lid", False, {"lid"})]:
            with self.subTest(what=what):
                self.schemes()
                result = self.run_tool("run", "--what", what, windows_path(paths.child),
                                       env={"WINEDEBUG": debug})
                self.assertEqual(result.code, 0, result.err)
                said = "\n".join(result.said)
                self.assertEqual("NtSetThreadExecutionState (0x80000001," in said, awake)
                self.assertEqual(self.written(), written)
                self.assertEqual(self.scheme(), BEFORE)

    def test_recover_puts_back_a_killed_lid_run_and_leaves_the_power_button_set_meanwhile(self):
        self.schemes()
        killed = self.start_tool("a", "run", "--what", "lid", windows_path(paths.child),
                                 env={"CHILD_NAME": "a", "CHILD_THEN": "kill-parent"})
        self.finish_killed(killed)
        self.assertEqual(self.scheme(), [3, 3, 0, 0, 1, 1])
        self.change_state("value balanced 0 0")  # the power button on mains set to do nothing
        self.assertEqual(self.run_tool("recover").code, 0)
        self.assertEqual(self.scheme(), [0, 3, 1, 1, 1, 1])
        self.assertFalse(self.hold_recorded())


def main():
    global paths, wine
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("exe", "launcher", "child", "powrprof", "work", "trusting-wine"):
        parser.add_argument("--" + name, required=True)
    paths, rest = parser.parse_known_args()
    os.makedirs(paths.work, exist_ok=True)
    wine = Wine(paths.work, paths.powrprof, desktop=paths.child)
    wine.start()
    # The prefix outlives the suite: a run of it that was cut short may have left a hold.
    wine.quietly("reg", "delete", HOLD_KEY, "/f", may_fail=True)
    try:
        program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    finally:
        wine.stop()
    print(f"starts that Wine lost and that were tried again: {len(starts_tried_again)}",
          file=sys.stderr)
    print(f"event types checked: {', '.join(map(str, sorted(event_ids_checked))) or '-'}",
          file=sys.stderr)
    unchecked = sorted(set(EVENT_TYPES) - event_ids_checked)
    if not rest and unchecked:
        print(f"no case checked the type of event {', '.join(map(str, unchecked))}",
              file=sys.stderr)
        sys.exit(1)
    sys.exit(not program.result.wasSuccessful())


if __name__ == "__main__":
    main()

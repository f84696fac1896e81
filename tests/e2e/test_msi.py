#!/usr/bin/env python3
"""Installs the release MSI under Wine, in a fresh prefix of its own, and removes it again: the
exe lands in Program Files as built, and the system PATH holds its folder once, exactly, through
install, repair, reinstall and upgrade, and not after removal. Then, on a simulated machine, a
removal during a hold: one that a run ended from outside left, whose actions come back with no
record and no task left before the event source goes; and one that a live run holds, which the
removal leaves to that run, the event source with it. Under Wine, every file is owned by Wine's
one user, whom the shipped exe does not trust with a task that runs as SYSTEM: its runs register
none, and say so."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import uuid

ENVIRONMENT_KEY = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
FOLDER = r"C:\Program Files\buttonlid"
EVENT_SOURCE_KEY = r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\buttonlid"
SESSION_MANAGER_KEY = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager"

paths = None  # the paths given on the command line

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "simulated"))
from wine_machine import (HOLD_KEY, SimulatedMachine, Wine, wait_for, wine_program,  # noqa: E402
                          windows_path)
import test_buttonlid  # noqa: E402  the end-to-end suite, whose runs wait until released


def newer(version):
    """The version after `version`, its last number one more."""
    numbers = version.split(".")
    return ".".join([*numbers[:-1], str(int(numbers[-1]) + 1)])


def variant(name, product_code, version=None):
    """A copy of the MSI as another build would make it: its own ProductCode and package code,
    and the version given, if any. Its Upgrade table still finds every version up to this build's,
    as a newer build's does."""
    path = os.path.join(paths.work, name)
    shutil.copyfile(paths.msi, path)
    queries = [f"UPDATE Property SET Value = '{product_code}' WHERE Property = 'ProductCode'"]
    if version:
        queries.append(f"UPDATE Property SET Value = '{version}' WHERE Property = 'ProductVersion'")
    for query in queries:
        subprocess.run(["msibuild", path, "-q", query], check=True)
    # The package code is the summary's revision number; its other fields as wixl writes them.
    package_code = "{" + str(uuid.uuid4()).upper() + "}"
    subprocess.run(["msibuild", path, "-s", f"buttonlid {version or paths.version}",
                    "the buttonlid authors", "x64;1033", package_code], check=True)
    return path


class Msi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = os.path.abspath(os.path.join(paths.work, "prefix"))
        cls.wine = wine_program("wine64")
        cls.server = wine_program("wineserver64", "wineserver")
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
        # A fresh prefix each time: a product left installed by an earlier run that failed would
        # change what this one sees.
        if os.path.exists(cls.prefix):
            cls.stop_server()
        shutil.rmtree(paths.work, ignore_errors=True)
        os.makedirs(cls.prefix)
        subprocess.run([cls.server, "-p"], env=cls.env)
        cls.addClassCleanup(cls.stop_server)
        # The first program makes the prefix and starts Wine's services, which keep the output
        # streams that they inherit: they get none that anybody reads.
        subprocess.run([cls.wine, "cmd", "/c", "exit"], env=cls.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        cls.fresh_path = cls.system_path()

    @classmethod
    def stop_server(cls):
        subprocess.run([cls.server, "-k"], env=cls.env)
        subprocess.run([cls.server, "-w"], env=cls.env)

    @classmethod
    def wine_run(cls, *command):
        """Runs a Wine program with its output in files, not pipes, which the services that it
        may start would hold open; returns its status and output."""
        with tempfile.TemporaryFile() as out:
            status = subprocess.run([cls.wine, *command], env=cls.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, timeout=300).returncode
            out.seek(0)
            return status, out.read().decode(errors="replace")

    def msiexec(self, action, log_name, msi=None, *properties):
        """msiexec with the action on the MSI, or another, or a product code in braces."""
        log = os.path.join(paths.work, log_name)
        target = msi or paths.msi
        if not target.startswith("{"):
            target = windows_path(target)
        status, out = self.wine_run("msiexec", action, target, *properties, "/qn", "/l*v",
                                    windows_path(log))
        if status != 0:
            tail = "(no log)"
            if os.path.exists(log):
                text = open(log, "rb").read()
                tail = text.decode("utf-16" if text.startswith(b"\xff\xfe") else "latin-1")[-3000:]
            self.fail(f"msiexec {action} failed with status {status}: {out}\nlog's end:\n{tail}")

    @classmethod
    def system_path(cls):
        """The system PATH exactly as the registry holds it, a REG_EXPAND_SZ."""
        status, out = cls.wine_run("reg", "query", ENVIRONMENT_KEY, "/v", "PATH")
        for line in out.splitlines():
            words = line.strip().split(None, 2)
            if status == 0 and words[:2] == ["PATH", "REG_EXPAND_SZ"] and len(words) == 3:
                return words[2]
        raise AssertionError(f"no PATH of REG_EXPAND_SZ (reg query: {status}): {out!r}")

    def set_system_path(self, value):
        status, out = self.wine_run("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t",
                                    "REG_EXPAND_SZ", "/d", value, "/f")
        self.assertEqual(status, 0, out)

    def uninstall_entries(self):
        """The Programs and Features entries of buttonlid, as {name: data} of each."""
        key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
        status, out = self.wine_run("reg", "query", key, "/s")
        self.assertEqual(status, 0, out)
        entries, entry = [], None
        for line in out.splitlines():
            if line.startswith("HKEY_"):
                entry = {}
                entries.append(entry)
            elif entry is not None and len(line.split(None, 2)) == 3:
                name, _, data = line.split(None, 2)
                entry[name] = data
        return [entry for entry in entries if entry.get("DisplayName") == "buttonlid"]

    def test_a_rebuild_of_the_same_version_replaces_it_and_offers_removal_alone(self):
        rebuilt = variant("rebuilt.msi", "{5D5A4F00-0000-4000-8000-000000000001}")
        self.msiexec("/i", "install.log")
        self.msiexec("/i", "install-again.log", rebuilt)
        entries = self.uninstall_entries()
        self.assertEqual(len(entries), 1, "the rebuild replaced the first, not beside it")
        entry = entries[0]
        self.assertEqual((entry.get("NoModify"), entry.get("NoRepair")), ("0x1", "0x1"))
        self.assertEqual(entry.get("InstallLocation", "").rstrip("\\").lower(), FOLDER.lower())
        self.msiexec("/x", "uninstall-rebuilt.log", rebuilt)
        self.assertEqual(self.uninstall_entries(), [])

    def test_the_docs_deployment_lines_install_and_remove_it(self):
        """The silent install and the removal by product code, as docs/fleet.md gives them, with
        this build's file name and product code in place."""
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "docs", "fleet.md")) as file:
            section = file.read().split("## Intune, Configuration Manager", 1)[1]
        install, remove = section.split("```\n", 2)[1].strip().splitlines()
        product = {row[0]: row[1] for row in self.table("Property")}["ProductCode"]
        install = install.replace("buttonlid-0.1.0-win64.msi", windows_path(paths.msi))
        remove = remove.replace("{PRODUCT-CODE}", product)
        for line, entries in [(install, 1), (remove, 0)]:
            with self.subTest(line=line):
                status, out = self.wine_run(*line.split())
                self.assertEqual(status, 0, out)
                self.assertEqual(len(self.uninstall_entries()), entries)

    def table(self, name):
        """The rows of one of the MSI's tables, as msitools exports them, after its three heads."""
        out = subprocess.run(["msiinfo", "export", paths.msi, name], check=True,
                             capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines()[3:]]

    def test_its_tables_say_what_wine_cannot_show(self):
        """Wine's msiexec takes a rebuild of the same version as an upgrade either way, runs the
        actions without telling their place, and runs no UI sequence under /qn: the tables
        tell."""
        upgrade = {row[-1]: row for row in self.table("Upgrade")}["WIX_UPGRADE_DETECTED"]
        self.assertEqual(upgrade[1:3], ["", paths.version], "every version up to this one")
        self.assertTrue(int(upgrade[4]) & 512, "the maximum version included: a rebuild replaces")
        sequence = {row[0]: (row[1], int(row[2])) for row in self.table("InstallExecuteSequence")}
        self.assertLess(sequence["CostFinalize"][1], sequence["SetInstallLocation"][1])
        self.assertLess(sequence["SetInstallLocation"][1], sequence["InstallValidate"][1])
        recover = sequence["RecoverBeforeRemoval"]
        self.assertEqual(recover[0], 'REMOVE~="ALL"')
        self.assertLess(sequence["InstallInitialize"][1], recover[1])
        self.assertLess(recover[1], sequence["RemoveFiles"][1])
        action = {row[0]: row for row in self.table("CustomAction")}["RecoverBeforeRemoval"]
        # An exe of the installed files (18), deferred (1024), as SYSTEM (2048), whatever it
        # answers (64).
        self.assertEqual((int(action[1]), action[2], action[3]),
                         (18 + 64 + 1024 + 2048, "buttonlid.exe", "recover"))
        properties = {row[0]: row[1] for row in self.table("Property")}
        self.assertEqual((properties["ARPNOMODIFY"], properties["ARPNOREPAIR"]), ("1", "1"))
        # Wine takes the entry out at uninstall for "*" alone; Windows Installer needs the "-".
        self.assertEqual(self.table("Environment"), [["PATH", "*=-PATH", "[~];[INSTALLDIR]",
                                                       "Program"]])
        # An AppSearch in the UI sequence, which /qn skips, would look for the hold before the
        # put-back and keep the execute sequence's, after it, from running.
        self.assertNotIn("AppSearch", [row[0] for row in self.table("InstallUISequence")])

    def test_install_then_uninstall(self):
        folder = os.path.join(self.prefix, "drive_c", "Program Files", "buttonlid")
        self.msiexec("/i", "install.log")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["LICENSE", "README.md", "buttonlid-messages.dll", "buttonlid.admx",
                          "buttonlid.exe", "docs", "en-US"])
        self.assertEqual(os.listdir(os.path.join(folder, "en-US")), ["buttonlid.adml"])
        # The README's links lead into docs/: every page of it, as in the sources.
        docs = os.path.join(os.path.dirname(__file__), "..", "..", "docs")
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "docs"))), sorted(os.listdir(docs)))
        for page in os.listdir(docs):
            with open(os.path.join(folder, "docs", page), "rb") as installed, \
                    open(os.path.join(docs, page), "rb") as source:
                self.assertTrue(installed.read() == source.read(), f"the installed {page} differs")
        messages = os.path.join(os.path.dirname(paths.exe), "buttonlid-messages.dll")
        for name, built in [("buttonlid.exe", paths.exe), ("buttonlid-messages.dll", messages)]:
            with open(os.path.join(folder, name), "rb") as installed, open(built, "rb") as file:
                self.assertTrue(installed.read() == file.read(), f"the installed {name} differs")
        template = os.path.join(os.path.dirname(__file__), "..", "..", "installer", "admx")
        for name in ["buttonlid.admx", os.path.join("en-US", "buttonlid.adml")]:
            with open(os.path.join(folder, name), "rb") as installed, \
                    open(os.path.join(template, name), "rb") as source:
                self.assertTrue(installed.read() == source.read(), f"the installed {name} differs")

        status, out = self.wine_run("reg", "query", EVENT_SOURCE_KEY)
        self.assertEqual(status, 0, out)
        # The messages' DLL where it was installed, the folder as Windows Installer resolved it.
        self.assertRegex(out, r"EventMessageFile\s+REG_EXPAND_SZ\s+C:\\Program Files\\buttonlid\\"
                              r"buttonlid-messages\.dll\r?\n")
        self.assertRegex(out, r"TypesSupported\s+REG_DWORD\s+0x7")

        self.msiexec("/x", "uninstall.log")
        self.assertFalse(os.path.exists(folder))
        self.assertNotEqual(self.wine_run("reg", "query", EVENT_SOURCE_KEY)[0], 0,
                            "the source goes with it")

    def test_path_holds_its_folder_once_through_every_change(self):
        """The system PATH, exactly, after each thing the MSI does to it, with folders that other
        programs append behind buttonlid's between them: Windows Installer appends ";FOLDER"
        where PATH lacks that entry, and takes out that entry and its ";" alone, wherever it
        stands; the rest stays as it was."""
        # As the prefix was made: the tests before may have left what Wine leaves (see below).
        self.set_system_path(self.fresh_path)
        rest, folder = self.fresh_path, FOLDER + "\\"
        version = newer(paths.version)
        upgrade = variant("upgrade.msi", "{5D5A4F00-0000-4000-8000-000000000002}", version)
        product = {row[0]: row[1] for row in self.table("Property")}["ProductCode"]
        later, last = r"C:\Tools", r"%SystemDrive%\Scripts"
        # (what is done, msiexec's arguments or a folder that another program appends, PATH
        # after it, the product's installed version after it)
        steps = [
            ("install", ["/i", paths.msi], f"{rest};{folder}", paths.version),
            # msiexec /f {product} is REINSTALL=ALL with the /f letters, pecms when none are
            # given; Wine 8's msiexec /f repairs nothing (1605 for a package, "not implemented"
            # for a product code), its msiexec /i with these properties does.
            ("repair", ["/i", product, "REINSTALL=ALL", "REINSTALLMODE=pecms"],
             f"{rest};{folder}", paths.version),
            ("reinstall", ["/i", paths.msi, "REINSTALL=ALL", "REINSTALLMODE=vamus"],
             f"{rest};{folder}", paths.version),
            ("another program appends", later, f"{rest};{folder};{later}", paths.version),
            ("upgrade", ["/i", upgrade], f"{rest};{later};{folder}", version),
            ("another program appends", last, f"{rest};{later};{folder};{last}", version),
            ("uninstall", ["/x", upgrade], f"{rest};{later};{last}", None),
            ("install after the removal", ["/i", upgrade], f"{rest};{later};{last};{folder}",
             version),
            # Wine 8 takes an entry out with the ";" after it, or with none where the entry is
            # last, and so leaves behind the one that a last entry was appended with: Windows
            # Installer takes that one, and PATH is "{rest};{later};{last}" again.
            ("uninstall, the entry last", ["/x", upgrade], f"{rest};{later};{last};", None),
        ]
        # Each step starts where the one before left PATH: a failure stops the walk there.
        for number, (what, done, expected, installed) in enumerate(steps):
            if isinstance(done, str):
                self.set_system_path(self.system_path() + ";" + done)
            else:
                self.msiexec(done[0], f"path-{number}.log", *done[1:])
            self.assertEqual(self.system_path(), expected, what)
            self.assertEqual([entry.get("DisplayVersion") for entry in self.uninstall_entries()],
                             [installed] if installed else [], what)


class InstalledMachine(SimulatedMachine):
    """The simulated machine, with the end-to-end suite's runs whose command waits until it is
    released."""
    start_run = test_buttonlid.Holding.start_run
    go = test_buttonlid.Holding.go
    release = test_buttonlid.Holding.release


class RemovalDuringAHold(unittest.TestCase):
    """No deployment tool runs recover before an uninstall: the MSI does."""

    def install(self, name):
        """A simulated machine in a prefix of its own, with the MSI installed; its buttonlid.exe
        is the installed file. Returns the machine and the MSI's path under Wine."""
        work = os.path.join(paths.work, name)
        shutil.rmtree(work, ignore_errors=True)
        wine = Wine(work, paths.powrprof, desktop=paths.child)
        wine.start()
        self.addCleanup(wine.stop)
        self.folder = os.path.join(wine.prefix, "drive_c", "Program Files", "buttonlid")
        machine = InstalledMachine()
        machine.attach(wine, os.path.join(work, "machine"),
                       os.path.join(self.folder, "buttonlid.exe"), paths.launcher, "msi")
        machine.schemes()
        wine.quietly("net", "start", "schedule", may_fail=True)
        msi = windows_path(paths.msi)
        self.assertEqual(machine.run_tool(command=["msiexec", "/i", msi, "/qn"]).code, 0)
        return machine, msi

    def event_source(self, machine):
        return machine.wine.quietly("reg", "query", EVENT_SOURCE_KEY, may_fail=True)

    def test_the_actions_come_back_when_the_msi_goes_during_an_orphaned_hold(self):
        machine, msi = self.install("orphaned")
        wine = machine.wine
        installed = FOLDER + "\\buttonlid.exe"

        # A run of the installed exe, which its command ends from outside, as Task Manager would.
        killed = machine.start_tool("a", command=[installed, "run", windows_path(paths.child)],
                                    env={"CHILD_THEN": "kill-parent"})
        result = killed.finish()
        self.assertEqual(result.code, 1)
        self.assertIn(f"buttonlid: no start-up task (S-1-5-21-0-0-0-1000 owns {installed})"
                      .encode(), result.err)

        def command_ended():
            status = machine.run_tool(command=[installed, "status", "--json"])
            hold = json.loads(status.out)["hold"]
            return hold is not None and not any(h["working"] for h in hold["holders"])
        wait_for(command_ended, "the command of the run ended from outside to end")
        task = wine.system32(os.path.join("tasks", "buttonlid", "recover"))
        self.assertEqual(machine.scheme(), [0] * 6)
        self.assertFalse(os.path.exists(task), "Wine's user owns the installed exe: no task")

        removal = machine.run_tool(command=["msiexec", "/x", msi, "/qn"])
        self.assertEqual(removal.code, 0)
        self.assertEqual(machine.scheme(), test_buttonlid.BEFORE, "the actions came back")
        self.assertFalse(wine.quietly("reg", "query", HOLD_KEY, may_fail=True), "no record")
        self.assertFalse(os.path.exists(task), "no task that would run a file that is gone")
        self.assertFalse(os.path.exists(os.path.dirname(task)), "nor its folder")
        self.assertFalse(os.path.exists(self.folder))
        self.assertFalse(self.event_source(machine), "the source goes after the put-back")

    def test_a_removal_while_a_run_holds_leaves_the_put_back_and_the_source_to_that_run(self):
        machine, msi = self.install("live")
        run = machine.start_run("a")
        self.assertEqual(machine.scheme(), [0] * 6)

        removal = machine.run_tool(command=["msiexec", "/x", msi, "/qn"])
        self.assertEqual(machine.scheme(), [0] * 6, "recover changed nothing: the run holds")
        self.assertTrue(machine.hold_recorded())
        self.assertTrue(self.event_source(machine), "the source stays for the run's events")
        # Only the exe that the run uses stays. Windows Installer schedules its removal at the
        # restart, in PendingFileRenameOperations, and answers 3010; Wine 8's msiexec leaves it
        # as it is and answers 0.
        self.assertEqual(os.listdir(self.folder), ["buttonlid.exe"])
        pending = machine.wine.quietly("reg", "query", SESSION_MANAGER_KEY, "/v",
                                       "PendingFileRenameOperations", may_fail=True)
        self.assertEqual((removal.code, pending), (0, False), "as Wine 8 removes a file in use")

        machine.release("a")
        result = run.finish()
        self.assertEqual(result.code, 0)
        self.assertTrue(result.err.endswith(test_buttonlid.lines(test_buttonlid.back())),
                        result.err)
        self.assertEqual(machine.scheme(), test_buttonlid.BEFORE)
        self.assertFalse(machine.hold_recorded())
        self.assertTrue(self.event_source(machine), "nothing of the MSI is left to remove it")


def main():
    global paths
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True)
    parser.add_argument("--exe", required=True, help="the buttonlid.exe that the MSI must hold")
    parser.add_argument("--version", required=True, help="the version that the MSI installs")
    parser.add_argument("--work", required=True, help="a folder of this test's own")
    for name in ("launcher", "child", "powrprof"):
        parser.add_argument("--" + name, required=True,
                            help="the simulated machine's helpers, as the end-to-end suite's")
    paths, rest = parser.parse_known_args()
    test_buttonlid.paths = paths  # for the runs of its that the tests here start
    if not os.path.isfile(paths.msi):
        sys.exit(f"{paths.msi} is missing: the package target makes it "
                 "(cmake --build --preset mingw --target package)")
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()

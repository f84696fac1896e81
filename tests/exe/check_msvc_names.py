#!/usr/bin/env python3
"""Compiles every source of the exe with MinGW-w64 once more, with the names that the Visual
Studio build cannot take poisoned after the system headers: MinGW-w64's own names for what the
Windows SDK names otherwise, and the C runtime's functions that MSVC calls unsafe, which its
warnings-as-errors build refuses. Given GoogleTest's sources as a fourth argument, the unit tests
and their stand-ins too, which that build compiles as well. It sees only the names listed; the
Windows workflow's build with MSVC is what shows the rest."""

import glob
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# spare2: the SDK names those bytes of SYSTEM_POWER_CAPABILITIES Hiberboot, WakeAlarmPresent and
# AoAc. The rest: deprecated by MSVC (C4996) in favour of their _s forms, and popen and pclose in
# favour of _popen and _pclose.
NAMES = ["spare2", "_vsnwprintf", "_snwprintf", "wcscpy", "wcscat", "_wfopen", "wcstok",
         "swscanf", "sscanf", "getenv", "popen", "pclose"]
TEST_FOLDERS = [os.path.join("tests", "fake"), os.path.join("tests", "unit")]
ROOMS = ["cli", "words", "trail", "json", "console", "power", "hold", "run", "session", "awake",
         "startup", "security", "event_log", "text", "result",
         "owner"]


def exe_sources(source_dir):
    """Every source of the rooms that the exe is built from, whichever compiler builds it."""
    return sorted(path for room in ROOMS
                  for path in glob.glob(os.path.join(source_dir, room, "*.cpp")))


def include_flags(source_dir, binary_dir):
    """The folders that the exe's sources find their own headers in."""
    includes = [f"-I{os.path.join(source_dir, room)}" for room in ROOMS]
    return includes + [f"-I{os.path.join(source_dir, 'power', 'win32')}",
                       f"-I{os.path.join(binary_dir, 'version')}"]


def prelude(paths):
    """Every system header that the files include, windows.h first, as the sources that need it
    include it."""
    system = set()
    for path in paths:
        with open(path) as file:
            system.update(re.findall(r"^#include (<[^>]+>)", file.read(), re.M))
    return "".join(f"#include {header}\n"
                   for header in sorted(system, key=lambda h: (h != "<windows.h>", h)))


def compile_each(check, units, source_dir, failing):
    """Runs `check` on each unit at once, which gives its source and the compiler's result; prints
    each failure and a count that says what `failing` ones are, and exits 1 if there is one."""
    failures = 0
    with ThreadPoolExecutor() as pool:
        for source, result in pool.map(check, units):
            if result.returncode != 0:
                failures += 1
                print(f"FAIL: {os.path.relpath(source, source_dir)}:")
                print(result.stderr)
    print(f"{len(units)} sources, {failures} {failing}")
    sys.exit(1 if failures else 0)


def main():
    compiler, source_dir, binary_dir = sys.argv[1:4]
    sources = exe_sources(source_dir)
    headers = glob.glob(os.path.join(source_dir, "*", "*.h"))
    includes = include_flags(source_dir, binary_dir)
    # The exe's sources, and the tests' when asked, each with the system headers of its group.
    groups = [(sources, prelude(sources + headers))]
    if len(sys.argv) > 4:
        gtest = sys.argv[4]
        tests, test_headers = [], []
        for folder in TEST_FOLDERS:
            tests += sorted(glob.glob(os.path.join(source_dir, folder, "*.cpp")))
            test_headers += glob.glob(os.path.join(source_dir, folder, "*.h"))
        groups.append((tests, prelude(sources + headers + tests + test_headers)))
        # tests/unit is no include folder: its sddl.h would stand for the system's.
        includes += [f"-I{os.path.join(source_dir, 'tests', 'fake')}",
                     f"-I{os.path.join(gtest, 'googletest', 'include')}",
                     f"-I{os.path.join(gtest, 'googlemock', 'include')}"]
        includes += [f'-D{name}=""' for name in
                     ("BUTTONLID_XMLLINT", "BUTTONLID_TASK_SCHEMA", "BUTTONLID_TEST_FILES",
                      "BUTTONLID_USING_MD", "BUTTONLID_MESSAGES_MC")]

    def check(source, system_headers, folder):
        unit = os.path.join(folder, os.path.relpath(source, source_dir).replace(os.sep, "-"))
        with open(unit, "w") as file:
            file.write(system_headers + f"#pragma GCC poison {' '.join(NAMES)}\n"
                       f'#include "{source}"\n')
        return source, subprocess.run([compiler, "-std=c++17", "-fsyntax-only", *includes, unit],
                                      capture_output=True, text=True)

    units = [(source, system_headers) for group, system_headers in groups for source in group]
    with tempfile.TemporaryDirectory() as folder:
        compile_each(lambda unit: check(*unit, folder), units, source_dir,
                     "with a name that the MSVC build cannot take")


if __name__ == "__main__":
    main()

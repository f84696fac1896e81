#!/usr/bin/env python3
"""Compiles every source of the exe with MinGW-w64 once more, with sdk_headers/ beside this
script first on the include path: its winternl.h declares what the Windows SDK's declares, at the
layout that Microsoft documents, in place of MinGW-w64's, which names fields that the SDK keeps
reserved (SYSTEM_PROCESS_INFORMATION's CreateTime, among 48 reserved bytes in the SDK). A source
that reads such a field fails here as it fails with MSVC (C2039); the code declares what it reads
of such a struct itself.

The stand-in is a header of the project's own, not Debian's libwine-dev: Wine's public headers
(/usr/include/wine/wine/windows), meant to follow the SDK's layouts, are a whole set that replaces
windows.h and every other header, and do not mix with MinGW-w64's C runtime headers as they are; a
check through them would report where Wine and MinGW-w64 differ, which is not where the SDK does.
One header, written from the documentation, replaces the one header whose layouts are known to
differ and leaves every other header MinGW-w64's. (winnt.h's SYSTEM_POWER_CAPABILITIES differs in
names only, spare2 for the SDK's three named bytes: check_msvc_names.py poisons that name.)"""

import os
import subprocess
import sys

from check_msvc_names import compile_each, exe_sources, include_flags

SDK_HEADERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sdk_headers")


def main():
    compiler, source_dir, binary_dir = sys.argv[1:4]
    sources = exe_sources(source_dir)
    flags = ["-std=c++17", "-fsyntax-only", f"-I{SDK_HEADERS}",
             *include_flags(source_dir, binary_dir)]

    def check(source):
        return source, subprocess.run([compiler, *flags, source], capture_output=True, text=True)

    compile_each(check, sources, source_dir, "that the Windows SDK's layouts do not take")

if __name__ == "__main__":
    main()

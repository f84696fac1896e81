#!/usr/bin/env python3
"""Reads the built buttonlid.exe back, whichever compiler built it: it must import only DLLs that
every Windows has, never a function of the power library (which is loaded from System32 at run
time), nor a C runtime DLL of a compiler; and it must carry its manifest, byte for byte as in the
source, as its one resource, asking for administrator rights without UI access and dpiAware."""

import re
import struct
import sys

# OLEAUT32 is not among them, though every Windows has it: only the start-up task needs it, and
# it is loaded for that alone, not at every verb's start.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "ole32.dll", "msvcrt.dll",
               "ucrtbase.dll"}
# Loaded on first use (cmake/delay_load.cmake), never at the start: a call of theirs that their
# import libraries do not list would import them again, and run's command would wait for user32.
FIRST_USE_DLLS = {"user32.dll", "ole32.dll"}
RT_MANIFEST = 24


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise SystemExit("not a PE image")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(16)]
        self.sections = []
        for i in range(sections):
            header = optional + optional_size + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, header + 8)
            self.sections.append((address, max(size, raw_size), raw))
        self.wide = magic == 0x20B

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise SystemExit(f"address {rva:#x} lies in no section")

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """{dll: [function names]}"""
        found = {}
        rva = self.directories[1][0]
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            functions = []
            entry, size = self.offset(lookup or thunks), 8 if self.wide else 4
            while True:
                value = struct.unpack_from("<Q" if self.wide else "<I", self.data, entry)[0]
                if value == 0:
                    break
                if not value >> (63 if self.wide else 31):  # by name, not by ordinal
                    functions.append(self.text((value & 0x7FFFFFFF) + 2))
                entry += size
            found[self.text(name)] = functions
            rva += 20
        return found

    def resources(self):
        """[(type, name, bytes)] for every resource, by numeric type and name where they have one."""
        found = []
        if not self.directories[2][0]:
            return found
        base = self.offset(self.directories[2][0])

        def walk(directory, path):
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                step = path + [None if key & 0x80000000 else key]
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, step)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    found.append((step[0], step[1], self.data[start:start + size]))

        walk(0, [])
        return found


def main():
    exe, manifest_source = sys.argv[1:3]
    with open(exe, "rb") as file:
        image = Image(file.read())
    with open(manifest_source, "rb") as file:
        manifest = file.read()
    failures = []
    imports = image.imports()
    if not imports:
        failures.append("no import table")
    for dll, functions in imports.items():
        if dll.lower() not in SYSTEM_DLLS and not dll.lower().startswith("api-ms-win-"):
            failures.append(f"imports {dll}")
        if dll.lower() in FIRST_USE_DLLS:
            failures.append(f"imports {dll} at the start, where it is loaded on first use: "
                            f"{' '.join(functions)}")
        for function in functions:
            # Power requests are kernel32's; the power library's functions are never imported.
            if function.startswith("Power") and dll.lower() != "kernel32.dll":
                failures.append(f"imports {function} from {dll}")
    if not any("SetDefaultDllDirectories" in functions for functions in imports.values()):
        failures.append("never calls SetDefaultDllDirectories: DLLs loaded later may come from "
                        "beside the exe")
    resources = image.resources()
    if [(kind, name) for kind, name, _ in resources] != [(RT_MANIFEST, 1)]:
        failures.append(f"expected the manifest as the one resource, found "
                        f"{[(kind, name) for kind, name, _ in resources]}")
    elif resources[0][2] != manifest:
        failures.append(f"embedded manifest differs from {manifest_source}")
    flat = re.sub(rb"\s+", b" ", manifest)
    if b'<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>' not in flat:
        failures.append("manifest does not require administrator rights without UI access")
    if not re.search(rb"<dpiAware [^>]*>true</dpiAware>", flat):
        failures.append("manifest is not dpiAware")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"imports: {' '.join(imports)}; manifest embedded; {len(image.data)} bytes")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

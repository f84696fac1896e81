#!/bin/sh
# Reads the built buttonlid.exe back: it must import only DLLs that every Windows has, never the
# power library (loaded from System32 at run time) nor a MinGW runtime DLL, and carry its manifest
# as its one resource.
# usage: check_exe.sh BUTTONLID_EXE OBJDUMP MANIFEST_SOURCE
set -eu
exe=$1 objdump=$2 manifest_source=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no import table read from $exe"
for dll in $imports; do
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll | ole32.dll) ;;
    *) fail "imports $dll" ;;
  esac
done
if "$objdump" -p "$exe" | grep -E '[[:space:]]Power[A-Za-z]+$'; then fail "imports a power function"; fi

resources=$(wrestool -l "$exe")
[ "$(echo "$resources" | wc -l)" -eq 1 ] || fail "expected one resource, found: $resources"
echo "$resources" | grep -q -- '--type=24 --name=1 ' || fail "no manifest (type 24, id 1): $resources"
wrestool -x -R -t 24 -n 1 "$exe" | cmp -s - "$manifest_source" || fail "embedded manifest differs from $manifest_source"

flat=$(tr -s ' \t\r\n' ' ' <"$manifest_source")
echo "$flat" | grep -q '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>' ||
  fail "manifest does not require administrator rights without UI access"
echo "$flat" | grep -q '<dpiAware [^>]*>true</dpiAware>' || fail "manifest is not dpiAware"

[ $failed -eq 0 ] && echo "imports: $(echo $imports); manifest embedded; $(wc -c <"$exe") bytes"
exit $failed

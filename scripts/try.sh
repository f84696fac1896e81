#!/bin/sh
# Sets up what is missing, cross-builds buttonlid.exe and shows it on a simulated machine under
# Wine: status, then run holding the buttons and the lid for a short command, status while it runs
# and status after.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw >/dev/null
build=build/mingw
exec python3 simulated/try_under_wine.py --exe $build/buttonlid.exe \
  --launcher $build/tests/launcher.exe --child $build/tests/child.exe \
  --powrprof $build/simulated/powrprof/powrprof.dll --work $build/try

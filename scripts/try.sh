#!/bin/sh
# Sets up what is missing, cross-builds buttonlid.exe and shows it blocking and restoring the
# buttons and the lid of a simulated machine under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw >/dev/null
build=build/mingw
exec python3 simulated/try_under_wine.py --exe $build/buttonlid.exe \
  --launcher $build/tests/launcher.exe --powrprof $build/simulated/powrprof/powrprof.dll \
  --work $build/try

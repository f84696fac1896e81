#!/bin/sh
# Sets up what is missing, builds both presets with warnings as errors and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

for preset in native sanitize mingw; do
  cmake --preset "$preset" -DBUTTONLID_WERROR=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

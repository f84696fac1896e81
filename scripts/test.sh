#!/bin/sh
# Sets up what is missing, builds every preset with warnings as errors and runs all the tests:
# unit tests natively and under ASan and UBSan, the fuzzer, and the real exe under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

for preset in native sanitize mingw; do
  cmake --preset "$preset" -DBUTTONLID_WERROR=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

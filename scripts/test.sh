#!/bin/sh
# Sets up what is missing, builds every preset with warnings as errors and runs all the tests:
# unit tests natively and under ASan and UBSan, the fuzzer, and the real exe under Wine; then builds
# the release zip and checks what it holds.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

for preset in native sanitize mingw; do
  cmake --preset "$preset" -DBUTTONLID_WERROR=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

cmake --build --preset mingw --target package
version=$(sed -n 's/^project(buttonlid VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
python3 tests/exe/check_package.py "build/mingw/buttonlid-$version-win64.zip" build/mingw/buttonlid.exe \
  README.md

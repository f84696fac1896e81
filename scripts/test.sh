#!/bin/sh
# Sets up what is missing, builds every preset with warnings as errors and runs all the tests:
# unit tests natively, under ASan and UBSan and, built for Windows, under Wine, the fuzzer, and the
# real exe under Wine; then builds the release zip and the MSI, checks what the zip holds and
# installs the MSI under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

for preset in native sanitize mingw; do
  cmake --preset "$preset" -DBUTTONLID_WERROR=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset" -LE msi
done

cmake --build --preset mingw --target package
version=$(sed -n 's/^project(buttonlid VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
python3 tests/exe/check_package.py "build/mingw/buttonlid-$version-win64.zip" build/mingw/buttonlid.exe \
  README.md LICENSE
(cd build/mingw && sha256sum -c "buttonlid-$version-win64.msi.sha256")
ctest --preset mingw -L msi

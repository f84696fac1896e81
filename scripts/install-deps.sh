#!/bin/sh
# Installs, on Debian or Ubuntu, whatever the build and the tests need and the machine lacks.
set -eu
packages="cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev googletest python3
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 msitools wixl osslsigncode
  openssl jq libxml2-utils"

missing=
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $package"
done
[ -n "$missing" ] || exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing:$missing"
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing

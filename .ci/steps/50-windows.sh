#!/usr/bin/env bash
# Windows: cross-builds with mingw-w64 through the windows preset and runs the unit and end-to-end
# tests against the .exe files under Wine, in a Wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing g++-mingw-w64-x86-64 wine64 googletest

# Debian's wine64 package keeps its programs outside the search path.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all
# No Mono or Gecko to install into the prefix: nothing here needs them, and nothing may ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop_wine EXIT

# The prefix is made once, before the tests, and its start has settled when the server ends.
"$wine64" wineboot -i </dev/null >/dev/null 2>&1
"$wineserver" -w
# Wine's server and services then run for the whole test run with their output on /dev/null:
# started by a test, they would hold its output, and so ctest, open.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1

# The build's own output is shown only when it fails.
if ! cmake --preset windows >"$scratch/build.log" 2>&1 ||
  ! cmake --build --preset windows -j "$(nproc)" >>"$scratch/build.log" 2>&1; then
  tail -n 100 "$scratch/build.log"
  exit 1
fi
ctest --preset windows </dev/null

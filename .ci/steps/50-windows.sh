#!/usr/bin/env bash
# Windows: cross-builds with mingw-w64 through the windows preset and runs the unit and end-to-end
# tests against the .exe files under Wine, in a Wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing g++-mingw-w64-x86-64 wine64 googletest

source .ci/wine-prefix.sh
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
# Now and then Wine fails to start a test's process, which then fails at once with no output: such
# a test is run once more, and one that fails twice fails the step.
ctest --preset windows --repeat until-pass:2 </dev/null

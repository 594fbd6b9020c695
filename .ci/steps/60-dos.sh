#!/usr/bin/env bash
# MS-DOS: builds CIDFILTR.EXE with Debian's gcc -m16 through the dos preset and runs the DOS suite:
# the table of cases and the random differential against the Linux build under DOSBox, the DOS
# platform layer over the tests' own machine, and the DOS zip.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
# g++-12-multilib, not g++-multilib: the latter conflicts with the ARM cross compilers of step 45.
install_missing ninja-build g++-12-multilib nasm dosbox libgtest-dev

rm -rf build/dos
started=$SECONDS
cmake --workflow --preset dos </dev/null
echo "-- dos: CIDFILTR.EXE of $(stat -c %s build/dos/CIDFILTR.EXE) bytes, built and tested in" \
  "$((SECONDS - started)) s"

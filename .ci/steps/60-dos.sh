#!/usr/bin/env bash
# MS-DOS: builds CIDFILTR.EXE with Debian's gcc -m16 through the dos preset and runs the DOS suite:
# the table of cases and the random differential against the Linux build under DOSBox, the DOS
# platform layer over the tests' own machine, and the DOS zip. The zip, made by root under umask
# 0022 and UTC, must be the same bytes as that of a second build from a copy of the tree by another
# user under umask 0077 in another time zone, each member with the last commit's time, a fixed
# mode and no owner.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
source .ci/zip-members.sh
# g++-12-multilib, not g++-multilib: the latter conflicts with the ARM cross compilers of step 45.
install_missing ninja-build g++-12-multilib nasm dosbox libgtest-dev groff-base python3

fail() {
  echo "60-dos: $*" >&2
  exit 1
}

rm -rf build/dos
started=$SECONDS
(umask 0022 && TZ=UTC cmake --workflow --preset dos </dev/null)
echo "-- dos: CIDFILTR.EXE of $(stat -c %s build/dos/CIDFILTR.EXE) bytes, built and tested in" \
  "$((SECONDS - started)) s"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/dos/CMakeCache.txt)
zip=build/dos/cidfilter-$version-dos.zip
source_date=$(git log -1 --format=%ct)
check_zip_members "$zip" "$source_date"

# The zip of a second build, from a copy of the tree by another user under another umask and time
# zone, is the same bytes.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
check_second_build "$zip" "$scratch" "$source_date" '
  cmake --preset dos -B build -DCIDFILTER_TESTS=OFF --no-warn-unused-cli
  cmake --build build -j 3 --target dos_zip'

#!/usr/bin/env bash
# Real media and shares: btrfs and xfs images, exFAT and NTFS through FUSE, and shares that sshd and
# smbd serve on 127.0.0.1, mounted with sshfs and smbnetfs, each made and removed by its test; runs
# of one node at once on each, through two mounts of one share, by the Windows build under Wine
# beside the Linux build, 250 nodes in a folder of 100,000 files, and a share whose server stops.
# As root. CIDFILTER_PAIRS pairs of runs a test (40 here, which fits in about two minutes; the
# figures in docs/testing.md come from 200).
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing ninja-build btrfs-progs xfsprogs exfat-fuse exfatprogs ntfs-3g sshfs \
  openssh-server samba smbnetfs util-linux wine64

cmake --preset release >/dev/null
cmake --build --preset release --target shared_media_tests >/dev/null

# The Windows build of the step before, when there is one, under a Wine prefix of this step's own.
if [[ -e build/windows/cidfilter.exe ]]; then
  source .ci/wine-prefix.sh
  # Wine's server and services run for the whole step, so that no run's output waits on them.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine64" cmd /c exit </dev/null >/dev/null 2>&1
  export CIDFILTER_WINDOWS_PROGRAM=$PWD/build/windows/cidfilter.exe CIDFILTER_WINE=$wine64
fi
CIDFILTER_PAIRS=${CIDFILTER_PAIRS:-40} build/release/shared_media_tests </dev/null

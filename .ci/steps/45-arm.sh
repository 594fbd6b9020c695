#!/usr/bin/env bash
# ARM: cross-builds for arm64 and armhf with Debian's cross compilers through the arm64 and armhf
# presets, runs the whole test suite under qemu-user-static, then makes and checks each Debian
# package as the amd64 one is checked, its programs run under qemu.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest

# Under qemu each test is slow on its own, so they run side by side.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
for preset in arm64 armhf; do
  echo "-- $preset: build and tests under qemu"
  cmake --workflow --preset "$preset" </dev/null
done

bash .ci/steps/40-package.sh arm64 armhf

#!/usr/bin/env bash
# ARM: cross-builds for arm64 and armhf with Debian's cross compilers through the arm64 and armhf
# presets, runs the whole test suite under qemu-user-static, then makes and checks each Debian
# package as the amd64 one is checked, its programs run under qemu.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing ninja-build g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest

# Under qemu each test is slow on its own, so the tests run side by side, and so do the two
# architectures; each one's output is shown when it is done.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A pid
for preset in arm64 armhf; do
  cmake --workflow --preset "$preset" </dev/null >"$logs/$preset.log" 2>&1 &
  pid[$preset]=$!
done
failed=0
for preset in arm64 armhf; do
  echo "-- $preset: build and tests under qemu"
  # Past a good build its lines are left out; the tests' are shown whole.
  if wait "${pid[$preset]}"; then
    sed -n '/Test project/,$p' "$logs/$preset.log"
  else
    cat "$logs/$preset.log"
    failed=1
  fi
done
((failed == 0)) || exit 1

bash .ci/steps/40-package.sh arm64 armhf

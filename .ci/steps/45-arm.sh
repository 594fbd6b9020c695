#!/usr/bin/env bash
# ARM: cross-builds for arm64 and armhf with Debian's cross compilers through the arm64 and armhf
# presets, runs the whole test suite under qemu-user-static, then makes and checks the RPMs and the
# Debian packages of both as the amd64 ones are checked, their programs run under qemu.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing ninja-build g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest

# A machine without qemu configures and builds the programs, and its tests say what they lack: qemu
# is hidden under an empty file in a mount namespace of this step's own.
without_qemu=$(mktemp -d)
trap 'rm -rf "$without_qemu"' EXIT
touch "$without_qemu/none"
unshare --mount --propagation private bash -c '
  set -euo pipefail
  mount --bind "$1/none" /usr/bin/qemu-aarch64-static
  cmake --preset arm64 -B "$1/build" >"$1/configure.log" 2>&1 || { cat "$1/configure.log"; exit 1; }
  cmake --build "$1/build" --target cidfilter cidfilter-explain >/dev/null
  ! ctest --test-dir "$1/build" --output-on-failure >"$1/test.log" 2>&1
  grep -q "install Debian.s qemu-user-static" "$1/test.log" || { cat "$1/test.log"; exit 1; }
' - "$without_qemu"
rm -rf "$without_qemu"
echo "-- arm64 without qemu: configured and built; its tests ask for qemu-user-static"

# The README's ARM recipe as it gives it: the cross packages, both presets' workflows (build, and the
# whole suite under qemu, the tests side by side as each is slow on its own there) and their
# packages. As root, sudo runs the command itself. Past a good build its lines are left out; the
# tests' are shown whole.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! bash -ec "sudo() { \"\$@\"; }; $(bash examples/recipe.sh README.md arm)" \
  </dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
sed -n '/Test project/,/Total Test time/p' "$log"

bash .ci/steps/40-package.sh arm64 armhf
bash .ci/steps/42-debian-source.sh arm64 armhf

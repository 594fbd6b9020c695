#!/usr/bin/env bash
# Builds the RPM of each given configure preset (default: release) twice, the second time from
# nothing in a folder of another name under another umask, time zone, locale and job count, and
# checks it: the same bytes from both builds; rpmlint with no error or warning; the files it lists;
# and the programs installed into a scratch root with rpm, run on a copy of the sample node (under
# the build's emulator when it was cross-built). The Debian packages are the source package's
# (42-debian-source.sh). For the release preset, a build with CIDFILTER_STATIC=OFF must give
# dynamic programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
source .ci/sample-node.sh
source .ci/installed-tree.sh
install_missing ninja-build groff-base binutils rpm rpmlint bash-completion

fail() {
  echo "40-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# make_rpm FOLDER: the RPM that cpack makes in that build folder.
make_rpm() {
  (cd "$1" && rm -f cidfilter-*.rpm && cpack -G RPM >/dev/null 2>&1) || fail "cpack failed in $1"
  local packages=("$1"/cidfilter-*.rpm)
  ((${#packages[@]} == 1)) || fail "expected one RPM, found: ${packages[*]}"
  echo "${packages[0]}"
}

# run_installed ROOT EMULATOR: the programs installed under ROOT, run on a copy of the sample node.
run_installed() {
  local root=$1 emulator=$2
  local node
  node=$(mktemp -d "$scratch/node-XXXXXX")
  # The emulator is a word or none.
  # shellcheck disable=SC2086
  rotates_sample_node "$node" $emulator "$root/usr/bin/cidfilter"
  local explained
  explained=$($emulator "$root/usr/bin/cidfilter-explain" --version | sed -n 1p)
  [[ $explained == "cidfilter-explain $version" ]] || fail "unexpected version: $explained"
}

check_package() {
  local preset=$1
  local build=build/$preset
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  local package again_package
  package=$(umask 0022 && make_rpm "$build")
  echo "package: ${package#"$build"/}, $(stat -c %s "$package") bytes"

  # A second build of the same commit, from nothing in a folder of another name, under another
  # umask, time zone, locale and job count, gives the same bytes.
  local again=$scratch/other-name-$preset
  (
    umask 0077
    export TZ=Asia/Kolkata LC_ALL=C.UTF-8
    cmake --preset "$preset" -B "$again" -DCIDFILTER_TESTS=OFF --no-warn-unused-cli >/dev/null
    cmake --build "$again" -j 3 >/dev/null
  )
  again_package=$(umask 0077 && TZ=Asia/Kolkata make_rpm "$again")
  cmp "$package" "$again_package" || fail "two builds of one commit differ: $package"
  echo "two builds under umask 0022 and 0077 give the same bytes"

  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

  # Cross-built programs run under the qemu that the build's toolchain found.
  local emulator
  emulator=$(sed -n 's/^CIDFILTER_EMULATOR_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")
  check_rpm "$package" "$emulator"
}

# check_rpm PACKAGE EMULATOR: rpmlint with no error or warning, the files it lists, and the
# programs installed into a scratch root with rpm.
check_rpm() {
  local package=$1 emulator=$2
  local report
  report=$(rpmlint -c packaging/rpm/rpmlint.toml "$package" 2>&1) || fail "rpmlint: $report"
  ! grep -q ': [EW]: ' <<<"$report" || fail "rpmlint: $report"
  echo "rpmlint: no error or warning"

  local listed expected
  listed=$(rpm -qlp "$package" 2>/dev/null | grep -v '^/usr/lib/\.build-id')
  expected=$(printf '%s\n' /usr/bin/cidfilter /usr/bin/cidfilter-explain \
    /usr/share/bash-completion/completions/cidfilter-explain \
    /usr/share/licenses/cidfilter /usr/share/licenses/cidfilter/LICENSE \
    /usr/share/man/man1/cidfilter-explain.1.gz /usr/share/man/man1/cidfilter.1.gz)
  [[ $listed == "$expected" ]] || fail "the RPM lists: $listed"

  local root
  root=$(mktemp -d "$scratch/rpm-root-XXXXXX")
  rpm --root "$root" --initdb 2>/dev/null
  rpm --root "$root" --install --ignorearch "$package" 2>/dev/null || fail "rpm --install failed"
  rpm --root "$root" --query cidfilter >/dev/null 2>&1 || fail "rpm does not know cidfilter"
  # The package's architecture is that of its programs, which need no shared libraries, as the
  # package declares none.
  local machine program
  machine=$(readelf -h "$root/usr/bin/cidfilter" | sed -n 's/^ *Machine: *//p')
  case $(rpm -qp --queryformat '%{ARCH}' "$package" 2>/dev/null) in
  x86_64) [[ $machine == *X86-64* ]] ;;
  aarch64) [[ $machine == AArch64 ]] ;;
  armv7hl) [[ $machine == ARM ]] && readelf -h "$root/usr/bin/cidfilter" | grep -q 'hard-float ABI' ;;
  *) false ;;
  esac || fail "the package's architecture does not fit its programs, built for $machine"
  check_installed_tree "$root" "$version"
  for program in cidfilter cidfilter-explain; do
    ! readelf -S "$root/usr/bin/$program" | grep -q '\.comment' ||
      fail "$program keeps its .comment section"
  done
  run_installed "$root" "$emulator"
  echo "the programs that rpm installed into a scratch root rotated the sample node"
}

# A packager's CIDFILTER_STATIC=OFF gives dynamic programs in a release build too, whose default
# stays static (check_installed_tree).
check_dynamic_release() {
  local build=$scratch/dynamic program
  cmake --preset release -B "$build" -DCIDFILTER_STATIC=OFF -DCIDFILTER_TESTS=OFF \
    --no-warn-unused-cli >/dev/null
  cmake --build "$build" --target cidfilter cidfilter-explain >/dev/null
  for program in cidfilter cidfilter-explain; do
    readelf -l "$build/$program" | grep -q INTERP ||
      fail "$program of a release build with CIDFILTER_STATIC=OFF is linked statically"
  done
  echo "a release build with CIDFILTER_STATIC=OFF links both programs dynamically"
}

(($#)) || set -- release
for preset in "$@"; do
  check_package "$preset"
done
[[ $* != release ]] || check_dynamic_release

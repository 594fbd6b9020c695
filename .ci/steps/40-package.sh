#!/usr/bin/env bash
# Builds the Debian package and the RPM of each given configure preset (default: release) twice,
# the second time from nothing in a folder of another name under another umask, time zone, locale
# and job count, and checks them: the same bytes from both builds; lintian and rpmlint with no
# error or warning; what they hold; and the programs of the unpacked .deb and of the RPM installed
# into a scratch root run on a copy of the sample node (under the build's emulator when it was
# cross-built). The RPM is made for x86_64 and aarch64.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
source .ci/sample-node.sh
install_missing ninja-build groff-base lintian binutils rpm rpmlint

fail() {
  echo "40-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# make_packages FOLDER: the Debian package and the RPM that cpack makes in that build folder.
make_packages() {
  (cd "$1" && rm -f cidfilter_*.deb cidfilter-*.rpm && cpack -G "DEB;RPM" >/dev/null 2>&1) ||
    fail "cpack failed in $1"
  local packages=("$1"/cidfilter_*.deb "$1"/cidfilter-*.rpm)
  ((${#packages[@]} == 2)) || fail "expected two packages, found: ${packages[*]}"
  echo "${packages[@]}"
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
  local package rpm_package packages
  read -r package rpm_package <<<"$( (umask 0022 && make_packages "$build"))"
  echo "packages: ${package#"$build"/} ${rpm_package#"$build"/}"

  # A second build of the same commit, from nothing in a folder of another name, under another
  # umask, time zone, locale and job count, gives the same bytes.
  local again=$scratch/other-name-$preset
  (
    umask 0077
    export TZ=Asia/Kolkata LC_ALL=C.UTF-8
    cmake --preset "$preset" -B "$again" -DCIDFILTER_TESTS=OFF --no-warn-unused-cli >/dev/null
    cmake --build "$again" -j 3 >/dev/null
  )
  read -r -a packages <<<"$(umask 0077 && TZ=Asia/Kolkata make_packages "$again")"
  cmp "$package" "${packages[0]}" || fail "two builds of one commit differ: $package"
  cmp "$rpm_package" "${packages[1]}" || fail "two builds of one commit differ: $rpm_package"
  echo "two builds under umask 0022 and 0077 give the same bytes"

  # Any tag but a note fails, and so does an override that no longer matches.
  local lintian_report
  lintian_report=$(lintian --fail-on error,warning "$package" 2>&1) ||
    fail "lintian: $lintian_report"
  ! grep -qv '^$\|^N: \|^running with root' <<<"$lintian_report" || fail "lintian: $lintian_report"
  echo "lintian: no error or warning"

  local contents path
  contents=$(dpkg -c "$package")
  for path in usr/bin/cidfilter usr/bin/cidfilter-explain \
    usr/share/man/man1/cidfilter.1.gz usr/share/man/man1/cidfilter-explain.1.gz \
    usr/share/doc/cidfilter/copyright usr/share/doc/cidfilter/changelog.gz \
    usr/share/lintian/overrides/cidfilter; do
    grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
  done
  [[ -z $(dpkg-deb -f "$package" Depends) ]] || fail "the package declares dependencies"
  local odd_modes
  odd_modes=$(awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/' <<<"$contents")
  [[ -z $odd_modes ]] || fail "entries of unusual modes: $odd_modes"

  local root=$scratch/$preset-root
  dpkg -x "$package" "$root"
  version=$(dpkg-deb -f "$package" Version)

  # The package's architecture is that of its programs.
  local machine
  machine=$(readelf -h "$root/usr/bin/cidfilter" | sed -n 's/^ *Machine: *//p')
  case $(dpkg-deb -f "$package" Architecture) in
  amd64) [[ $machine == *X86-64* ]] ;;
  arm64) [[ $machine == AArch64 ]] ;;
  armhf) [[ $machine == ARM ]] && readelf -h "$root/usr/bin/cidfilter" | grep -q 'hard-float ABI' ;;
  *) false ;;
  esac || fail "the package's architecture does not fit its programs, built for $machine"

  # The package declares no dependencies, so the programs must need no shared libraries.
  local program
  for program in cidfilter cidfilter-explain; do
    if readelf -l "$root/usr/bin/$program" | grep -q INTERP; then
      fail "$program is linked dynamically"
    fi
    if readelf -S "$root/usr/bin/$program" | grep -q '\.comment'; then
      fail "$program keeps its .comment section"
    fi
  done

  local page warnings
  for page in cidfilter.1 cidfilter-explain.1; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "$page: $warnings"
    zcat "$root/usr/share/man/man1/$page.gz" | grep -q "^\.TH .* \"cidfilter $version\"" ||
      fail "$page: the .TH line does not carry version $version"
  done

  # Cross-built programs run under the qemu that the build's toolchain found.
  local emulator
  emulator=$(sed -n 's/^CIDFILTER_EMULATOR_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")
  run_installed "$root" "$emulator"
  echo "the unpacked programs rotated the sample node"

  check_rpm "$rpm_package" "$emulator"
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
    /usr/share/licenses/cidfilter /usr/share/licenses/cidfilter/LICENSE \
    /usr/share/man/man1/cidfilter-explain.1.gz /usr/share/man/man1/cidfilter.1.gz)
  [[ $listed == "$expected" ]] || fail "the RPM lists: $listed"

  local root
  root=$(mktemp -d "$scratch/rpm-root-XXXXXX")
  rpm --root "$root" --initdb 2>/dev/null
  rpm --root "$root" --install --ignorearch "$package" 2>/dev/null || fail "rpm --install failed"
  rpm --root "$root" --query cidfilter >/dev/null 2>&1 || fail "rpm does not know cidfilter"
  run_installed "$root" "$emulator"
  echo "the programs that rpm installed into a scratch root rotated the sample node"
}

(($#)) || set -- release
for preset in "$@"; do
  check_package "$preset"
done

#!/usr/bin/env bash
# Builds the Debian package of each given configure preset (default: release), twice, and checks
# it: the same bytes from both builds, lintian with no error or warning, what it holds, and the
# unpacked programs run on a copy of the sample node (under the build's emulator when it was
# cross-built).
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing ninja-build groff-base lintian binutils

fail() {
  echo "40-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# make_package FOLDER: the one package cpack makes in that build folder.
make_package() {
  (cd "$1" && rm -f cidfilter_*.deb && cpack -G DEB >/dev/null) || fail "cpack failed in $1"
  local packages=("$1"/cidfilter_*.deb)
  ((${#packages[@]} == 1)) || fail "expected one package, found: ${packages[*]}"
  echo "${packages[0]}"
}

check_package() {
  local preset=$1
  local build=build/$preset
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  local package
  package=$(make_package "$build")
  echo "package: ${package#"$build"/}"

  # A second build of the same commit, from nothing in another folder, gives the same bytes.
  local again=$scratch/$preset-again
  cmake --preset "$preset" -B "$again" -DCIDFILTER_TESTS=OFF --no-warn-unused-cli >/dev/null
  cmake --build "$again" >/dev/null
  cmp "$package" "$(make_package "$again")" || fail "two builds of one commit differ: $package"
  echo "two builds give the same bytes"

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

  local root=$scratch/$preset-root
  dpkg -x "$package" "$root"
  local version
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
  emulator=$(sed -n 's/^CIDFILTER_QEMU_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")
  local node=$scratch/$preset-node
  mkdir "$node"
  cp "$top"/examples/node/* "$node"/
  local printed
  printed=$(cd "$node" && TASK=1 $emulator "$root/usr/bin/cidfilter" </dev/null 2>&1) ||
    fail "cidfilter exited with status $?"
  [[ -z $printed ]] || fail "cidfilter printed: $printed"
  cmp -s "$node/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
    fail "the backup is not the previous batch file"
  cmp -s "$node/DIZUR1.BAT" <(printf 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \r\n') ||
    fail "unexpected new batch file: $(od -c "$node/DIZUR1.BAT")"
  echo "unpacked cidfilter rewrote the sample node's batch file"

  local explained
  explained=$($emulator "$root/usr/bin/cidfilter-explain" --version | sed -n 1p)
  [[ $explained == "cidfilter-explain $version" ]] || fail "unexpected version: $explained"
  echo "unpacked $explained"
}

(($#)) || set -- release
for preset in "$@"; do
  check_package "$preset"
done

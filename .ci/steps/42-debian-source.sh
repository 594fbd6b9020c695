#!/usr/bin/env bash
# The Debian source package, for each given architecture (default: this machine's; 45-arm.sh asks
# for arm64 and armhf). dpkg-buildpackage builds the binary packages twice, from copies of the tree
# in two folders of other names, side by side: the first under umask 0022 as the README's recipe
# gives it (install-deb here, with the tests, which also installs the package; deb-arm for the ARM
# architectures, cross-built); the second by another user, under umask 0077, another time zone,
# locale and job count. The packages must be the same bytes, built without a compiler warning.
# Each package is checked: Built-Using, static programs of its architecture, what it holds and
# their modes, its manual pages, lintian with no error, warning or unused override, and its
# programs run on a copy of the sample node (under qemu for ARM). On this machine's architecture,
# the source package is built from a clone as a packager builds it, and must hold only the files
# git knows and give lintian no tag, not even a pedantic one; and autopkgtest runs debian/tests on the built package
# with its null runner (on this machine, which holds the package until the step removes it again).
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
source .ci/sample-node.sh
source .ci/installed-tree.sh
install_missing build-essential debhelper cmake ninja-build libgtest-dev lintian autopkgtest \
  binutils groff-base bash-completion

fail() {
  echo "42-debian-source: $*" >&2
  exit 1
}

native=$(dpkg --print-architecture)
(($#)) || set -- "$native"
architectures=("$@")

scratch=$(mktemp -d)
installed_before=$(dpkg-query -W -f='${Status}' cidfilter 2>/dev/null || true)
cleanup() {
  if [[ $installed_before != *"install ok installed"* ]] &&
    dpkg-query -W -f='${Status}' cidfilter 2>/dev/null | grep -q "install ok installed"; then
    dpkg --purge cidfilter >/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

project_version=$(sed -n 's/^project(cidfilter VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
version=$(dpkg-parsechangelog -S Version)
[[ $version == "$project_version" ]] ||
  fail "debian/changelog is at $version, the project at $project_version"

# copy_tree FOLDER: the tree's files (those git knows or would add) in FOLDER/cidfilter.
copy_tree() {
  mkdir -p "$1/cidfilter"
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$1/cidfilter"
}

first=$scratch/first
second=$scratch/second-of-another-name
(umask 0022 && copy_tree "$first")
(umask 0077 && copy_tree "$second")

# The first build is the README's recipe. As root, sudo runs the command itself.
if [[ ${architectures[*]} == "$native" ]]; then
  recipe=$(bash examples/recipe.sh README.md install-deb)
else
  recipe=$(bash examples/recipe.sh README.md deb-arm)
  for architecture in "${architectures[@]}"; do
    grep -q -- "-a $architecture " <<<"$recipe" || fail "the README's deb-arm does not build $architecture"
  done
fi
(
  cd "$first/cidfilter"
  umask 0022
  export TZ=UTC LC_ALL=C CTEST_PARALLEL_LEVEL=$(nproc) DEB_BUILD_OPTIONS="parallel=$(nproc)"
  bash -ec "sudo() { \"\$@\"; }; $recipe" >"$first/build.log" 2>&1 </dev/null
) &
first_build=$!
# The second build is another user's (nobody's, who needs no root: Rules-Requires-Root is no).
chmod 0755 "$scratch"
chown -R 65534:65534 "$second"
(
  cd "$second/cidfilter"
  umask 0077
  export TZ=Pacific/Chatham LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="nocheck parallel=3" HOME=$second
  for architecture in "${architectures[@]}"; do
    cross=()
    [[ $architecture == "$native" ]] || cross=(-a "$architecture" -Pcross,nocheck)
    setpriv --reuid=65534 --regid=65534 --clear-groups -- \
      dpkg-buildpackage "${cross[@]}" -us -uc -b
  done >"$second/build.log" 2>&1
) &
second_build=$!
wait "$first_build" || { tail -n 60 "$first/build.log"; fail "dpkg-buildpackage failed"; }
wait "$second_build" || { tail -n 60 "$second/build.log"; fail "dpkg-buildpackage failed"; }
sed -n '/tests passed/p' "$first/build.log"
! grep -h 'warning: ' "$first/build.log" "$second/build.log" | grep -v '^dpkg-' ||
  fail "the build gave the warnings above"

for package in "$first"/*.deb; do
  cmp "$package" "$second/${package##*/}" || fail "two builds differ: ${package##*/}"
done
echo "dpkg-buildpackage by root under umask 0022 and by nobody under 0077 gives the same bytes:" \
  "$(cd "$first" && for package in *.deb; do echo "$package ($(stat -c %s "$package") bytes)"; done)"

# check_lintian FILE [OPTION...]: errors and warnings fail, and so does an override that matches
# nothing; with --pedantic --display-info, any tag at all fails.
check_lintian() {
  local file=$1 report shown=EW
  shift
  [[ " $* " != *" --pedantic "* ]] || shown=EWIP
  report=$(lintian --info --fail-on error,warning "$@" "$file" 2>&1) || fail "lintian: $report"
  ! grep -E "^[$shown]: |unused-override|mismatched-override" <<<"$report" || fail "lintian: $report"
}

# check_package ARCHITECTURE: the package built for it.
check_package() {
  local architecture=$1
  local package=$first/cidfilter_${version}_$architecture.deb
  [[ -f $package ]] || fail "no package for $architecture"
  [[ -n $(dpkg-deb -f "$package" Built-Using) ]] || fail "$architecture: no Built-Using field"
  [[ -z $(dpkg-deb -f "$package" Depends) ]] || fail "$architecture: the package has dependencies"

  local contents path odd_modes
  contents=$(dpkg -c "$package")
  for path in usr/bin/cidfilter usr/bin/cidfilter-explain \
    usr/share/man/man1/cidfilter.1.gz usr/share/man/man1/cidfilter-explain.1.gz \
    usr/share/bash-completion/completions/cidfilter-explain \
    usr/share/doc/cidfilter/copyright usr/share/doc/cidfilter/changelog.gz \
    usr/share/lintian/overrides/cidfilter; do
    grep -q " \./$path\$" <<<"$contents" || fail "$architecture: the package lacks /$path"
  done
  odd_modes=$(awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/' <<<"$contents")
  [[ -z $odd_modes ]] || fail "$architecture: entries of unusual modes: $odd_modes"

  local root=$scratch/root-$architecture
  dpkg -x "$package" "$root"
  # The programs are of the package's architecture and need no shared libraries.
  local machine emulator program
  machine=$(readelf -h "$root/usr/bin/cidfilter" | sed -n 's/^ *Machine: *//p')
  case $architecture in
  amd64) [[ $machine == *X86-64* ]] ;;
  arm64) [[ $machine == AArch64 ]] && emulator=qemu-aarch64-static ;;
  armhf) [[ $machine == ARM ]] && readelf -h "$root/usr/bin/cidfilter" | grep -q 'hard-float ABI' &&
    emulator=qemu-arm-static ;;
  *) false ;;
  esac || fail "the $architecture package's programs are built for $machine"
  check_installed_tree "$root" "$version"

  check_lintian "$first/cidfilter_${version}_$architecture.changes"
  # The emulator is a word or none.
  # shellcheck disable=SC2086
  rotates_sample_node "$scratch/node-$architecture" ${emulator:-} "$root/usr/bin/cidfilter"
  echo "$architecture: Built-Using, static programs, lintian clean, and its cidfilter rotated" \
    "the sample node"
}
for architecture in "${architectures[@]}"; do
  check_package "$architecture"
done

[[ ${architectures[*]} == "$native" ]] || exit 0

dpkg-query -W -f='${Status}' cidfilter 2>/dev/null | grep -q "install ok installed" ||
  fail "the README's install-deb did not install the package"
# The source package as a packager makes it: from a clone of the tree, by dpkg-buildpackage -S. It
# holds the files git knows but its own (.gitignore), nothing else (no .git, no build folder), and
# lintian finds not even a pedantic or informational tag in it.
source_folder=$scratch/source
git clone --quiet --no-hardlinks "$top" "$source_folder/cidfilter"
(cd "$source_folder/cidfilter" && dpkg-buildpackage -S -us -uc >"$source_folder/build.log" 2>&1) ||
  { cat "$source_folder/build.log"; fail "dpkg-buildpackage -S failed"; }
tarball=$source_folder/cidfilter_$version.tar.xz
[[ -f $tarball ]] || fail "dpkg-buildpackage -S made no cidfilter_$version.tar.xz"
diff <(git -C "$source_folder/cidfilter" ls-files | grep -v '\(^\|/\)\.git' |
  sed 's|^|cidfilter/|' | LC_ALL=C sort) \
  <(tar -tJf "$tarball" | grep -v '/$' | LC_ALL=C sort) ||
  fail "the source package holds other files than those git knows (above)"
check_lintian "$source_folder/cidfilter_${version}_source.changes" --pedantic --display-info
echo "source package by dpkg-buildpackage -S: cidfilter_$version.tar.xz of $(stat -c %s "$tarball")" \
  "bytes, only the files git knows; lintian --pedantic: no tag"

package=$first/cidfilter_${version}_$native.deb
autopkgtest --no-built-binaries "$package" "$first/cidfilter/" -- null \
  >"$scratch/autopkgtest.log" 2>&1 || { cat "$scratch/autopkgtest.log"; fail "autopkgtest failed"; }
grep -A10 '@@@@ summary' "$scratch/autopkgtest.log" | grep -q '^sample-node *PASS' ||
  fail "autopkgtest: $(cat "$scratch/autopkgtest.log")"
echo "autopkgtest with the null runner: sample-node PASS"

#!/usr/bin/env bash
# The Debian source package: dpkg-buildpackage builds the binary packages twice, from copies of the
# tree in two folders of other names, side by side: the first under umask 0022 with the tests, and
# installed, as the README's install-deb recipe does it; the second by another user, under umask
# 0077, another time zone, locale and job count. The packages must be the same bytes. lintian
# checks the first build and the source package with no error, warning or unused override; the
# package's version must be the project's; and autopkgtest runs debian/tests on the built package
# with its null runner (on this machine, which holds the package until the step removes it again).
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing build-essential debhelper cmake ninja-build libgtest-dev lintian autopkgtest

fail() {
  echo "42-debian-source: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
installed_before=$(dpkg-query -W -f='${Status}' cidfilter 2>/dev/null || true)
cleanup() {
  if [[ $installed_before != *"install ok installed"* ]] &&
    dpkg-query -W -f='${Status}' cidfilter 2>/dev/null | grep -q "install ok installed"; then
    flock /tmp/apt.lock dpkg --purge cidfilter >/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

project_version=$(sed -n 's/^project(cidfilter VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -S Version)
[[ $package_version == "$project_version" ]] ||
  fail "debian/changelog is at $package_version, the project at $project_version"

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
# The first build is the README's install-deb recipe, which installs the package it built; as root,
# sudo runs the command itself, and apt waits for the other installs of this machine.
install_deb=$(bash examples/recipe.sh README.md install-deb)
(
  cd "$first/cidfilter"
  umask 0022
  export TZ=UTC LC_ALL=C CTEST_PARALLEL_LEVEL=$(nproc) DEB_BUILD_OPTIONS="parallel=$(nproc)"
  bash -ec "sudo() { flock /tmp/apt.lock \"\$@\"; }; $install_deb" >"$first/build.log" 2>&1 </dev/null
) &
first_build=$!
# The second build is another user's (nobody's, who needs no root: Rules-Requires-Root is no).
chmod 0755 "$scratch"
chown -R 65534:65534 "$second"
(
  cd "$second/cidfilter"
  umask 0077
  export TZ=Pacific/Chatham LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="nocheck parallel=3" HOME=$second
  setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    dpkg-buildpackage -us -uc -b >"$second/build.log" 2>&1
) &
second_build=$!
wait "$first_build" || { tail -n 60 "$first/build.log"; fail "dpkg-buildpackage failed"; }
wait "$second_build" || { tail -n 60 "$second/build.log"; fail "dpkg-buildpackage failed"; }
sed -n '/tests passed/p' "$first/build.log"
dpkg-query -W -f='${Status}' cidfilter 2>/dev/null | grep -q "install ok installed" ||
  fail "the README's install-deb did not install the package"

for package in "$first"/*.deb; do
  cmp "$package" "$second/${package##*/}" || fail "two builds differ: ${package##*/}"
done
echo "dpkg-buildpackage by root under umask 0022 and by nobody under 0077 gives the same bytes:" \
  "$(cd "$first" && echo *.deb)"

package=$first/cidfilter_${package_version}_$(dpkg --print-architecture).deb
[[ -n $(dpkg-deb -f "$package" Built-Using) ]] || fail "the package has no Built-Using field"
dpkg -x "$package" "$scratch/unpacked"
for program in cidfilter cidfilter-explain; do
  program_headers=$(readelf -l "$scratch/unpacked/usr/bin/$program")
  ! grep -q INTERP <<<"$program_headers" || fail "$program is linked dynamically"
done

# Errors and warnings fail, and so does an override that matches nothing: on the built packages,
# and on the source package that dpkg-source makes of a third copy.
check_lintian() {
  local report
  report=$(lintian --info --fail-on error,warning "$@" 2>&1) || fail "lintian: $report"
  ! grep -E '^[EW]: |unused-override|mismatched-override' <<<"$report" || fail "lintian: $report"
}
check_lintian "$first"/*.changes
copy_tree "$scratch/source"
(cd "$scratch/source" && dpkg-source -b cidfilter >/dev/null) || fail "dpkg-source -b failed"
check_lintian "$scratch/source"/*.dsc
echo "lintian on the binary and the source packages: no error, warning or unused override"

flock /tmp/apt.lock autopkgtest --no-built-binaries "$package" "$first/cidfilter/" -- null \
  >"$scratch/autopkgtest.log" 2>&1 || { cat "$scratch/autopkgtest.log"; fail "autopkgtest failed"; }
grep -A10 '@@@@ summary' "$scratch/autopkgtest.log" | grep -q '^sample-node *PASS' ||
  fail "autopkgtest: $(cat "$scratch/autopkgtest.log")"
echo "autopkgtest with the null runner: sample-node PASS"

#!/usr/bin/env bash
# Builds the Debian package from the release build, checks what it holds, unpacks it into a
# scratch root and runs the programs from there on a copy of the sample node.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing groff-base

fail() {
  echo "40-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
(cd build/release && rm -f cidfilter_*.deb && cpack -G DEB >/dev/null)
packages=(build/release/cidfilter_*.deb)
((${#packages[@]} == 1)) || fail "expected one package, found: ${packages[*]}"
package=${packages[0]}
echo "package: ${package#build/release/}"

contents=$(dpkg -c "$package")
for path in usr/bin/cidfilter usr/bin/cidfilter-explain \
  usr/share/man/man1/cidfilter.1 usr/share/man/man1/cidfilter-explain.1; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
done
[[ -z $(dpkg-deb -f "$package" Depends) ]] || fail "the package declares dependencies"

root=$scratch/root
dpkg -x "$package" "$root"

# The package declares no dependencies, so the programs must need no shared libraries.
for program in cidfilter cidfilter-explain; do
  if readelf -l "$root/usr/bin/$program" | grep -q INTERP; then
    fail "$program is linked dynamically"
  fi
done

for page in cidfilter.1 cidfilter-explain.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$root/usr/share/man/man1/$page" 2>&1)
  [[ -z $warnings ]] || fail "$page: $warnings"
done

node=$scratch/node
mkdir "$node"
cp "$top"/examples/node/* "$node"/
printed=$(cd "$node" && TASK=1 "$root/usr/bin/cidfilter" </dev/null 2>&1) ||
  fail "cidfilter exited with status $?"
[[ -z $printed ]] || fail "cidfilter printed: $printed"
cmp -s "$node/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
  fail "the backup is not the previous batch file"
cmp -s "$node/DIZUR1.BAT" <(printf 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \r\n') ||
  fail "unexpected new batch file: $(od -c "$node/DIZUR1.BAT")"
echo "installed cidfilter rewrote the sample node's batch file"

version=$("$root/usr/bin/cidfilter-explain" --version)
[[ $version == "cidfilter-explain $(dpkg-deb -f "$package" Version)" ]] ||
  fail "unexpected version: $version"
echo "installed $version"

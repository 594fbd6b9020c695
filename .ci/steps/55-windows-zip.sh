#!/usr/bin/env bash
# The Windows zip: made with cpack from the windows build of the step before, unpacked, checked
# (both programs, the licence, a README with CR LF line ends that shows a node's batch setup),
# and both programs run from it under Wine on a copy of the sample node.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing ninja-build g++-mingw-w64-x86-64 wine64 unzip

fail() {
  echo "55-windows-zip: $*" >&2
  exit 1
}

source .ci/wine-prefix.sh

build=build/windows
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
name=cidfilter-$version-win64
(cd "$build" && rm -f cidfilter-*.zip && cpack -G ZIP >/dev/null) || fail "cpack failed"
zip=$build/$name.zip
[[ -f $zip ]] || fail "cpack made no $name.zip"
echo "zip: $name.zip"

listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf "$name/%s\n" LICENSE README.txt cidfilter-explain.exe cidfilter.exe)
[[ $listed == "$expected" ]] || fail "unexpected contents: $listed"

unzip -q "$zip" -d "$scratch"
folder=$scratch/$name
readme=$folder/README.txt
# Every line of the README ends with CR LF.
! grep -q $'[^\r]$\|^$' "$readme" || fail "README.txt has a line without CR LF"
for setup_line in 'SET TASK=1' 'CIDFILTER' 'CALL DIZUR1.BAT'; do
  grep -q "^ *$setup_line"$'\r$' "$readme" || fail "README.txt does not show: $setup_line"
done
cmp -s <(tr -d '\r' <"$folder/LICENSE") LICENSE || fail "LICENSE is not the tree's licence"

node=$scratch/node
mkdir "$node"
cp "$top"/examples/node/* "$node"/
printed=$(cd "$node" && TASK=1 "$wine64" "$folder/cidfilter.exe" </dev/null 2>&1) ||
  fail "cidfilter.exe exited with status $?"
[[ -z $printed ]] || fail "cidfilter.exe printed: $printed"
cmp -s "$node/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
  fail "the backup is not the previous batch file"
cmp -s "$node/DIZUR1.BAT" <(printf 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \r\n') ||
  fail "unexpected new batch file: $(od -c "$node/DIZUR1.BAT")"
echo "cidfilter.exe from the zip rewrote the sample node's batch file"

explained=$(cd "$node" && "$wine64" "$folder/cidfilter-explain.exe" --batch DIZUR1.BAK </dev/null |
  tr -d '\r')
grep -q '5551234567' <<<"$explained" || fail "cidfilter-explain.exe --batch: $explained"
explained_version=$("$wine64" "$folder/cidfilter-explain.exe" --version </dev/null | tr -d '\r' |
  sed -n 1p)
[[ $explained_version == "cidfilter-explain $version" ]] ||
  fail "unexpected version: $explained_version"
echo "cidfilter-explain.exe from the zip: $explained_version"

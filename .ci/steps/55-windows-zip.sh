#!/usr/bin/env bash
# The Windows zip: made with cpack from the windows build of the step before, by root under umask
# 0022 and UTC, and again from a second build by another user under umask 0077 in another time
# zone, which must give the same bytes, each member with the last commit's time, a fixed mode and
# no owner; unpacked, checked (both programs, their manuals as text, which their --help names, the licence, a README with
# CR LF line ends that shows a node's batch setup), and both programs run from it under Wine on a
# copy of the sample node; then the README's setup, started by cmd on another drive, must rotate
# the node's folder on C: and no other.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
source .ci/sample-node.sh
install_missing ninja-build g++-mingw-w64-x86-64 wine64 unzip groff-base python3

fail() {
  echo "55-windows-zip: $*" >&2
  exit 1
}

source .ci/wine-prefix.sh
source .ci/zip-members.sh

build=build/windows
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
name=cidfilter-$version-win64
(cd "$build" && rm -f cidfilter-*.zip && umask 0022 && TZ=UTC cpack -G ZIP >/dev/null) ||
  fail "cpack failed"
zip=$build/$name.zip
[[ -f $zip ]] || fail "cpack made no $name.zip"
echo "zip: $name.zip"
# The zip of a second build, from a copy of the tree by another user under another umask and time
# zone, is the same bytes.
source_date=$(git log -1 --format=%ct)
check_zip_members "$zip" "$source_date"
check_second_build "$zip" "$scratch" "$source_date" '
  cmake --preset windows -B build -DCIDFILTER_TESTS=OFF --no-warn-unused-cli
  cmake --build build -j 3
  cd build && cpack -G ZIP'

listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf "$name/%s\n" LICENSE README.txt cidfilter-explain.exe cidfilter-explain.txt \
  cidfilter.exe cidfilter.txt)
[[ $listed == "$expected" ]] || fail "unexpected contents: $listed"

unzip -q "$zip" -d "$scratch"
folder=$scratch/$name
readme=$folder/README.txt
# Every line of the README ends with CR LF.
! grep -q $'[^\r]$\|^$' "$readme" || fail "README.txt has a line without CR LF"
for setup_line in 'CD /D C:\\BBS' 'SET TASK=1' 'CIDFILTER' 'CALL DIZUR1.BAT'; do
  grep -q "^ *$setup_line"$'\r$' "$readme" || fail "README.txt does not show: $setup_line"
done
cmp -s <(tr -d '\r' <"$folder/LICENSE") LICENSE || fail "LICENSE is not the tree's licence"

node=$scratch/node
rotates_sample_node "$node" "$wine64" "$folder/cidfilter.exe"
echo "cidfilter.exe from the zip rewrote the sample node's batch file"

explained=$(cd "$node" && "$wine64" "$folder/cidfilter-explain.exe" --batch DIZUR1.BAK </dev/null |
  tr -d '\r')
grep -q '5551234567' <<<"$explained" || fail "cidfilter-explain.exe --batch: $explained"
explained_version=$("$wine64" "$folder/cidfilter-explain.exe" --version </dev/null | tr -d '\r' |
  sed -n 1p)
[[ $explained_version == "cidfilter-explain $version" ]] ||
  fail "unexpected version: $explained_version"
echo "cidfilter-explain.exe from the zip: $explained_version"

# Each program's --help names its manual, and the zip holds it.
for program in cidfilter cidfilter-explain; do
  help=$("$wine64" "$folder/$program.exe" --help </dev/null | tr -d '\r')
  grep -q "See $program\.txt" <<<"$help" || fail "$program.exe --help does not name $program.txt"
  grep -q "^NAME"$'\r$' "$folder/$program.txt" || fail "$program.txt is not the manual as text"
done
echo "both programs' --help name their manuals, which the zip holds"

# The setup lines of the zip's README.txt and of the tree's README.md (setup-windows), each run by
# cmd started on drive D: (the folder of the zip, as on the PATH) for the node folder C:\BBS. A
# batch file in D:'s own folder must stay as it was, and the session that CALL DIZUR1.BAT starts
# gets the caller's number.
drive_c=$WINEPREFIX/drive_c
drive_d=$scratch/drive-d
mkdir -p "$drive_d"
ln -s "$drive_d" "$WINEPREFIX/dosdevices/d:"
cp -r "$folder" "$drive_d/"
# run_setup WHOSE LINES: the setup LINES run from D:.
run_setup() {
  rm -rf "$drive_c/BBS" "$drive_d/DIZUR1.BAK"
  mkdir "$drive_c/BBS"
  cp "$top"/examples/node/* "$drive_c/BBS/"
  printf '@ECHO OFF\r\nECHO %%1 %%2> C:\\BBS\\SESSION.TXT\r\n' >"$drive_c/BBS/NODE.BAT"
  printf 'NOT THIS FOLDER _DATE_=1 _NMBR_= 999\r\n' >"$drive_d/DIZUR1.BAT"
  {
    printf '@ECHO OFF\r\nSET PATH=D:\\%s;%%PATH%%\r\n' "$name"
    tr -d '\r' <<<"$2" | sed 's/$/\r/'
  } >"$drive_d/SETUP.BAT"
  # cmd's status is that of the last command, the session's; the files tell what the setup did.
  (cd "$drive_d" && "$wine64" cmd /c SETUP.BAT </dev/null >/dev/null 2>&1) || true
  cmp -s "$drive_c/BBS/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
    fail "the setup of $1 did not rotate C:\\BBS"
  cmp -s "$drive_d/DIZUR1.BAT" <(printf 'NOT THIS FOLDER _DATE_=1 _NMBR_= 999\r\n') ||
    fail "the setup of $1 changed the batch file of the folder it started in"
  [[ ! -e $drive_d/DIZUR1.BAK ]] || fail "the setup of $1 rotated the folder it started in"
  [[ $(tr -d '\r' <"$drive_c/BBS/SESSION.TXT") == "1 5551234567" ]] ||
    fail "the session of $1's setup got: $(cat "$drive_c/BBS/SESSION.TXT")"
  echo "the setup of $1, started on D:, rotated C:\\BBS and started the session with the number"
}
run_setup README.txt "$(sed -n '/^Setting up a node/,/^The node is named/{/^    /s/^    //p}' "$readme")"
run_setup README.md "$(bash examples/recipe.sh README.md setup-windows)"

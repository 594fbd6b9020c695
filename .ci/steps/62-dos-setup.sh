#!/usr/bin/env bash
# The MS-DOS setups of the README, of cidfilter(1) and of the DOS zip's README.TXT (each the drive
# first, then the folder), run under DOSBox with CIDFILTR.EXE of the dos build of the step before
# on drive D:, on the PATH. Each starts on D:, where a batch file must stay as it was; each must
# rotate the node's folder, and the session that CALL DIZUR1.BAT starts must get the caller's
# number. Then the README's Linux node (session-linux): the Linux build's cidfilter, and the new
# batch file run under DOSBox.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing dosbox

fail() {
  echo "62-dos-setup: $*" >&2
  exit 1
}
program=build/dos/CIDFILTR.EXE
[[ -f $program ]] || fail "no $program: the dos build of step 60 makes it"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n' >"$scratch/dosbox.conf"

# run_setup WHOSE LINES START [NODE]: the setup LINES in D:\SETUP.BAT, called from START (each
# setup starts on D:\), for the node's folder C:\NODE (BBS unless given, a path with "/").
run_setup() {
  local drive_c=$scratch/c drive_d=$scratch/d node=${4:-BBS}
  rm -rf "$drive_c" "$drive_d"
  mkdir -p "$drive_c/$node" "$drive_d"
  cp "$top"/examples/node/* "$drive_c/$node/"
  printf '@ECHO OFF\r\nECHO %%1 %%2> C:\\BBS\\SESSION.TXT\r\n' >"$drive_c/BBS/NODE.BAT"
  cp "$program" "$drive_d/"
  printf 'NOT THIS FOLDER _DATE_=1 _NMBR_= 999\r\n' >"$drive_d/DIZUR1.BAT"
  tr -d '\r' <<<"$2" | sed 's/$/\r/' >"$drive_d/SETUP.BAT"
  HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox \
    -conf "$scratch/dosbox.conf" -c "mount c $drive_c" -c "mount d $drive_d" -c "d:" \
    -c 'SET PATH=D:\' -c 'CALL D:\SETUP.BAT' -c exit </dev/null >/dev/null 2>&1 ||
    fail "DOSBox failed on the setup of $1"
  # DOSBox's drives know no letter case; the node's files keep their names.
  cmp -s "$drive_c/$node/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
    fail "the setup of $1 did not rotate C:\\$node"
  cmp -s "$drive_d/DIZUR1.BAT" <(printf 'NOT THIS FOLDER _DATE_=1 _NMBR_= 999\r\n') ||
    fail "the setup of $1 changed the batch file of the folder it started in"
  [[ $(tr -d '\r' <"$drive_c/BBS/SESSION.TXT") == "1 5551234567" ]] ||
    fail "the session of $1's setup got: $(cat "$drive_c/BBS/SESSION.TXT" 2>&1)"
  echo "the setup of $1, started in $3, rotated C:\\$node and started the session with the number"
}
run_setup README.md "$(bash examples/recipe.sh README.md setup-dos)" 'D:\'
run_setup "cidfilter(1)" "$(bash examples/recipe.sh man/cidfilter.1 setup-dos)" 'D:\'
# README.TXT's setup: the indented lines after its heading "Setup", for C:\BBS\NODE1.
readme_setup=$(awk '/^Setup$/ { setup = 1 } setup && /^  [^ ]/ { sub(/^  /, ""); print; found = 1; next }
  found { exit }' dos/README.TXT)
grep -qx 'C:' <<<"$readme_setup" || fail "README.TXT's setup does not begin with its drive: $readme_setup"
run_setup README.TXT "$readme_setup" 'D:\' BBS/NODE1

# session-linux: cidfilter of the release build (CI's first step) in the node's folder under
# /srv, then DOSBox with /srv as C:, in a scratch folder in place of /srv.
filter=build/release/cidfilter
[[ -x $filter ]] || fail "no $filter: CI's release build makes it"
srv=$scratch/srv
mkdir -p "$srv/BBS" "$srv/nodes/1"
cp "$top"/examples/node/* "$srv/nodes/1/"
printf '@ECHO OFF\r\nECHO %%1 %%2> C:\\BBS\\SESSION.TXT\r\n' >"$srv/BBS/NODE.BAT"
session=$(bash examples/recipe.sh README.md session-linux | sed "s|/srv|$srv|g; s|^dosbox |dosbox -conf $scratch/dosbox.conf |")
(PATH=$top/build/release:$PATH HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 60 bash -ec "$session" </dev/null >/dev/null 2>&1) || fail "session-linux failed"
cmp -s "$srv/nodes/1/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
  fail "session-linux did not rotate the node"
[[ $(tr -d '\r' <"$srv/BBS/SESSION.TXT" 2>/dev/null) == "1 5551234567" ]] ||
  fail "the session of session-linux got: $(cat "$srv/BBS/SESSION.TXT" 2>&1)"
echo "session-linux: cidfilter rotated the node, and DOSBox ran its new batch file with the number"

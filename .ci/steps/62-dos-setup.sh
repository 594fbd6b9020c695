#!/usr/bin/env bash
# The MS-DOS setups of the README (setup-dos: the drive first, then the folder) and of cidfilter(1)
# (setup-dos: in the node's folder), run under DOSBox with CIDFILTR.EXE of the dos build of the
# step before on drive D:, on the PATH. The README's starts on D:, where a batch file must stay as
# it was; each must rotate the node's folder C:\BBS, and the session that CALL DIZUR1.BAT starts
# must get the caller's number.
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

# run_setup WHOSE LINES START: the setup LINES in D:\SETUP.BAT, called from the folder START.
run_setup() {
  local drive_c=$scratch/c drive_d=$scratch/d
  rm -rf "$drive_c" "$drive_d"
  mkdir -p "$drive_c/BBS" "$drive_d"
  cp "$top"/examples/node/* "$drive_c/BBS/"
  printf '@ECHO OFF\r\nECHO %%1 %%2> C:\\BBS\\SESSION.TXT\r\n' >"$drive_c/BBS/NODE.BAT"
  cp "$program" "$drive_d/"
  printf 'NOT THIS FOLDER _DATE_=1 _NMBR_= 999\r\n' >"$drive_d/DIZUR1.BAT"
  tr -d '\r' <<<"$2" | sed 's/$/\r/' >"$drive_d/SETUP.BAT"
  local start=()
  [[ $3 == 'C:\BBS' ]] && start=(-c "c:" -c 'cd \BBS')
  HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox \
    -conf "$scratch/dosbox.conf" -c "mount c $drive_c" -c "mount d $drive_d" -c "d:" \
    -c 'SET PATH=D:\' "${start[@]}" -c 'CALL D:\SETUP.BAT' -c exit </dev/null >/dev/null 2>&1 ||
    fail "DOSBox failed on the setup of $1"
  # DOSBox's drives know no letter case; the node's files keep their names.
  cmp -s "$drive_c/BBS/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
    fail "the setup of $1 did not rotate C:\\BBS"
  cmp -s "$drive_d/DIZUR1.BAT" <(printf 'NOT THIS FOLDER _DATE_=1 _NMBR_= 999\r\n') ||
    fail "the setup of $1 changed the batch file of the folder it started in"
  [[ $(tr -d '\r' <"$drive_c/BBS/SESSION.TXT") == "1 5551234567" ]] ||
    fail "the session of $1's setup got: $(cat "$drive_c/BBS/SESSION.TXT" 2>&1)"
  echo "the setup of $1, started in $3, rotated C:\\BBS and started the session with the number"
}
run_setup README.md "$(bash examples/recipe.sh README.md setup-dos)" 'D:\'
run_setup "cidfilter(1)" "$(bash examples/recipe.sh man/cidfilter.1 setup-dos)" 'C:\BBS'

#!/usr/bin/env bash
# Runs the call log recipes of the README and of cidfilter(1) on a log that real runs of the built
# filter make, and checks what each shows: following the log with tail -F from before the first
# call, the summary, and the logrotate snippet, after which the next run starts a new log.
#   examples/call_log_recipes_test.sh CIDFILTER CIDFILTER_EXPLAIN README.md MANUAL_PAGE
# Ends as skipped (status 77) without jq or logrotate.
set -euo pipefail
filter=$1 explain=$2 readme=$3 manual=$4
# The recipes call cidfilter-explain as an installed program.
PATH=$(dirname "$explain"):$PATH
recipe=$(cd "$(dirname "$0")" && pwd)/recipe.sh
for tool in jq logrotate; do
  command -v "$tool" >/dev/null || { echo "needs $tool, which is not installed"; exit 77; }
done

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
followers=()
stop_followers() {
  local follower
  for follower in "${followers[@]}"; do
    kill -- "-$follower" 2>/dev/null || true
  done
  followers=()
}
cleanup() {
  stop_followers
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

# call NODE CALLER_LINE: one run of the node after a call, logged to calls.log.
call() {
  local batch=DIZUR$1.BAT
  [[ $1 == S ]] && batch=DIZUR.BAT
  printf '%s\r\nBBS.EXE\r\n' "$2" >"$batch"
  if [[ $1 == S ]]; then
    CIDFILTER_LOG=calls.log "$filter" S </dev/null
  else
    TASK=$1 CIDFILTER_LOG=calls.log "$filter" </dev/null
  fi
}

# expect_output WHAT EXPECTED ACTUAL
expect_output() {
  [[ $3 == "$2" ]] || fail "$1: expected
$2
but got
$3"
}

# follow RECIPE OUTPUT: starts the recipe in a session of its own, its output to OUTPUT line by
# line as on a terminal (jq holds back what it writes to a file).
follow() {
  setsid stdbuf -oL bash -c "$1" >"$2" 2>/dev/null </dev/null &
  followers+=("$!")
}
# wait_for_lines FILE N: until FILE has N lines, for at most 10 seconds.
wait_for_lines() {
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    (($(wc -l <"$1") >= $2)) && return 0
    sleep 0.1
  done
  fail "$1 has $(wc -l <"$1") lines, not $2: $(cat "$1")"
}

# The README's and the manual's ways to follow the log start before the log exists.
for source in "$readme call-log-follow" "$manual follow-calls"; do
  read -r file name <<<"$source"
  follow "$(bash "$recipe" $file $name)" "$scratch/followed-$name"
done
call 1 'CALL NODE 1 _DATE_=1222 _TIME_=1012 _NMBR_= 5551234567 _NAME_= SMITH'
call 1 $'RUN\e[2J _DATE_=1222 _NMBR_= ANONYMOUS _X'
call 2 'RUN _DATE_=1223 _NMBR_= O _X'
call 2 'RUN _DATE_=1223 _NMBR_= 555;rm _X'
call 2 'CALL NODE 2 _DATE_=1223 _NMBR_= 5557654321 _NAME_= JONES'
for name in call-log-follow follow-calls; do
  wait_for_lines "$scratch/followed-$name" 5
done
stop_followers
expected='"CALL NODE 1 5551234567 "
"RUN\u001b[2J PRIVATE"
"RUN OUT_OF_AREA"
"RUN PRIVATE"
"CALL NODE 2 5557654321 "'
expect_output "the README's tail -F" "$expected" "$(cat "$scratch/followed-call-log-follow")"
expect_output "the manual's tail -F" "$expected" "$(cat "$scratch/followed-follow-calls")"

# The summary of those five calls; the day is today's, in UTC.
today=$(date -u +%F)
summary=$(bash "$recipe" "$readme" call-log-summary)
expect_output "the summary" "node \"1\": 2 calls
node \"2\": 3 calls
$today: 5 calls
withheld: 1 of 5, 20%
private: 2 of 5, 40%
out of area: 1 of 5, 20%
node \"1\": $(jq -r 'select(.node_suffix == "1") | .time' calls.log | tail -n 1) \"PRIVATE\"
node \"2\": $(jq -r 'select(.node_suffix == "2") | .time' calls.log | tail -n 1) \"5557654321\"" \
  "$(bash -c "$summary")"

# Days apart: the same calls with the first two logged a day earlier.
mkdir days
sed '1,2s/"time": "[0-9-]*T/"time": "2026-01-01T/' calls.log >days/calls.log
per_day=$(grep '\.time\[:10\]' <<<"$summary")
expect_output "calls per day" "2026-01-01: 2 calls
$today: 3 calls" "$(cd days && bash -c "$per_day")"

# logrotate, with the README's snippet for the log here, renames the log; the next run makes a
# new one, and nothing is lost.
bash "$recipe" "$readme" call-log-rotate | sed "s|/var/log/cidfilter/calls.log|$scratch/calls.log|" \
  >logrotate.conf
grep -q "^$scratch/calls.log {" logrotate.conf || fail "the snippet names no /var/log/cidfilter/calls.log"
logrotate --force --state "$scratch/logrotate.state" logrotate.conf || fail "logrotate failed"
[[ ! -e calls.log ]] || fail "logrotate left calls.log in place"
(($(wc -l <calls.log.1) == 5)) || fail "the rotated log lost lines: $(cat calls.log.1)"
call S 'RUN _DATE_=1224 _NMBR_= P _X'
(($(wc -l <calls.log) == 1)) || fail "the run after the rotation did not start a new log"
echo "the call log recipes of the README and the manual give what they say"

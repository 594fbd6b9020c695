#!/usr/bin/env bash
# The README's and the manual pages' recipes and the output they show, against the programs of the
# build: every code block of the README and every example block of a manual page is marked as a
# recipe or as output (examples/recipe.sh); every marked block is run or compared by a test, here
# or in a CI step that takes it with examples/recipe.sh; and those that need no more than the two
# programs run here: the node setups, the explain tool's examples and the output they show.
#   examples/readme_recipes_test.sh CIDFILTER CIDFILTER_EXPLAIN SOURCE_DIR
set -euo pipefail
filter=$1 explain=$2 top=$3
recipe=$top/examples/recipe.sh
readme=$top/README.md
filter_page=$top/man/cidfilter.1
explain_page=$top/man/cidfilter-explain.1
command -v jq >/dev/null || { echo "needs jq, which is not installed"; exit 77; }
# The recipes call the programs as installed ones.
bin=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$bin" "$scratch"' EXIT
ln -s "$filter" "$bin/cidfilter"
ln -s "$explain" "$bin/cidfilter-explain"
PATH=$bin:$PATH

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# expect WHAT EXPECTED ACTUAL
expect() {
  [[ $3 == "$2" ]] || fail "$1: expected
$2
but got
$3"
}
# node FOLDER: a fresh copy of the sample node in FOLDER.
node() {
  rm -rf "$1"
  mkdir -p "$1"
  cp "$top"/examples/node/* "$1"/
}

# Every block is marked.
unmarked=$(awk '
  function marker(line) { return line ~ /^ *<!-- (recipe|output): [^ ]+ -->$/ }
  /^$/ { blank = 1; next }
  {
    match($0, /^ */); indent = RLENGTH
    if (inside && indent >= inside) { blank = 0; next }
    inside = 0
    if (blank && indent >= 4 && !marker(last)) print FILENAME ":" FNR ": " $0
    if (blank && indent >= 4) inside = indent
    last = $0; blank = 0
  }' "$readme")
unmarked+=$(awk '
  /^\.\\" (recipe|output): / { marked = 1 }
  /^\.EX/ { if (!marked) print FILENAME ":" FNR; marked = 0 }' "$filter_page" "$explain_page")
[[ -z $unmarked ]] || fail "blocks without a marker <!-- recipe: NAME --> or <!-- output: NAME -->
(.\\\" recipe: NAME in a manual page); mark each and run it in a test:
$unmarked"

# Every marked block is taken by a test or a CI step that reads blocks with examples/recipe.sh.
mapfile -t runners < <(grep -l 'recipe\.sh\|\$recipe' "$top"/.ci/run "$top"/.ci/steps/*.sh \
  "$top"/examples/*_test.sh)
for file in "$readme" "$filter_page" "$explain_page"; do
  for name in $(bash "$recipe" "$file"); do
    grep -qw -- "$name" "${runners[@]}" || fail "${file#"$top"/}: nothing runs the block $name"
  done
done

# The node setups on Linux, with the node's folder in scratch.
node "$scratch/nodes/1"
(bash "$recipe" "$readme" setup-linux | sed "s|/srv/nodes/1|$scratch/nodes/1|" | bash) ||
  fail "setup-linux failed"
cmp -s "$scratch/nodes/1/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
  fail "setup-linux did not rotate the node"
mkdir -p "$scratch/manual/1"
bash "$recipe" "$filter_page" batch-before | sed 's/$/\r/' >"$scratch/manual/1/DIZUR1.BAT"
(bash "$recipe" "$filter_page" setup | sed "s|/srv/nodes/1|$scratch/manual/1|" | bash) ||
  fail "the manual's setup failed"
expect "cidfilter(1): the batch file after the setup" \
  "$(bash "$recipe" "$filter_page" batch-after | sed 's/$/ \r/')" \
  "$(cat "$scratch/manual/1/DIZUR1.BAT")"
expect "cidfilter(1): the backup after the setup" \
  "$(bash "$recipe" "$filter_page" batch-before | sed 's/$/\r/')" \
  "$(cat "$scratch/manual/1/DIZUR1.BAK")"
mkdir "$scratch/single"
printf 'RUN _DATE_=1 _NMBR_= 246 _X\r\n' >"$scratch/single/DIZUR.BAT"
(cd "$scratch/single" && bash -c "$(bash "$recipe" "$filter_page" single-node)") ||
  fail "single-node failed"
[[ -f $scratch/single/DIZUR.BAK ]] || fail "single-node did not rotate DIZUR.BAT"

# The explain tool's examples in the README: the three commands run at the top of a copy of the
# tree's examples, and the third shows the dry run the README shows.
mkdir -p "$scratch/explain/examples"
node "$scratch/explain/examples/node"
(cd "$scratch/explain" && bash -e <<<"$(bash "$recipe" "$readme" explain)" >/dev/null) ||
  fail "the README's explain commands failed"
dry_run=$(bash "$recipe" "$readme" explain | sed -n 3p)
expect "the README's dry run" "$(bash "$recipe" "$readme" explain-dry-run)" \
  "$(cd "$scratch/explain" && bash -c "$dry_run" | sed 's/ *$//')"

# deb-arm builds both packages with nocheck and leaves DEB_BUILD_OPTIONS of the shell as it was,
# so that a later build runs its tests.
shown=$(env -u DEB_BUILD_OPTIONS bash -c "sudo() { :; }
  dpkg-buildpackage() { echo \"\$2 \$DEB_BUILD_OPTIONS\"; }
  $(bash "$recipe" "$readme" deb-arm)
  echo \"after: \${DEB_BUILD_OPTIONS-unset}\"" | sed 's/parallel=[0-9]*/parallel=N/')
expect "deb-arm's builds and the shell after them" "arm64 nocheck parallel=N
armhf nocheck parallel=N
after: unset" "$shown"

# The call log's lines in the README have the fields of a real run's line.
mkdir "$scratch/log"
(cd "$scratch/log" && printf 'RUN _DATE_=1 _NMBR_= 246 _X\r\n' >DIZUR1.BAT &&
  TASK=1 CIDFILTER_LOG=calls.log cidfilter)
real_fields=$(jq -c 'keys_unsorted' "$scratch/log/calls.log")
while read -r shown; do
  expect "the README's call log line" "$real_fields" "$(jq -c 'keys_unsorted' <<<"$shown")"
done < <(bash "$recipe" "$readme" call-log-lines)

# cidfilter-explain(1): the report shown for a line without a number, each line's continuation
# (the manual breaks the longest) joined to it; the JSON dry run's fields, those of real dry runs
# of the sample node and of a node without a backup; the commands for a batch file, a log of
# caller lines and a node's folder.
shown=$(bash "$recipe" "$explain_page" no-number)
command_line=$(sed -n 's/^\$ //p' <<<"$shown")
expect "cidfilter-explain(1): the report without a number" \
  "$(grep -v '^\$ ' <<<"$shown" | awk '/^   /{ sub(/^ +/, ""); line = line " " $0; next }
    { if (NR > 1) print line; line = $0 } END { print line }')" \
  "$(bash -c "$command_line" | sed 's/ *$//')"
fields() { grep -o '"[a-z_]*":' | tr -d '":' | sort -u; }
node "$scratch/dry-run/sample"
mkdir "$scratch/dry-run/no-backup"
cp "$top/examples/node/DIZUR1.BAT" "$scratch/dry-run/no-backup/"
real_fields=$(for folder in sample no-backup; do
  cidfilter-explain --json --node "$scratch/dry-run/$folder" --task 1 |
    jq -r '[paths | .[-1] | strings] | unique[]'
done | sort -u)
expect "cidfilter-explain(1): the fields of the JSON dry run" "$real_fields" \
  "$(bash "$recipe" "$explain_page" json-dry-run | fields)"
mkdir "$scratch/commands"
cp "$top/examples/node/DIZUR1.BAT" "$scratch/commands/"
printf 'RUN _DATE_=1 _NMBR_= 246 _X\nRUN _DATE_=2\n' >"$scratch/commands/caller-lines.log"
(cd "$scratch/commands" && bash -e <<<"$(bash "$recipe" "$explain_page" batch-and-log |
  sed 's/^\$ //')" >/dev/null) || fail "cidfilter-explain(1): batch-and-log failed"
node "$scratch/bbs/node2"
mv "$scratch/bbs/node2/DIZUR1.BAT" "$scratch/bbs/node2/DIZUR2.BAT"
before=$(ls -l --time-style=full-iso "$scratch/bbs/node2")
(bash "$recipe" "$explain_page" node-folder | sed "s|^\$ ||; s|/bbs/node2|$scratch/bbs/node2|" |
  bash -e >/dev/null) || fail "cidfilter-explain(1): node-folder failed"
expect "the node's folder after the dry run" "$before" \
  "$(ls -l --time-style=full-iso "$scratch/bbs/node2")"

# cidfilter-explain(1): the verdict lines it shows, of a caller line, of the sample node, and of
# the sample node in a folder the user may not write (a second user's, as root ignores the mode).
node "$scratch/verdict/node"
second_user=()
if ((EUID == 0)) && command -v setpriv >/dev/null; then
  second_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 0755 "$scratch" "$scratch/verdict" "$scratch/verdict/node"
else
  chmod 0555 "$scratch/verdict/node"
fi
expect "cidfilter-explain(1): the verdict lines" "$(bash "$recipe" "$explain_page" verdict-lines)" \
  "$(cidfilter-explain 'RUN _DATE_=1 _NMBR_= 555&DEL' | head -n 1
  TASK=1 cidfilter-explain --node "$top/examples/node" | head -n 1
  (cd / && "${second_user[@]}" "$explain" --node "$scratch/verdict/node" --task 1) | head -n 1)"
chmod 0755 "$scratch/verdict/node"

# Both manual pages have the sections BUGS and REPORTING BUGS, and the latter opens with the last
# line of the program's --help, which says where bugs go.
for page in "$filter_page" "$explain_page"; do
  program=$(basename "$page" .1)
  grep -qx '\.SH BUGS' "$page" || fail "$program(1) has no section BUGS"
  reporting=$(awk '/^\.SH/ { inside = ($0 == ".SH REPORTING BUGS"); next } inside' "$page" |
    sed 's/\\-/-/g' | tr '\n' ' ')
  last_line=$("$program" --help | tail -n 1)
  [[ -n $reporting && $reporting == *"${last_line%.}"* ]] ||
    fail "$program(1)'s REPORTING BUGS does not say what --help ends with ($last_line): $reporting"
  [[ $last_line == "Report bugs "* ]] || fail "$program --help ends with: $last_line"
done

# The troubleshooting's dry runs: of a mistyped tail, and of a node's folder.
inline() {
  grep -o "\`$1\`" "$readme" | head -n 1 | tr -d '\`' | grep . ||
    fail "the troubleshooting no longer shows $1"
}
typo=$(inline 'cidfilter-explain --node \. -- --hlep')
mkdir "$scratch/typo"
printf 'RUN _DATE_=1 _NMBR_= 246 _X\r\n' >"$scratch/typo/DIZUR.BAT"
shown=$(cd "$scratch/typo" && bash -c "$typo") || fail "the troubleshooting's $typo failed"
grep -q '^step  *rename DIZUR\.BAT to DIZUR\.BAK$' <<<"$shown" ||
  fail "the troubleshooting's $typo does not show the rotation: $shown"
never=$(inline 'cidfilter-explain --node FOLDER --task 1')
node "$scratch/never"
shown=$(bash -c "${never/FOLDER/$scratch/never}") || fail "the troubleshooting's $never failed"
grep -q '^step  *rename DIZUR1\.BAT to DIZUR1\.BAK$' <<<"$shown" ||
  fail "the troubleshooting's $never does not show the rotation: $shown"

((failures == 0)) || exit 1
echo "every block of the README and the manual pages is marked and run, and these gave what they show"

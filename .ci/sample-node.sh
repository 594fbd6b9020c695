# Sourced by the CI steps that run a built cidfilter on the sample node: rotates_sample_node FOLDER
# COMMAND... runs COMMAND with TASK=1 in FOLDER, a fresh copy of examples/node, and checks what
# every run on it must show: no output, status 0, the previous batch file as the backup and the
# rewritten caller line as the new one. A failure is reported through the step's fail function.
rotates_sample_node() {
  local node=$1
  shift
  mkdir -p "$node"
  cp "$top"/examples/node/* "$node"/
  local printed
  printed=$(cd "$node" && TASK=1 "$@" </dev/null 2>&1) || fail "$* exited with status $?"
  [[ -z $printed ]] || fail "$* printed: $printed"
  cmp -s "$node/DIZUR1.BAK" "$top/examples/node/DIZUR1.BAT" ||
    fail "$*: the backup is not the previous batch file"
  cmp -s "$node/DIZUR1.BAT" <(printf 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \r\n') ||
    fail "$*: unexpected new batch file: $(od -c "$node/DIZUR1.BAT")"
}

#!/usr/bin/env bash
# Builds both programs, cidfilter and cidfilter-explain, into build/release and runs the filter
# once on a scratch copy of the sample node folder, showing the node's batch file and backup
# before and after the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
if ! (cd "$top" && cmake --preset release && cmake --build --preset release --target cidfilter cidfilter-explain) \
  >"$build_log" 2>&1; then
  cat "$build_log" >&2
  exit 1
fi
filter="$top/build/release/cidfilter"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$build_log"' EXIT
cp "$here"/node/* "$scratch"/

show() {  # each file's lines, with CR shown as \r
  for file in DIZUR1.BAT DIZUR1.BAK; do
    if [[ -f $scratch/$file ]]; then
      printf '  %s:\n' "$file"
      sed 's/\r/\\r/g; s/^/    /' "$scratch/$file"
    else
      printf '  %s: (none)\n' "$file"
    fi
  done
}

echo "Before: (TASK=1)"
show
(cd "$scratch" && TASK=1 "$filter")
echo "After:"
show

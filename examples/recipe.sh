#!/usr/bin/env bash
# Prints one block of a README or manual page as a user types or sees it: the commands of a recipe,
# to be run, or the output it shows, to be compared with a run's. A block is named by the marker in
# front of it: in Markdown "<!-- recipe: NAME -->" or "<!-- output: NAME -->" before an indented
# block (inside a list item too), in a manual page '.\" recipe: NAME' or '.\" output: NAME' before
# an .EX block, whose roff escapes are undone.
#   examples/recipe.sh FILE NAME
# Without NAME it lists the names of the blocks FILE marks, one a line.
set -euo pipefail
file=$1
name=${2:-}
if [[ -z $name ]]; then
  sed -n 's/^ *<!-- \(recipe\|output\): \([^ ]*\) -->$/\2/p; s/^\.\\" \(recipe\|output\): \([^ ]*\)$/\2/p' \
    "$file"
  exit 0
fi
case $file in
*.md)
  awk -v name="$name" '
    !found && match($0, /^ *<!-- (recipe|output): /) {
      marked = substr($0, RLENGTH + 1); sub(/ -->$/, "", marked)
      if (marked == name) { found = 1; indent = sprintf("%*s", RSTART + index($0, "<") - 2 + 4, "") }
      next
    }
    found && !inside && /^$/ { next }
    found && substr($0, 1, length(indent)) == indent {
      inside = 1; printf "%s", held; held = ""; print substr($0, length(indent) + 1); next
    }
    found && inside && /^$/ { held = held "\n"; next }
    found { exit }
  ' "$file"
  ;;
*)
  awk -v recipe=".\\\\\" recipe: $name" -v output=".\\\\\" output: $name" '
    $0 == recipe || $0 == output { found = 1; next }
    found && /^\.EX/ { inside = 1; next }
    found && /^\.EE/ { exit }
    inside && !/^\./ {
      gsub(/\\-/, "-"); gsub(/\\\(aq/, "\047"); gsub(/\\\(dq/, "\""); gsub(/\\\(pc/, "\302\267")
      gsub(/\\&/, ""); gsub(/\\e/, "\\"); print
    }
  ' "$file"
  ;;
esac

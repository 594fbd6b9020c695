#!/usr/bin/env bash
# Prints the recipe NAME of a README or manual page, as a user would type it, so that a test can run
# what the documentation shows: in Markdown the indented block after "<!-- recipe: NAME -->", in a
# manual page the .EX block after '.\" recipe: NAME', with the roff escapes undone.
#   examples/recipe.sh FILE NAME
# Without NAME it lists the names of the recipes FILE holds, one a line.
set -euo pipefail
file=$1
name=${2:-}
if [[ -z $name ]]; then
  sed -n 's/^<!-- recipe: \([^ ]*\) -->$/\1/p; s/^\.\\" recipe: \([^ ]*\)$/\1/p' "$file"
  exit 0
fi
case $file in
*.md)
  awk -v marker="<!-- recipe: $name -->" '
    $0 == marker { found = 1; inside = 0; next }
    found && !inside && /^$/ { next }
    found && /^    / { inside = 1; printf "%s", held; held = ""; print substr($0, 5); next }
    found && inside && /^$/ { held = held "\n"; next }
    found { exit }
  ' "$file"
  ;;
*)
  awk -v marker=".\\\\\" recipe: $name" '
    $0 == marker { found = 1; next }
    found && /^\.EX/ { inside = 1; next }
    found && /^\.EE/ { exit }
    inside && !/^\./ {
      gsub(/\\-/, "-"); gsub(/\\\(aq/, "\047"); gsub(/\\\(dq/, "\""); gsub(/\\\(pc/, "\302\267")
      gsub(/\\&/, ""); gsub(/\\e/, "\\"); print
    }
  ' "$file"
  ;;
esac

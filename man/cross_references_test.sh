#!/usr/bin/env bash
# Checks every cross-reference of the given manual pages: a "see" followed by a bold name names a
# section or subsection of the same page, and a page named as "name (N)" is one of the pages beside
# it or is in this system's manual. A page of another package that is not installed cannot be
# checked: the test then says so and ends as skipped (status 77), unless something else failed.
set -euo pipefail
status=0
unchecked=()
for page in "$@"; do
  folder=$(dirname "$page")
  while IFS=$'\t' read -r kind name; do
    case $kind in
    section)
      grep -qxF -e ".SH $name" -e ".SH \"$name\"" -e ".SS $name" -e ".SS \"$name\"" "$page" || {
        echo "$page: refers to a section \"$name\" that it does not have"
        status=1
      }
      ;;
    page)
      title=${name%%(*}
      number=${name#*(}
      number=${number%)}
      [[ -f $folder/$title.$number ]] ||
        compgen -G "/usr/share/man/man$number/$title.$number*" >/dev/null ||
        unchecked+=("$name")
      ;;
    esac
  done < <(awk '
    function unescaped(text) { gsub(/\\-/, "-", text); gsub(/\\&/, "", text); return text }
    # The argument of a font macro: a quoted text whole, or the first word.
    function first_argument(line) {
      sub(/^\.[BI]R? +/, "", line)
      if (line ~ /^"/) { sub(/^"/, "", line); sub(/".*/, "", line) } else sub(/ .*/, "", line)
      return unescaped(line)
    }
    after_see && /^\.[BI]R? / && $0 !~ / \([0-9]\)/ { print "section\t" first_argument($0) }
    /^\.[BI]R? [^ ]+ \([0-9]\)/ { print "page\t" first_argument($0) substr($0, index($0, " (") + 1, 3) }
    { after_see = ($0 !~ /^\./ && $0 ~ /(^|[ (])[Ss]ee$/) }
  ' "$page")
done
if ((status == 0 && ${#unchecked[@]})); then
  echo "not installed, so not checked: ${unchecked[*]}"
  exit 77
fi
exit $status

#!/usr/bin/env bash
# Whether a layer's code reaches a header: compiles `#include "HEADER"` with the include folders of
# the layer's library, as its own code is compiled. "reaches" needs the include to compile; "not"
# needs it to fail for want of the file, so that a layer including a header of a layer it may not
# use fails the build.
# Usage: layer_reach.sh COMPILER reaches|not HEADER INCLUDE_FOLDER...
set -u
compiler=$1 expect=$2 header=$3
shift 3
arguments=()
for folder in "$@"; do arguments+=("-I$folder"); done
output=$(printf '#include "%s"\n' "$header" |
  "$compiler" -std=c++20 -fsyntax-only "${arguments[@]}" -x c++ - 2>&1)
status=$?
case $expect in
  reaches)
    ((status == 0)) && exit 0
    echo "the layer does not reach $header:"
    echo "$output"
    ;;
  not)
    if ((status == 0)); then
      echo "the layer reaches $header, which it may not use"
    elif grep -q "$header: No such file" <<<"$output"; then
      exit 0
    else
      echo "$header fails otherwise than for want of the file:"
      echo "$output"
    fi
    ;;
esac
exit 1

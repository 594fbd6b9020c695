#!/usr/bin/env bash
# Whether a function of the runtime or the job in the given programs can reach a C++ exception:
# one that calls, directly or through the functions it calls, one of the standard library's
# std::__throw_* (the bounds checks of string_view::substr and copy, for one). The programs are
# built without exceptions, and the DOS program has no library to throw from. The explain tool's
# own reports (namespace cid::explain) write through iostreams and are left out. Lists each
# function that can, with the call that leads there, and fails; skips (77) without objdump.
command -v objdump >/dev/null && command -v c++filt >/dev/null || {
  echo "objdump and c++filt (binutils) are needed for this check"
  exit 77
}
set -o pipefail
status=0
for program in "$@"; do
  calls=$(objdump -d --no-show-raw-insn "$program" | grep -c $'\t\(call\|jmp\)') || calls=0
  if [ "$calls" -lt 100 ]; then
    echo "$program: objdump shows no calls to follow"
    exit 1
  fi
  reaching=$(objdump -d --no-show-raw-insn "$program" | awk '
    # Each direct call or jump between two functions of the program: "caller callee".
    /^[0-9a-f]+ <.*>:$/ { caller = substr($2, 2, length($2) - 3); next }
    /\t(call|jmp)[a-z]* +[0-9a-f]+ <[^>+]+>$/ {
      callee = substr($NF, 2, length($NF) - 2)
      if (callee != caller) print caller, callee
    }' | sort -u | awk '
    { callers[$2] = callers[$2] " " $1; edges[++count] = $1 " " $2 }
    END {
      # Every function from which a throw can be reached, found backwards from the throws.
      for (callee in callers) if (callee ~ /^_ZSt[0-9]+__throw_/) { queue[++queued] = callee; reaches[callee] = 1 }
      for (at = 1; at <= queued; ++at) {
        n = split(callers[queue[at]], found, " ")
        for (i = 1; i <= n; ++i) if (!(found[i] in reaches)) { reaches[found[i]] = 1; queue[++queued] = found[i] }
      }
      # The functions of the product that lead there through one that is not of the product.
      for (i = 1; i <= count; ++i) {
        split(edges[i], edge, " ")
        own = edge[1] ~ /3cid/
        if (own && (edge[2] in reaches) && edge[2] !~ /3cid/) print edge[1] " calls " edge[2]
      }
    }' | c++filt | awk -F ' calls ' '$1 ~ /cid::/ && $1 !~ /cid::explain::/') || exit 1
  if [ -n "$reaching" ]; then
    echo "$program: functions that can reach an exception:"
    echo "$reaching"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no function of the runtime or the job can reach an exception"
exit "$status"

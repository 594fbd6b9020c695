#!/usr/bin/env bash
# Whether the given program was linked without C++ exception handling: no throw, no personality
# routine, no allocation of an exception. A static link that takes in one of them takes the
# unwinder, the demangler and the emergency pool with it, which the pool's constructor takes from
# the heap before main. Lists what it finds and fails; skips (77) without nm.
command -v nm >/dev/null || {
  echo "nm (binutils) is needed for this check"
  exit 77
}
status=0
for program in "$@"; do
  found=$(nm "$program" | awk '$NF ~ /^(__cxa_throw|__cxa_allocate_exception|__gxx_personality_v0)$/ { print $NF }')
  if [ -n "$found" ]; then
    echo "$program links C++ exception handling:" $found
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no C++ exception handling is linked"
exit "$status"

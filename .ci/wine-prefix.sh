# Sourced by the Windows steps: Wine in a prefix of its own under a scratch folder ($scratch),
# made ready before anything runs in it, and stopped and removed when the step ends. $wine64 runs
# a Windows program.

# Debian's wine64 package keeps its programs outside the search path.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all
# No Mono or Gecko to install into the prefix: nothing here needs them, and nothing may ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop_wine EXIT

# The prefix is made once, and its start has settled when the server ends.
"$wine64" wineboot -i </dev/null >/dev/null 2>&1
"$wineserver" -w

#!/usr/bin/env bash
# The newcomer's path on a fresh machine: a minimal Debian 12 made with debootstrap, the tree copied
# into it as a clone gives it, and the README's try-it run there as it stands (apt's question
# answered yes, as a user at the terminal would); the sample node must be shown before and after a
# rotation, and both programs must then be found on the PATH that try-it gives. The mounts are those of a namespace of this step's own, so they go
# with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing debootstrap

fail() {
  echo "22-fresh-machine: $*" >&2
  exit 1
}

machine=$(mktemp -d)
trap 'rm -rf "$machine"' EXIT
debootstrap --variant=minbase bookworm "$machine" http://deb.debian.org/debian \
  >"$machine.log" 2>&1 || { cat "$machine.log"; rm -f "$machine.log"; fail "debootstrap failed"; }
rm -f "$machine.log"
echo 'APT::Get::Assume-Yes "true";' >"$machine/etc/apt/apt.conf.d/90answer-yes"
cp /etc/resolv.conf "$machine/etc/resolv.conf"
mkdir -p "$machine/home/user/cidfilter"
git ls-files -z --cached --others --exclude-standard |
  tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$machine/home/user/cidfilter"
bash examples/recipe.sh README.md try-it >"$machine/home/user/try-it"

# As root there, sudo runs the command itself.
shown=$(unshare --mount --propagation private bash -c '
  set -euo pipefail
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive /bin/bash -ec "
      cd /home/user/cidfilter
      sudo() { \"\$@\"; }
      source ../try-it
      echo \"found: \$(command -v cidfilter) \$(command -v cidfilter-explain)\"" 2>&1
' - "$machine" </dev/null) || fail "try-it failed on a fresh machine: $shown"
grep -q '^After:' <<<"$shown" && grep -q 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \\r$' <<<"$shown" ||
  fail "try-it did not show the rotated sample node on a fresh machine: $shown"
grep -qx 'found: /home/user/cidfilter/build/release/cidfilter /home/user/cidfilter/build/release/cidfilter-explain' \
  <<<"$shown" || fail "try-it did not give both programs on the PATH: $shown"
echo "try-it on a fresh Debian 12: the sample node before and after, and both programs on the PATH"

#!/usr/bin/env bash
# The README's recipes that build or install, run as it gives them: try-it (the packages it names,
# then the sample node) in a fresh copy of the tree; install-from-source into a scratch root
# (DESTDIR); install-rpm with rpm's root in scratch. As root, "sudo" runs the command itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing cmake ninja-build g++ rpm

fail() {
  echo "20-readme: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
recipe() { bash "$top/examples/recipe.sh" README.md "$1"; }
# Runs a recipe in the current folder, with sudo standing for the commands that follow it, or for
# rpm with its root in scratch.
run_recipe() {
  local commands=$1
  bash -ec "
    sudo() {
      if [[ \$1 == rpm ]]; then shift; rpm --root '$scratch/rpm-root' \"\$@\"; else \"\$@\"; fi
    }
    $commands" </dev/null
}

# try-it, in a copy of the tree as a clone gives it.
mkdir "$scratch/tree"
git ls-files -z --cached --others --exclude-standard |
  tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$scratch/tree"
shown=$(cd "$scratch/tree" && run_recipe "$(recipe try-it)") || fail "try-it failed: $shown"
grep -q '^After:' <<<"$shown" && grep -q 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \\r$' <<<"$shown" ||
  fail "try-it did not show the rotated sample node: $shown"
echo "try-it: a fresh copy of the tree showed the sample node before and after"

# install-from-source, from that copy, into a scratch root.
(cd "$scratch/tree" && DESTDIR=$scratch/installed run_recipe "$(recipe install-from-source)" \
  >/dev/null) || fail "install-from-source failed"
installed=$(cd "$scratch/installed" && find . -type f | LC_ALL=C sort)
expected=$(printf './usr/local/%s\n' bin/cidfilter bin/cidfilter-explain \
  share/man/man1/cidfilter-explain.1.gz share/man/man1/cidfilter.1.gz)
[[ $installed == "$expected" ]] || fail "install-from-source installed: $installed"
echo "install-from-source: both programs and both manual pages, nothing else"

# install-rpm, after the release build of CI's first step.
rpm --root "$scratch/rpm-root" --initdb 2>/dev/null
run_recipe "$(recipe install-rpm)" >/dev/null 2>&1 || fail "install-rpm failed"
rpm --root "$scratch/rpm-root" --query cidfilter >/dev/null 2>&1 || fail "rpm does not know cidfilter"
[[ -x $scratch/rpm-root/usr/bin/cidfilter ]] || fail "install-rpm installed no cidfilter"
rm -f build/release/cidfilter-*.rpm
echo "install-rpm: rpm installed the package"

#!/usr/bin/env bash
# The README's recipes that build or install, run as it gives them: try-it (the packages it names,
# then the sample node, and both programs for the explain commands after it, which run in the
# same shell) in a fresh copy of the tree; install-from-source into a scratch root (DESTDIR), and
# uninstall-from-source after it; install-rpm, then rpm-machine with rpm's root in scratch;
# call-log-linux with a scratch folder for the log and nobody as the nodes' user. As root, "sudo"
# runs the command itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

source .ci/install-missing.sh
install_missing cmake ninja-build g++ rpm util-linux binutils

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

# try-it, in a copy of the tree as a clone gives it, and the explain commands in the same shell.
mkdir "$scratch/tree"
git ls-files -z --cached --others --exclude-standard |
  tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$scratch/tree"
shown=$(cd "$scratch/tree" && run_recipe "$(recipe try-it)
$(recipe explain)") || fail "try-it and then explain failed: $shown"
grep -q '^After:' <<<"$shown" && grep -q 'CALL C:\\BBS\\NODE.BAT 1 5551234567 \\r$' <<<"$shown" ||
  fail "try-it did not show the rotated sample node: $shown"
grep -q '^node 1 gets: CALL' <<<"$shown" || fail "explain after try-it showed no dry run: $shown"
echo "try-it: a fresh copy of the tree showed the sample node before and after, and the explain"
echo "commands ran after it from the top of the tree"

# install-from-source, from that copy, into a scratch root.
(cd "$scratch/tree" && DESTDIR=$scratch/installed run_recipe "$(recipe install-from-source)" \
  >/dev/null) || fail "install-from-source failed"
installed=$(cd "$scratch/installed" && find . -type f | LC_ALL=C sort)
expected=$(printf './usr/local/%s\n' bin/cidfilter bin/cidfilter-explain \
  share/bash-completion/completions/cidfilter-explain share/man/man1/cidfilter-explain.1.gz \
  share/man/man1/cidfilter.1.gz)
[[ $installed == "$expected" ]] || fail "install-from-source installed: $installed"
for program in cidfilter cidfilter-explain; do
  ! readelf -S "$scratch/installed/usr/local/bin/$program" | grep -q '\.symtab' ||
    fail "install-from-source left the symbols in $program"
done
echo "install-from-source: both programs, stripped, the completion and both manual pages, nothing else"

# uninstall-from-source, with the list of what was installed moved under the scratch root.
sed -i "s|^|$scratch/installed|" "$scratch/tree/build/release/install_manifest.txt"
uninstall=$(recipe uninstall-from-source)
(cd "$scratch/tree" && run_recipe "$uninstall") || fail "uninstall-from-source failed"
left=$(cd "$scratch/installed" && find . -type f)
[[ -z $left ]] || fail "uninstall-from-source left: $left"
echo "uninstall-from-source: removed every installed file"

# install-rpm, after the release build of CI's first step, builds the package; rpm-machine, in
# the folder it was copied to, installs it.
rpm --root "$scratch/rpm-root" --initdb 2>/dev/null
run_recipe "$(recipe install-rpm)" >/dev/null 2>&1 || fail "install-rpm failed"
! grep -q 'rpm -i' <<<"$(recipe install-rpm)" || fail "install-rpm installs on the build machine"
mkdir "$scratch/rpm-machine"
mv build/release/cidfilter-*.rpm "$scratch/rpm-machine/"
rpm_machine=$(recipe rpm-machine)
(cd "$scratch/rpm-machine" && run_recipe "$rpm_machine" >/dev/null 2>&1) ||
  fail "rpm-machine failed"
rpm --root "$scratch/rpm-root" --query cidfilter >/dev/null 2>&1 || fail "rpm does not know cidfilter"
[[ -x $scratch/rpm-root/usr/bin/cidfilter ]] || fail "rpm-machine installed no cidfilter"
echo "install-rpm and rpm-machine: built, and rpm installed the package"

# call-log-linux: the log's folder made by root for nobody, and the node's run as nobody, whose
# run makes the log there, its own, readable by it alone.
mkdir -p "$scratch/log-node/bin" "$scratch/log-node/nodes/1"
cp build/release/cidfilter "$scratch/log-node/bin/"
cp examples/node/* "$scratch/log-node/nodes/1/"
chown -R 65534:65534 "$scratch/log-node/nodes"
chmod 0755 "$scratch" "$scratch/log-node" "$scratch/log-node/bin"
mapfile -t log_setup < <(recipe call-log-linux | sed "s|/var/log/cidfilter|$scratch/log-node/log|g;
  s|/srv/nodes/1|$scratch/log-node/nodes/1|; s/-o bbs -g bbs/-o nobody -g nogroup/")
[[ ${#log_setup[@]} == 3 ]] || fail "call-log-linux is no longer the folder, then the node's setup"
run_recipe "${log_setup[0]}" || fail "call-log-linux could not make the log's folder"
(PATH=$scratch/log-node/bin:$PATH setpriv --reuid=65534 --regid=65534 --clear-groups -- \
  bash -ec "${log_setup[1]}; ${log_setup[2]}" </dev/null) || fail "call-log-linux's node run failed"
[[ $(stat -c '%U %a' "$scratch/log-node/log") == "nobody 700" ]] ||
  fail "call-log-linux's folder is $(stat -c '%U %a' "$scratch/log-node/log")"
[[ $(stat -c '%U %a' "$scratch/log-node/log/calls.log") == "nobody 600" ]] ||
  fail "call-log-linux's log is $(stat -c '%U %a' "$scratch/log-node/log/calls.log" 2>&1)"
grep -q '"output_line": "CALL C:\\\\BBS\\\\NODE.BAT 1 5551234567 "' "$scratch/log-node/log/calls.log" ||
  fail "call-log-linux's log holds: $(cat "$scratch/log-node/log/calls.log")"
echo "call-log-linux: the nodes' user's folder, and the log of its run in it, its own"

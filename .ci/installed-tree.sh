# Sourced by the CI steps that unpack or install a package: check_installed_tree ROOT VERSION
# checks what every package's files under ROOT must show: both programs linked statically, both
# manual pages clean under groff's warnings and of VERSION, and the bash completion of
# cidfilter-explain, with which bash-completion (installed by the step) completes -- to each long
# option where the program runs on this machine. A failure is reported through the step's fail function.
check_installed_tree() {
  local root=$1 version=$2 program page warnings
  for program in cidfilter cidfilter-explain; do
    ! readelf -l "$root/usr/bin/$program" | grep -q INTERP || fail "$program is linked dynamically"
  done
  for page in cidfilter.1 cidfilter-explain.1; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "$page: $warnings"
    zcat "$root/usr/share/man/man1/$page.gz" | grep -q "^\.TH .* \"cidfilter $version\"" ||
      fail "$page: the .TH line does not carry version $version"
  done
  local completion=$root/usr/share/bash-completion/completions/cidfilter-explain completed option
  [[ -f $completion ]] || fail "no bash completion for cidfilter-explain"
  "$root/usr/bin/cidfilter-explain" --version >/dev/null 2>&1 || return 0
  completed=$(PATH=$root/usr/bin:$PATH bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    function=$(complete -p cidfilter-explain | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_WORDS=(cidfilter-explain --) COMP_CWORD=1 COMP_LINE="cidfilter-explain --"
    COMP_POINT=${#COMP_LINE}
    "$function" cidfilter-explain -- cidfilter-explain
    printf "%s\n" "${COMPREPLY[@]}"' - "$completion" 2>&1)
  for option in --batch --node --task --json --plain --help --version; do
    grep -qx -- "$option" <<<"$completed" ||
      fail "bash does not complete cidfilter-explain -- to $option: $completed"
  done
}

# Sourced by the CI steps that unpack or install a package: check_installed_tree ROOT VERSION
# checks what every package's files under ROOT must show: both programs linked statically, and both
# manual pages clean under groff's warnings and of VERSION. A failure is reported through the
# step's fail function.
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
}

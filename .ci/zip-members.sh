# Sourced by the CI steps that make a zip: check_zip_members ZIP SOURCE_DATE checks that every
# member of ZIP has the time SOURCE_DATE (as UTC, to the 2 seconds a zip holds), a Unix mode of
# 0644, or 0755 for a folder or a program, and no extra field (no owner, no other time). A failure
# is reported through the step's fail function.
check_zip_members() {
  local odd
  odd=$(python3 - "$1" "$2" <<'CHECK'
import sys
import time
import zipfile

year, month, day, hour, minute, second = time.gmtime(int(sys.argv[2]))[:6]
source_date = (year, month, day, hour, minute, second // 2 * 2)
for member in zipfile.ZipFile(sys.argv[1]).infolist():
    mode = member.external_attr >> 16
    if (member.date_time != source_date or member.create_system != 3 or member.extra
            or mode not in (0o100644, 0o100755, 0o040755)):
        print(member.filename, member.date_time, oct(mode), member.extra.hex())
CHECK
  ) || fail "cannot read $1"
  [[ -z $odd ]] || fail "members of another time or mode, or with an extra field: $odd"
}

# check_second_build ZIP SCRATCH SOURCE_DATE COMMANDS: builds again from a copy of the tree in
# SCRATCH, as another user (nobody) under umask 0077, in another time zone and locale, with the
# source date as SOURCE_DATE_EPOCH (the copy has no git history), by COMMANDS run in the copy's top
# folder, and checks that the zip of ZIP's name they leave in the copy's build folder is the same
# bytes.
check_second_build() {
  local zip=$1 scratch=$2 source_date=$3 commands=$4
  local again=$scratch/other-name
  mkdir -p "$again/cidfilter"
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$again/cidfilter"
  chmod 0755 "$scratch"
  chown -R 65534:65534 "$again"
  (
    cd "$again/cidfilter"
    umask 0077
    export TZ=Pacific/Chatham LC_ALL=C.UTF-8 HOME=$again SOURCE_DATE_EPOCH=$source_date
    setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -ec "$commands" \
      >"$again/build.log" 2>&1 </dev/null
  ) || { tail -n 30 "$again/build.log"; fail "the second build failed"; }
  cmp "$zip" "$again/cidfilter/build/${zip##*/}" ||
    fail "the zip of a second build, by nobody under umask 0077 in another time zone, differs"
  echo "the zip of a second build by nobody, under umask 0077 and TZ=Pacific/Chatham, is the" \
    "same $(stat -c %s "$zip") bytes"
}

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

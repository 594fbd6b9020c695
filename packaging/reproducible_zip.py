#!/usr/bin/env python3
"""Writes a zip again so that two builds of one commit give the same bytes.

    reproducible_zip.py ZIP SOURCE_DATE

Every member gets the time SOURCE_DATE (seconds since 1970, UTC; a zip's time has no zone, so it
is written as UTC, and to the 2 seconds a zip holds), the mode 0755 when it is a folder or its
owner could run it, 0644 otherwise, and no extra field, so neither the builder's uid and gid nor
another time is kept. The members are sorted by name and compressed at level 9.
"""
import os
import sys
import tempfile
import time
import zipfile

EARLIEST_ZIP_TIME = 315532800  # 1980-01-01 00:00:00 UTC, the first time a zip can hold


def unix_mode(member):
    if member.is_dir():
        return 0o040755
    runnable_by_owner = (member.external_attr >> 16) & 0o100
    return 0o100755 if runnable_by_owner else 0o100644


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: reproducible_zip.py ZIP SOURCE_DATE")
    path, source_date = sys.argv[1], max(int(sys.argv[2]), EARLIEST_ZIP_TIME)
    date_time = time.gmtime(source_date)[:6]
    with zipfile.ZipFile(path) as original:
        members = sorted(original.infolist(), key=lambda member: member.filename)
        contents = [original.read(member) for member in members]
    folder = os.path.dirname(os.path.abspath(path))
    with tempfile.NamedTemporaryFile(dir=folder, delete=False) as written:
        try:
            with zipfile.ZipFile(written, "w") as rewritten:
                for member, content in zip(members, contents):
                    entry = zipfile.ZipInfo(member.filename, date_time)
                    entry.create_system = 3  # Unix, whose modes follow
                    entry.external_attr = unix_mode(member) << 16
                    if member.is_dir():
                        entry.external_attr |= 0x10  # the MS-DOS folder attribute
                        entry.compress_type = zipfile.ZIP_STORED
                    else:
                        entry.compress_type = zipfile.ZIP_DEFLATED
                    rewritten.writestr(entry, content, compresslevel=9)
            os.chmod(written.name, os.stat(path).st_mode & 0o7777)
            os.replace(written.name, path)
        except BaseException:
            os.unlink(written.name)
            raise


if __name__ == "__main__":
    main()

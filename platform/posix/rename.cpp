// The rename of the POSIX platform, which never replaces an entry, on every medium.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/posix/folder.h"
#include "platform/posix/system.h"
#include "runtime/byte_views.h"

namespace cid {

using posix::failure_of_last_call;
using posix::identity_of;
using posix::is_file_of_one_name;
using posix::kind_of_mode;
using posix::permission_bits;
using posix::retrying;

namespace {

// Never replaces an entry. The kernel's no-replace rename; where the file system lacks it, a new
// link (which never replaces) and the removal of the old one; where it has no links either (FAT,
// network shares), a rename once the new name is seen to be free, which the node's turn keeps
// free against other runs. `by_the_kernel` tells whether the kernel's own rename did it.
OsOutcome rename_without_replacing(int from_dir, const char* from, int to_dir, const char* to,
                                   bool& by_the_kernel) noexcept {
  by_the_kernel = retrying([&] {
                    return ::syscall(SYS_renameat2, from_dir, from, to_dir, to, RENAME_NOREPLACE);
                  }) == 0;
  if (by_the_kernel) return os_code::success;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failure_of_last_call();
  if (retrying([&] { return ::linkat(from_dir, from, to_dir, to, 0); }) == 0) {
    if (retrying([&] { return ::unlinkat(from_dir, from, 0); }) == 0) return os_code::success;
    const OsOutcome code = failure_of_last_call();
    ::unlinkat(to_dir, to, 0);
    return code;
  }
  // EPERM also stands for a folder, which takes no link, and for a medium without links.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return failure_of_last_call();
  struct stat status;
  if (retrying([&] { return ::fstatat(to_dir, to, &status, AT_SYMLINK_NOFOLLOW); }) == 0) {
    return os_code::access_denied;
  }
  if (errno != ENOENT) return failure_of_last_call();
  if (retrying([&] { return ::renameat(from_dir, from, to_dir, to); }) != 0) {
    return failure_of_last_call();
  }
  return os_code::success;
}

}  // namespace

OsOutcome PosixPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  Located from;
  if (OsOutcome failed = locate(old_name, from); !failed.ok()) return failed;
  if (from.match.matches == Matches::none) return os_code::file_not_found;
  if (from.match.matches == Matches::several) return os_code::access_denied;
  Located to;
  if (OsOutcome failed = locate(new_name, to); !failed.ok()) return failed;
  if (to.match.matches != Matches::none) return os_code::access_denied;
  // An entry of any kind but a link of either kind, which stays where it is as it is. A file's
  // access is kept for the file made under its name again, and its identity for the file opened
  // under the new name, which a user who may write the folder could have put another file under.
  EntryKind kind = from.match.kind;
  std::optional<FileAccess> access;
  std::optional<FileIdentity> identity;
  if (kind == EntryKind::file || kind == EntryKind::unknown) {
    struct stat status;
    KeptLook& kept = from.folder->kept_look;
    if (kept.holds(from.match.spelling)) {
      status = kept.status;
    } else if (retrying([&] {
                 return ::fstatat(from.dir, from.at.c_str(), &status, AT_SYMLINK_NOFOLLOW);
               }) != 0) {
      return failure_of_last_call();
    }
    kind = kind_of_mode(status.st_mode);
    // A file with a second name may be another file, planted to have it read as the backup.
    if (kind == EntryKind::file && !is_file_of_one_name(status)) return os_code::access_denied;
    if (kind == EntryKind::file) {
      access = FileAccess{
          .mode = status.st_mode & permission_bits, .owner = status.st_uid, .group = status.st_gid};
      identity = identity_of(status);
    }
  }
  if (kind == EntryKind::link) return os_code::access_denied;
  // The old spelling from the path, a copy: the pass for a new name of another base has reused
  // the kept names that from.match.spelling views.
  const std::string_view from_path = from.path.view();
  const std::string_view from_spelling =
      bytes_from(from_path, from_path.size() - from.match.spelling.size());
  bool by_the_kernel = false;
  if (OsOutcome failed =
          rename_without_replacing(from.dir, from.at.c_str(), to.dir, to.at.c_str(), by_the_kernel);
      !failed.ok()) {
    return failed;
  }
  from.folder->kept_look.forget(from_spelling);
  from.folder->kernel_decides_names |= by_the_kernel;
  to.folder->kernel_decides_names |= by_the_kernel;
  from.folder->names.note_removed(from_spelling, access);
  to.folder->names.note_created(to.match.spelling, kind, identity);
  return os_code::success;
}

// The look that tells the size is the one the rename of the file makes: it is kept for that rename.
// A name that the folder's pass shows missing, or as a folder or link, takes no call.
OsOutcome PosixPlatform::do_file_size(std::string_view name, FileSize& size) {
  size = FileSize{};
  Located located;
  if (OsOutcome failed = locate(name, located); !failed.ok()) return failed;
  if (located.match.matches == Matches::none) return os_code::file_not_found;
  if (located.match.matches == Matches::several) return os_code::access_denied;
  const EntryKind kind = located.match.kind;
  if (kind != EntryKind::file && kind != EntryKind::unknown) return os_code::success;
  struct stat status;
  if (retrying([&] {
        return ::fstatat(located.dir, located.at.c_str(), &status, AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    return failure_of_last_call();
  }
  located.folder->kept_look.keep(located.match.spelling, status);
  if (S_ISREG(status.st_mode))
    size = {.regular = true, .size = static_cast<std::uint64_t>(status.st_size)};
  return os_code::success;
}

}  // namespace cid

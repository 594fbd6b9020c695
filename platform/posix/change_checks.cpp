// What the POSIX platform tells a dry run before it shows a change as made: whether the folder and
// the file let the change be made, and how much a new file would take, found out without changing
// anything. A change that a trial can make unseen is tried: a file without a name, which the system
// takes back when it is closed, is made and written in the folder as the new file would be, so
// that rights, a read-only medium, a full one and the user's quota all answer as they will for
// the real file. What no trial can show unseen, the removal or renaming of an entry, is asked of
// the system's own check of the rights of the effective user, root included, with the rule of a
// folder whose sticky bit is set.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix/folder.h"
#include "platform/posix/system.h"

namespace cid {

using posix::failure_of_last_call;
using posix::is_file_of_one_name;
using posix::Path;
using posix::retrying;
using posix::split_name;
using posix::SplitName;
using posix::write_cannot_grow;

namespace {

// A file without a name in the folder; -1 with errno set when the folder refuses it, or when the
// medium makes none (medium_has_no_unnamed_files).
int unnamed_file_in(const char* folder) noexcept {
  return retrying([&] { return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
}

bool medium_has_no_unnamed_files(int error) noexcept {
  return error == EOPNOTSUPP || error == EISDIR || error == ENOSYS;
}

// Whether the effective user may make and remove entries in the folder: its write and search
// rights, which root has on any medium that is not read-only.
OsOutcome may_change_folder(const char* folder) noexcept {
  if (::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) return failure_of_last_call();
  return os_code::success;
}

// In a folder whose sticky bit is set, an entry is removed or renamed only by its owner, the
// folder's owner or root; the system refuses anyone else (EPERM).
OsOutcome may_remove_from(const char* folder, const char* entry) noexcept {
  if (OsOutcome failed = may_change_folder(folder); !failed.ok()) return failed;
  struct stat folder_status;
  if (::stat(folder, &folder_status) != 0) return failure_of_last_call();
  const uid_t user = ::geteuid();
  if ((folder_status.st_mode & S_ISVTX) == 0 || user == 0 || user == folder_status.st_uid) {
    return os_code::success;
  }
  struct stat entry_status;
  if (::lstat(entry, &entry_status) != 0) {
    return errno == ENOENT ? OsOutcome(os_code::success) : failure_of_last_call();
  }
  if (entry_status.st_uid == user) return os_code::success;
  return OsOutcome::system_failure(posix::os_code_from_errno(EPERM), EPERM);
}

// The most a write may make a file hold: a larger one would meet the process's size limit.
std::size_t within_size_limit(std::size_t size) noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return size;
  return static_cast<std::size_t>(std::min<rlim_t>(size, limit.rlim_cur));
}

}  // namespace

OsOutcome PosixPlatform::do_check_change(PlannedChange change, std::string_view name) {
  const SplitName split = split_name(name);
  Folder* folder = nullptr;
  if (OsOutcome failed = resolve_folder(split.folder, folder); !failed.ok()) return failed;
  Path folder_path;
  Path entry;
  if (!folder_path.join({}, folder->path().empty() ? "." : folder->path()) ||
      !entry.join(folder->path(), split.leaf)) {
    return os_code::path_not_found;
  }
  switch (change) {
    case PlannedChange::make_file: {
      const int fd = unnamed_file_in(folder_path.c_str());
      if (fd >= 0) {
        ::close(fd);
        return os_code::success;
      }
      if (!medium_has_no_unnamed_files(errno)) return failure_of_last_call();
      return may_change_folder(folder_path.c_str());
    }
    case PlannedChange::delete_file:
      return may_remove_from(folder_path.c_str(), entry.c_str());
    case PlannedChange::move_away: {
      // A file with a second name is never renamed, as the platform refuses it.
      struct stat status;
      if (::lstat(entry.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          !is_file_of_one_name(status)) {
        return os_code::access_denied;
      }
      return may_remove_from(folder_path.c_str(), entry.c_str());
    }
    case PlannedChange::move_in:
      return may_change_folder(folder_path.c_str());
    case PlannedChange::write_file:
      if (::faccessat(AT_FDCWD, entry.c_str(), W_OK, AT_EACCESS) != 0) {
        return failure_of_last_call();
      }
      return os_code::success;
  }
  return os_code::invalid_function;
}

// The bytes are written for real, zeros, into a file without a name that leaves with its
// descriptor; where the medium makes no such file, its free blocks are counted, those kept for
// root too when the user is root.
OsOutcome PosixPlatform::do_room_for(std::string_view name, std::size_t size, std::size_t& room) {
  room = 0;
  Folder* folder = nullptr;
  if (OsOutcome failed = resolve_folder(split_name(name).folder, folder); !failed.ok()) {
    return failed;
  }
  Path folder_path;
  if (!folder_path.join({}, folder->path().empty() ? "." : folder->path())) {
    return os_code::path_not_found;
  }
  const std::size_t allowed = within_size_limit(size);
  const int fd = unnamed_file_in(folder_path.c_str());
  if (fd < 0) {
    if (!medium_has_no_unnamed_files(errno)) return failure_of_last_call();
    struct statvfs medium {};
    if (::statvfs(folder_path.c_str(), &medium) != 0) return failure_of_last_call();
    const auto blocks = ::geteuid() == 0 ? medium.f_bfree : medium.f_bavail;
    room = static_cast<std::size_t>(std::min<unsigned long long>(
        allowed, static_cast<unsigned long long>(blocks) * medium.f_frsize));
    return os_code::success;
  }
  static constexpr std::array<char, 4096> zeros{};
  OsOutcome outcome = os_code::success;
  while (room < allowed) {
    const ssize_t length =
        retrying([&] { return ::write(fd, zeros.data(), std::min(allowed - room, zeros.size())); });
    if (length < 0 && !write_cannot_grow(errno)) outcome = failure_of_last_call();
    if (length <= 0) break;
    room += static_cast<std::size_t>(length);
  }
  ::close(fd);
  return outcome;
}

}  // namespace cid

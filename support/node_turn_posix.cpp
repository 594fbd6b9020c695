#include "support/node_turn_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "support/byte_views.h"

namespace cid {

namespace {

template <class Call>
auto retrying(Call call) noexcept {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

std::uint64_t nanoseconds(const timespec& time) noexcept {
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(time.tv_nsec);
}

LockLook look_of(const struct stat& status) noexcept {
  return {{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
           static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
           nanoseconds(status.st_ctim) ^ status.st_mode}};
}

// A lock file is a regular file of one name, as every run makes it. One with a second name is
// another file that a link was planted for, to be written over as a stale turn. A medium that
// counts no links reports none, so only a count above one tells of a link.
bool is_lock_file(const struct stat& status) noexcept {
  return S_ISREG(status.st_mode) && status.st_nlink <= 1;
}

// Where no file can be made: a medium or folder that refuses writes, a full medium, a folder that
// is not there, a medium without the call.
bool no_file_can_be_made(int error) noexcept {
  switch (error) {
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EOPNOTSUPP:
    case ENOSYS:
    case EINVAL:
    case EMLINK:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool PosixLockFile::name(int folder, std::string_view name) noexcept {
  if (name.size() > longest_name) return false;
  folder_ = folder >= 0 ? folder : AT_FDCWD;
  name_[copy_bytes(name, name_.data())] = '\0';
  return true;
}

// The lock file is made without being opened: a share that refuses to delete an open file then
// lets it go at once, and no descriptor is left to close. Where the medium cannot make a file so,
// it is created and closed.
LockFile::Made PosixLockFile::make() noexcept {
  failure_ = 0;
  int error = 0;
  if (retrying([&] { return ::mknodat(folder_, name_.data(), S_IFREG | 0644, 0); }) != 0) {
    error = errno;
    if (error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL) {
      error = 0;
      const int fd = retrying([&] {
        return ::openat(
            folder_, name_.data(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
      });
      if (fd < 0) error = errno;
      if (fd >= 0) ::close(fd);
    }
  }
  if (error == 0) return Made::made;
  if (error == EEXIST) return Made::taken;
  if (error == EACCES || error == EPERM) {
    // A share that has no answer for "exists" says "not permitted" instead.
    struct stat status;
    return ::fstatat(folder_, name_.data(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? Made::taken
                                                                               : Made::impossible;
  }
  if (no_file_can_be_made(error)) return Made::impossible;
  failure_ = error;
  return Made::failed;
}

// The folder's owner may have put another file under the name since it was made: a second name of
// a file elsewhere, or a file of this process's that was in the folder. Only a file as `make` left
// it, empty, of this process and of one name, is given away, through a descriptor that reaches the
// entry without opening a file (a pipe or a device is never opened, a link never followed).
void PosixLockFile::give_owner(uid_t owner, gid_t group) noexcept {
  const int fd =
      retrying([&] { return ::openat(folder_, name_.data(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return;
  struct stat status;
  if (::fstat(fd, &status) == 0 && is_lock_file(status) && status.st_size == 0 &&
      status.st_uid == ::geteuid()) {
    // A medium without owners refuses this, and the lock file works as it is.
    [[maybe_unused]] const int refused = ::fchownat(fd, "", owner, group, AT_EMPTY_PATH);
  }
  ::close(fd);
}

LockFile::Seen PosixLockFile::look(LockLook& look) noexcept {
  struct stat status;
  if (retrying([&] { return ::fstatat(folder_, name_.data(), &status, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return errno == ENOENT ? Seen::absent : Seen::failed;
  }
  if (!is_lock_file(status)) return Seen::not_a_file;
  look = look_of(status);
  return Seen::present;
}

bool PosixLockFile::write_claim(const LockLook& expected, const TurnClaim& claim) noexcept {
  const int fd = retrying([&] {
    return ::openat(folder_, name_.data(),
                    O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  });
  if (fd < 0) return false;
  struct stat status;
  const bool claimed =
      ::fstat(fd, &status) == 0 && is_lock_file(status) && look_of(status) == expected &&
      retrying([&] { return ::pwrite(fd, claim.bytes.data(), claim.length, 0); }) ==
          static_cast<ssize_t>(claim.length);
  ::close(fd);
  return claimed;
}

bool PosixLockFile::holds_claim(const TurnClaim* claim) noexcept {
  const int fd = retrying([&] {
    return ::openat(folder_, name_.data(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  });
  if (fd < 0) return false;
  std::array<char, TurnClaim::length + 1> held;
  const ssize_t length = retrying([&] { return ::pread(fd, held.data(), held.size(), 0); });
  ::close(fd);
  const std::string_view expected = claim != nullptr ? claim->view() : std::string_view();
  return length == static_cast<ssize_t>(expected.size()) &&
         std::string_view(held.data(), expected.size()) == expected;
}

void PosixLockFile::remove() noexcept { ::unlinkat(folder_, name_.data(), 0); }

std::int64_t PosixLockFile::now_ms() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PosixLockFile::pause_ms(std::int64_t milliseconds) noexcept {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

TurnClaim PosixLockFile::new_claim() noexcept {
  timespec wall{};
  timespec steady{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  ::clock_gettime(CLOCK_MONOTONIC, &steady);
  return claim_of(static_cast<std::uint64_t>(::getpid()), nanoseconds(wall), nanoseconds(steady));
}

}  // namespace cid

#include "platform/posix/node_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string_view>

#include "platform/posix/system.h"
#include "runtime/byte_views.h"

namespace cid {

using posix::is_file_of_one_name;
using posix::retrying;

namespace {

std::uint64_t nanoseconds(const timespec& time) noexcept {
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(time.tv_nsec);
}

// The lock folder and the claim file in it (all zeros where there is none): a folder made again, a
// claim file made or a claim written, each changes it.
LockLook look_of(const struct stat& folder, const struct stat& claim) noexcept {
  return {{static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
           nanoseconds(folder.st_ctim) ^ static_cast<std::uint64_t>(claim.st_ino),
           static_cast<std::uint64_t>(claim.st_size), nanoseconds(claim.st_mtim)}};
}

constexpr const char* claim_file = "CLAIM";
constexpr std::string_view claim_in_folder = "/CLAIM";

// A claim file is empty or holds a claim. The lock folder's owner may put any file in it, such as
// a file of root's from the node's folder: one of another length is neither given to that owner
// nor written over. A claim writes over the whole of one that holds a claim's length.
bool holds_at_most_a_claim(const struct stat& status) noexcept {
  return status.st_size == 0 || status.st_size == static_cast<off_t>(TurnClaim::length);
}

// Gives the entry `name` in `folder`, when it is this process's own, the owner's access `needed`
// that it lacks: a run under a mask that takes the owner's own access away (0777) leaves its lock
// folder and claim file so, and would be kept out of them by them. No link is followed. Only where
// a call was refused, so a run whose mask keeps the owner's access makes no call for it. False when
// nothing was changed.
bool give_own_access(int folder, const char* name, mode_t needed) noexcept {
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid() ||
      (status.st_mode & needed) == needed) {
    return false;
  }
  return ::fchmodat(folder, name, (status.st_mode & 07777) | needed, AT_SYMLINK_NOFOLLOW) == 0;
}

// The lock folder `name` in `folder`, opened as it stands (no link followed); -1 when it cannot be.
int open_lock_folder(int folder, const char* name) noexcept {
  const auto open = [&] {
    return retrying([&] {
      return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    });
  };
  const int fd = open();
  if (fd >= 0 || errno != EACCES || !give_own_access(folder, name, S_IRWXU)) return fd;
  return open();
}

// The claim file `path` in the folder open as `folder`, all zeros where there is none: false when
// something other than a claim file stands there, or it cannot be looked at.
bool look_at_claim(int folder, const char* path, struct stat& claim) noexcept {
  if (::fstatat(folder, path, &claim, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = 0;
    return is_file_of_one_name(claim);
  }
  claim = {};
  return errno == ENOENT;
}

// Opens the claim file in the lock folder open as `lock`, given its owner's access first where a
// run of this user left it without.
int open_claim(int lock, int flags, mode_t needed) noexcept {
  const auto open = [&] {
    return retrying([&] {
      return ::openat(lock, claim_file, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                      0666);
    });
  };
  const int fd = open();
  if (fd >= 0 || errno != EACCES || !give_own_access(lock, claim_file, needed)) return fd;
  return open();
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

// Whether the folder open as `fd` holds nothing but "." and "..".
bool is_empty_folder(int fd) noexcept {
  alignas(dirent64) std::array<char, 1024> entries;
  const ssize_t length = ::getdents64(fd, entries.data(), entries.size());
  if (length < 0) return false;
  for (ssize_t at = 0; at < length;) {
    const auto* const entry = reinterpret_cast<const dirent64*>(entries.data() + at);
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") return false;
    at += entry->d_reclen;
  }
  return true;
}

// Deletes the lock folder `name`, and the claim file in it when it holds one.
void delete_lock_folder(int folder, const char* name) noexcept {
  if (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return;
  const int lock = open_lock_folder(folder, name);
  if (lock < 0) return;
  ::unlinkat(lock, claim_file, 0);
  ::close(lock);
  ::unlinkat(folder, name, AT_REMOVEDIR);
}

}  // namespace

bool PosixNodeLock::name(int folder, std::string_view name) noexcept {
  if (name.size() > longest_name) return false;
  folder_ = folder >= 0 ? folder : AT_FDCWD;
  name_[copy_bytes(name, name_.data())] = '\0';
  const std::size_t length = copy_bytes(name, claim_path_.data());
  claim_path_[length + copy_bytes(claim_in_folder, claim_path_.data() + length)] = '\0';
  given_back_ = name_;
  if (!name.empty()) given_back_[name.size() - 1] = '~';
  return true;
}

// The turn is had by making the lock folder: mkdir is the create that every file server decides
// by itself, where a share client may let two of its mounts create one file.
NodeLock::Made PosixNodeLock::make() noexcept {
  failure_ = 0;
  if (retrying([&] { return ::mkdirat(folder_, name_.data(), 0777); }) == 0) return Made::made;
  const int error = errno;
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

// The folder's owner may have put something else under the name since it was made: a folder of
// root's with files in it, or a file. Only a folder as `make` left it, empty and of this process,
// is given away.
void PosixNodeLock::give_owner(uid_t owner, gid_t group) noexcept {
  const int lock = open_lock_folder(folder_, name_.data());
  if (lock < 0) return;
  struct stat status;
  if (::fstat(lock, &status) == 0 && status.st_uid == ::geteuid() && is_empty_folder(lock)) {
    // A medium without owners refuses this, and the lock folder works as it is.
    [[maybe_unused]] const int refused = ::fchown(lock, owner, group);
  }
  ::close(lock);
}

// Looked at by name, not opened: a share client may fail for a while after a folder that it held
// open was deleted through another client.
NodeLock::Seen PosixNodeLock::look(LockLook& look) noexcept {
  struct stat status;
  if (retrying([&] { return ::fstatat(folder_, name_.data(), &status, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return errno == ENOENT ? Seen::absent : Seen::failed;
  }
  if (!S_ISDIR(status.st_mode)) return Seen::not_a_lock;
  struct stat claim;
  if (!look_at_claim(folder_, claim_path_.data(), claim)) {
    // A lock folder of this user's that its own mask left closed to it is opened to it, and then
    // changed: it is watched afresh.
    if (errno != EACCES || !give_own_access(folder_, name_.data(), S_IRWXU)) return Seen::failed;
    return this->look(look);
  }
  look = look_of(status, claim);
  return Seen::present;
}

// The claim file is made with the lock folder's owner and group, and like any file with 0666 less
// the process's mask, so that whoever may claim the folder may claim the file too.
bool PosixNodeLock::write_claim(const LockLook& expected, const TurnClaim& claim) noexcept {
  const int lock = open_lock_folder(folder_, name_.data());
  if (lock < 0) return false;
  struct stat status;
  struct stat claim_status;
  int fd = -1;
  if (::fstat(lock, &status) == 0 && look_at_claim(lock, claim_file, claim_status) &&
      look_of(status, claim_status) == expected) {
    fd = open_claim(lock, O_WRONLY | O_CREAT, S_IRUSR | S_IWUSR);
  }
  ::close(lock);
  if (fd < 0) return false;
  struct stat file;
  bool claimed =
      ::fstat(fd, &file) == 0 && is_file_of_one_name(file) && holds_at_most_a_claim(file);
  if (claimed && (file.st_uid != status.st_uid || file.st_gid != status.st_gid)) {
    [[maybe_unused]] const int refused = ::fchown(fd, status.st_uid, status.st_gid);
  }
  claimed = claimed && retrying([&] {
                         return ::pwrite(fd, claim.bytes.data(), claim.length, 0);
                       }) == static_cast<ssize_t>(claim.length);
  ::close(fd);
  return claimed;
}

bool PosixNodeLock::holds_claim(const TurnClaim* claim) noexcept {
  const int lock = open_lock_folder(folder_, name_.data());
  if (lock < 0) return false;
  const int fd = open_claim(lock, O_RDONLY, S_IRUSR | S_IWUSR);
  const int error = errno;
  ::close(lock);
  if (fd < 0) return claim == nullptr && error == ENOENT;
  std::array<char, TurnClaim::length + 1> held;
  const ssize_t length = retrying([&] { return ::pread(fd, held.data(), held.size(), 0); });
  ::close(fd);
  const std::string_view expected = claim != nullptr ? claim->view() : std::string_view();
  return length == static_cast<ssize_t>(expected.size()) &&
         std::string_view(held.data(), expected.size()) == expected;
}

// Where the kernel does not decide names itself, the lock folder is renamed before it is deleted:
// a share client that looks at a folder while another client deletes it may fail every call for
// a while after (smbnetfs drops its connection to the server), and the turn's name is never seen
// half deleted so. A lock folder that a killed run left under the name given back is deleted
// first.
void PosixNodeLock::remove() noexcept {
  if (!in_place_) {
    const auto rename_away = [&] {
      return ::renameat(folder_, name_.data(), folder_, given_back_.data()) == 0;
    };
    bool renamed = rename_away();
    if (!renamed && errno == ENOENT) return;
    if (!renamed) {
      delete_lock_folder(folder_, given_back_.data());
      renamed = rename_away();
    }
    if (renamed) {
      delete_lock_folder(folder_, given_back_.data());
      return;
    }
  }
  delete_lock_folder(folder_, name_.data());
}

std::int64_t PosixNodeLock::now_ms() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PosixNodeLock::pause_ms(std::int64_t milliseconds) noexcept {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

TurnClaim PosixNodeLock::new_claim() noexcept {
  timespec wall{};
  timespec steady{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  ::clock_gettime(CLOCK_MONOTONIC, &steady);
  return claim_of(static_cast<std::uint64_t>(::getpid()), nanoseconds(wall), nanoseconds(steady));
}

}  // namespace cid

// Appending records to the call log on Linux: one regular file of one name, no link followed, a
// lock for each record that only a writer takes and no reader's lock keeps a record from, and a
// record the medium took only part of cut back.
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/append_sink_system.h"
#include "platform/posix/system.h"

namespace cid {

namespace {

// The longest name the system takes.
constexpr std::size_t longest_name = 4095;

// The log's lock is a write lock of AppendSink::lock_byte. Only a descriptor open for writing takes
// a write lock, and an appender takes no other: a read lock over it is a reader's.
constexpr off_t lock_byte = AppendSink::lock_byte;

struct flock lock_of(short type) noexcept {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = lock_byte;
  lock.l_len = 1;
  return lock;
}

enum class Lock { held, kept_by_a_reader, not_had };

// Takes the log's lock, waiting for another appender at most `bound`. A reader who holds a read
// lock over it is no appender and writes nothing, and is not waited for. not_had when the time ran
// out or the medium has no locks.
Lock lock_within(int fd, std::chrono::milliseconds bound) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    struct flock lock = lock_of(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) == 0) return Lock::held;
    if (errno == EACCES || errno == EAGAIN) {
      struct flock holder = lock_of(F_WRLCK);
      if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type == F_RDLCK) {
        return Lock::kept_by_a_reader;
      }
    } else if (errno != EINTR) {
      return Lock::not_had;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Lock::not_had;
    constexpr timespec pause{.tv_sec = 0, .tv_nsec = 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// Writes the bytes at the file's end for as long as the medium takes them.
bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Cuts the file back to `size`, where a record began that was not written whole. A file that is
// already no longer (cut by another program meanwhile) is left as it is, never lengthened.
void cut_back(int fd, off_t size) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size <= size) return;
  while (::ftruncate(fd, size) != 0 && errno == EINTR) {
  }
}

// Appends the record without the lock, which a reader keeps: in one write, which the system puts
// at the file's end whole, between other appenders' records. A record the medium took only part of
// is cut back while it still ends the file, so that no record written after it is cut.
bool write_once_at_end(int fd, std::string_view record) noexcept {
  ssize_t written = -1;
  do {
    written = ::write(fd, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(record.size())) return true;
  if (written <= 0) return false;
  // The descriptor is left where the bytes it appended end.
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat status {};
  if (end >= written && ::fstat(fd, &status) == 0 && status.st_size == end) {
    while (::ftruncate(fd, end - written) != 0 && errno == EINTR) {
    }
  }
  return false;
}

// Whether the log open as `status`, under the name in `path`, may get the callers' numbers: one
// of the run's user or of root's, or one in a folder that not every user may write. In a folder
// where anyone may make files (1777, 0777), a log of another user's may have been put there
// before the first run made its own, to read every caller's number. A folder that only its
// group may write is the group's: its members share the node's files, whose first line holds the
// number, and a log one of them made is the others' too. The folder is looked at only for a log of
// another user's.
bool is_trusted_log(const std::array<char, longest_name + 1>& path,
                    const struct stat& status) noexcept {
  if (status.st_uid == ::getauxval(AT_EUID) || status.st_uid == 0) return true;
  std::array<char, longest_name + 1> folder = path;
  const std::string_view name(path.data());
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) {
    folder[0] = '.';
    folder[1] = '\0';
  } else {
    folder[slash == 0 ? 1 : slash] = '\0';
  }
  struct stat holder {};
  return ::stat(folder.data(), &holder) == 0 && (holder.st_mode & S_IWOTH) == 0;
}

}  // namespace

bool SystemAppendSink::append_whole(std::string_view name, std::string_view record) noexcept {
  std::array<char, longest_name + 1> path{};
  if (!as_path(name, path)) return false;
  // No link followed, and neither a pipe nor a terminal waits or takes over the process.
  constexpr int flags =
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  do {
    fd = ::open(path.data(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool whole = false;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && posix::is_file_of_one_name(status) &&
      is_trusted_log(path, status)) {
    switch (lock_within(fd, lock_wait)) {
      case Lock::held: {
        // Every appender holds the lock while it writes, so the end now is where the record
        // begins.
        const off_t start = ::lseek(fd, 0, SEEK_END);
        if (start >= 0) {
          whole = write_all(fd, record);
          if (!whole) cut_back(fd, start);
        }
        break;
      }
      case Lock::kept_by_a_reader:
        whole = write_once_at_end(fd, record);
        break;
      case Lock::not_had:
        break;
    }
  }
  ::close(fd);  // lets the lock go
  return whole;
}

}  // namespace cid

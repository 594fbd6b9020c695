// Appending records to the call log on Linux: one regular file of one name, no link followed, a
// lock for each record, and a record the medium took only part of cut back.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>

#include "platform/append_sink_system.h"
#include "platform/posix/system.h"

namespace cid {

namespace {

// The longest name the system takes.
constexpr std::size_t longest_name = 4095;

// Takes the file's lock, waiting for another holder at most `bound`. False when the time ran out
// or the medium has no locks.
bool lock_within(int fd, std::chrono::milliseconds bound) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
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
      lock_within(fd, lock_wait)) {
    // Every appender holds the lock while it writes, so the end now is where the record begins.
    const off_t start = ::lseek(fd, 0, SEEK_END);
    if (start >= 0) {
      whole = write_all(fd, record);
      if (!whole) cut_back(fd, start);
    }
  }
  ::close(fd);  // lets the lock go
  return whole;
}

}  // namespace cid

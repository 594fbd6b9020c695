// The folder lock of the POSIX platform: one run in a folder at a time, a second one waiting at
// most lock_wait_seconds.
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>

#include <cerrno>

#include "support/posix_folder.h"
#include "support/posix_system.h"

namespace cid {

using posix::retrying;

namespace {

// Waits for a lock that another process holds, at most `seconds`: a blocking flock that a timer
// interrupts. False when the time ran out or the wait failed.
bool wait_for_lock(int fd, int operation, int seconds) noexcept {
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART, so that the signal ends the wait
  struct sigaction previous {};
  if (::sigaction(SIGALRM, &quiet, &previous) != 0) return false;
  itimerval limit{};
  limit.it_value.tv_sec = seconds;
  ::setitimer(ITIMER_REAL, &limit, nullptr);
  int result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR) {
    itimerval left{};
    ::getitimer(ITIMER_REAL, &left);
    if (left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0) break;  // the time ran out
    result = ::flock(fd, operation);
  }
  const itimerval stop{};
  ::setitimer(ITIMER_REAL, &stop, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  return result == 0;
}

}  // namespace

// Takes the folder's lock once: kept names read before it are read again after it.
OsOutcome PosixPlatform::hold(Folder& folder) noexcept {
  if (folder.lock == Folder::Lock::not_asked) {
    if (folder.fd < 0) {
      folder.lock = Folder::Lock::unsupported;
    } else {
      const int operation = lock_ == FolderLock::exclusive ? LOCK_EX : LOCK_SH;
      if (retrying([&] { return ::flock(folder.fd, operation | LOCK_NB); }) == 0) {
        folder.lock = Folder::Lock::held;
      } else if (errno == EWOULDBLOCK) {
        folder.lock = wait_for_lock(folder.fd, operation, lock_wait_seconds)
                          ? Folder::Lock::held
                          : Folder::Lock::refused;
      } else {
        folder.lock = Folder::Lock::unsupported;  // a medium without locks
      }
      if (folder.passed) folder.names = FolderNames{};
    }
  }
  return folder.lock == Folder::Lock::refused ? os_code::lock_violation : os_code::success;
}

}  // namespace cid

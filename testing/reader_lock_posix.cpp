#include "testing/reader_lock_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

namespace cid::testing {

namespace {
constexpr uid_t nobody = 65534;
constexpr std::string_view held_word = "held\n";
}  // namespace

template <class Hold>
ReaderLock ReaderLock::started(Hold hold) {
  int said[2];
  if (::pipe(said) != 0) return ReaderLock(-1, false);
  const pid_t reader = ::fork();
  if (reader == 0) {
    // A group of its own, so that its end takes along what it started, such as flock's child.
    ::setpgid(0, 0);
    ::dup2(said[1], 1);
    hold();
    ::_exit(127);
  }
  ::close(said[1]);
  char line[8] = {};
  const ssize_t length = reader > 0 ? ::read(said[0], line, sizeof line - 1) : -1;
  ::close(said[0]);
  return ReaderLock(reader, length > 0 && std::string_view(line, length) == held_word);
}

ReaderLock ReaderLock::shared_flock(const std::string& path) {
  return started([&path] {
    ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            "flock", "-s", path.c_str(), "sh", "-c", "echo held; exec sleep 30",
            static_cast<char*>(nullptr));
  });
}

ReaderLock ReaderLock::whole_file_read_lock(const std::string& path) {
  return started([&path] {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return;
    const int file = ::open(path.c_str(), O_RDONLY);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (file < 0 || ::fcntl(file, F_SETLK, &lock) != 0) return;
    if (::write(1, held_word.data(), held_word.size()) == static_cast<ssize_t>(held_word.size())) {
      ::pause();
    }
  });
}

ReaderLock::~ReaderLock() {
  if (process_ <= 0) return;
  ::kill(-process_, SIGKILL);
  ::waitpid(process_, nullptr, 0);
}

}  // namespace cid::testing

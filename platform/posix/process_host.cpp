#include "platform/posix/process_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "runtime/byte_views.h"

namespace cid {

namespace {
// Writes all the bytes, as far as the descriptor takes them.
void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t length = ::write(fd, bytes.data(), bytes.size());
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
}
}  // namespace

PosixProcessHost::PosixProcessHost(int argc, char** argv) noexcept {
  while (environ != nullptr && environ[environment_size_] != nullptr) ++environment_size_;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    const std::string_view part = index > 1 ? " " : "";
    for (const std::string_view piece : {part, argument}) {
      const std::size_t room = tail_.size() - tail_length_;
      tail_length_ += copy_bytes(first_bytes(piece, room), tail_.data() + tail_length_);
    }
  }
}

std::optional<std::string_view> PosixProcessHost::environment_entry(std::size_t index) noexcept {
  if (index >= environment_size_) return std::nullopt;
  return std::string_view(environ[index]);
}

void PosixProcessHost::write_display(std::string_view message) noexcept {
  int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  while (terminal < 0 && errno == EINTR)
    terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    write_all(STDERR_FILENO, message);
    write_all(STDERR_FILENO, "\n");
    return;
  }
  write_all(terminal, "\x1b[r");         // the whole screen is the window
  write_all(terminal, "\x1b[0;37;40m");  // light grey on black
  write_all(terminal, "\r\n");           // the start of the next line
  write_all(terminal, message);
  write_all(terminal, "\x1b[0m");  // the terminal's own colours again for what follows
  ::close(terminal);
}

void PosixProcessHost::write_standard_output(std::string_view bytes) noexcept {
  write_all(STDOUT_FILENO, bytes);
}

// The signals are held back until the process ends, which discards them: a write past the size
// limit then fails with EFBIG, one into a pipe without a reader with EPIPE, and a hangup, ^C, ^\,
// ^Z, a write to the terminal from the background, or a TERM from the software that started the
// run leaves the run to end as it does. The run ends by itself within seconds.
void PosixProcessHost::never_stop_midway() noexcept {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal :
       {SIGXFSZ, SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM}) {
    sigaddset(&held, signal);
  }
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

std::chrono::sys_seconds PosixProcessHost::now() noexcept {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

void PosixProcessHost::exit_process(int status) noexcept { ::_exit(status); }

}  // namespace cid

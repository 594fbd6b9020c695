/*
 * Serves tests a fixed environment and command tail, while display output and exit go to the real
 * process.
 */
#include "support/testing/fake_process_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace cid::testing {

FakeProcessHost::FakeProcessHost(std::vector<std::string> environment, std::string command_tail)
    : entries_(std::move(environment)), command_tail_(std::move(command_tail)) {
  // The views point into entries_, so they are made from the member and not from the parameter,
  // which has been moved from.
  views_.assign(entries_.begin(), entries_.end());
}

void FakeProcessHost::write_display(std::string_view message) noexcept {
  while (!message.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere else to show it
    }
    // write may take only part of the message, so the loop goes on with the rest.
    message.remove_prefix(static_cast<std::size_t>(written));
  }
}

// _Exit runs no destructors and no atexit handlers.
void FakeProcessHost::exit_process(int status) noexcept { std::_Exit(status); }

}  // namespace cid::testing

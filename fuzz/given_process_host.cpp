/*
 * Reports on stderr the message or exit status it was given, then aborts, so neither call ever
 * returns to its caller.
 */
#include "fuzz/given_process_host.h"

#include <cstdio>
#include <cstdlib>

namespace cid::testing {

void GivenProcessHost::write_display(std::string_view message) noexcept {
  std::fprintf(stderr, "display: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

void GivenProcessHost::exit_process(int status) {
  std::fprintf(stderr, "process end with status %d\n", status);
  std::abort();
}

}  // namespace cid::testing

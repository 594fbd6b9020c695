#include "testing/test_process_host.h"

#include <cstdlib>
#include <utility>

namespace cid::testing {

TestProcessHost::TestProcessHost(std::vector<std::string> environment, std::string command_tail)
    : environment_(std::move(environment)), command_tail_(std::move(command_tail)) {}

std::optional<std::string_view> TestProcessHost::environment_entry(std::size_t index) noexcept {
  if (index >= environment_.size()) return std::nullopt;
  return std::string_view(environment_[index]);
}

void TestProcessHost::exit_process(int status) noexcept { std::_Exit(status); }

}  // namespace cid::testing

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/process_host.h"

namespace cid::testing {

// A process host for tests: a chosen environment and command tail; the display writes to standard
// error and the process ends with std::_Exit, so a death test can see both.
class FakeProcessHost : public ProcessHost {
 public:
  FakeProcessHost(std::vector<std::string> environment, std::string command_tail);

  std::span<const std::string_view> environment() override { return views_; }
  std::string command_tail() override { return command_tail_; }
  void write_display(std::string_view message) noexcept override;
  [[noreturn]] void exit_process(int status) noexcept override;

 private:
  std::vector<std::string> entries_;
  std::vector<std::string_view> views_;
  std::string command_tail_;
};

}  // namespace cid::testing

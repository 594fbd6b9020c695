#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process_host.h"

namespace cid::testing {

// A process host over an environment and a command tail that a fuzz input gives. Nothing a fuzz
// target runs may reach the display or the end of the process, so both abort: a finding.
class GivenProcessHost : public ProcessHost {
 public:
  GivenProcessHost(std::vector<std::string_view> environment, std::string command_tail)
      : environment_(std::move(environment)), command_tail_(std::move(command_tail)) {}

  std::span<const std::string_view> environment() override { return environment_; }
  std::string command_tail() override { return command_tail_; }
  void write_display(std::string_view message) noexcept override;
  [[noreturn]] void exit_process(int status) override;

 private:
  std::vector<std::string_view> environment_;
  std::string command_tail_;
};

}  // namespace cid::testing

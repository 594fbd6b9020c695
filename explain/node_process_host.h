#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/process_host.h"

namespace cid::explain {

// The process a dry run gives the filter: the environment it is given, with the node suffix it is
// told to use in place of TASK, and the command tail that the filter's arguments would make. What
// the filter would put on the display or on standard output is kept for the report; nothing is
// shown, and the process never ends here.
class NodeProcessHost final : public ProcessHost {
 public:
  static constexpr std::size_t longest_task = 16366;

  // `environment`: "NAME=value" entries up to a null pointer, as `environ` holds them, which must
  // outlive the host. `task`: the value TASK has
  // for the run in place of the environment's; nothing keeps the environment's. `tail_arguments`:
  // joined with one blank between each, cut to 127 characters, as the filter's process does.
  NodeProcessHost(const char* const* environment, std::optional<std::string_view> task,
                  std::span<const std::string_view> tail_arguments) noexcept;

  std::optional<std::string_view> environment_entry(std::size_t index) noexcept override;
  std::string_view command_tail() noexcept override { return {tail_.data(), tail_length_}; }
  void write_display(std::string_view message) noexcept override;
  void write_standard_output(std::string_view bytes) noexcept override;
  void never_stop_midway() noexcept override {}
  // The system's clock, as the filter's own process reads it.
  std::chrono::sys_seconds now() noexcept override;
  // A run of the filter returns to its caller; nothing ends the explaining process.
  [[noreturn]] void exit_process(int status) noexcept override;

  // Empties what was kept of the display and standard output, for another run.
  void forget_output() noexcept {
    display_length_ = 0;
    output_length_ = 0;
  }
  std::string_view display() const noexcept { return {display_.data(), display_length_}; }
  std::string_view standard_output() const noexcept { return {output_.data(), output_length_}; }

 private:
  const char* const* environment_;
  std::array<char, 5 + longest_task> task_entry_{};
  std::size_t task_entry_length_ = 0;  // 0: TASK as the environment has it
  std::array<char, command_tail_limit> tail_{};
  std::size_t tail_length_ = 0;
  std::array<char, 128> display_{};
  std::size_t display_length_ = 0;
  std::array<char, 4096> output_{};
  std::size_t output_length_ = 0;
};

}  // namespace cid::explain

#pragma once

#include <string>
#include <vector>

#include "platform/process_host.h"

namespace cid::testing {

// A process host for tests: a chosen environment, command tail and time. What goes to the display
// and to standard output is kept for the test to look at; the end of the process is std::_Exit, so
// that a death test sees the status.
class TestProcessHost : public ProcessHost {
 public:
  explicit TestProcessHost(std::vector<std::string> environment = {},
                           std::string command_tail = "");

  std::optional<std::string_view> environment_entry(std::size_t index) noexcept override;
  std::string_view command_tail() noexcept override { return command_tail_; }
  void write_display(std::string_view message) noexcept override { display += message; }
  void write_standard_output(std::string_view bytes) noexcept override { standard_output += bytes; }
  void never_stop_midway() noexcept override { ++midway_stop_settings; }
  std::chrono::sys_seconds now() noexcept override { return time; }
  [[noreturn]] void exit_process(int status) noexcept override;

  std::string display;
  std::string standard_output;
  int midway_stop_settings = 0;  // how often the process was told never to stop midway
  // What now() gives: 2026-12-22T17:30:05Z unless a test sets another time.
  std::chrono::sys_seconds time{std::chrono::seconds{1797960605}};

 private:
  std::vector<std::string> environment_;
  std::string command_tail_;
};

}  // namespace cid::testing

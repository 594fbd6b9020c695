#pragma once

#include <string>
#include <vector>

#include "support/process_host.h"

namespace cid::testing {

// A process host for tests: a chosen environment and command tail. What goes to the display and
// to standard output is kept for the test to look at; the end of the process is std::_Exit, so
// that a death test sees the status.
class TestProcessHost : public ProcessHost {
 public:
  explicit TestProcessHost(std::vector<std::string> environment = {},
                           std::string command_tail = "");

  std::optional<std::string_view> environment_entry(std::size_t index) noexcept override;
  std::string_view command_tail() noexcept override { return command_tail_; }
  void write_display(std::string_view message) noexcept override { display += message; }
  void write_standard_output(std::string_view bytes) noexcept override { standard_output += bytes; }
  void never_stop_on_device_errors() noexcept override { ++device_error_settings; }
  [[noreturn]] void exit_process(int status) noexcept override;

  std::string display;
  std::string standard_output;
  int device_error_settings = 0;  // how often the process was told never to stop on them

 private:
  std::vector<std::string> environment_;
  std::string command_tail_;
};

}  // namespace cid::testing

#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cid {

// What the process side of the platform gives the system: its environment, its command tail, the
// display for the fatal message and the end of the process.
class ProcessHost {
 public:
  virtual ~ProcessHost() = default;

  // The environment entries ("NAME=value") in the order the process received them, bytes exact.
  virtual std::span<const std::string_view> environment() = 0;
  // The text after the program name, as the platform delivers it: at most 127 characters.
  virtual std::string command_tail() = 0;
  // Puts the fatal message on the display, never through standard output: the controlling terminal
  // when there is one, standard error otherwise.
  virtual void write_display(std::string_view message) noexcept = 0;
  // Ends the process. A test host may end the run by throwing instead, so this is not noexcept.
  [[noreturn]] virtual void exit_process(int status) = 0;
  // Makes a failing drive or device fail the call that met it instead of asking the user; where
  // the platform never asks, there is nothing to do.
  virtual void never_prompt_on_device_errors() noexcept {}
};

// The process host of the platform this program was built for. `set_command_line` hands it the
// arguments of main, from which a platform without a raw command line forms the command tail.
ProcessHost& system_process_host() noexcept;
void set_command_line(int argc, char** argv) noexcept;

}  // namespace cid

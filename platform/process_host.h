#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace cid {

// What the process side of the platform gives the system: its environment, its command tail, the
// display for the fatal message, standard output for the answers given at start-up, the time of
// day, and the end of the process.
class ProcessHost {
 public:
  virtual ~ProcessHost() = default;

  // The longest command tail: as many characters as the home platform's program segment holds
  // after the program's name, on every system.
  static constexpr std::size_t command_tail_limit = 127;

  // The environment entry at `index` ("NAME=value", bytes exact) in the order the process received
  // them; nothing past the last.
  virtual std::optional<std::string_view> environment_entry(std::size_t index) noexcept = 0;
  // The text after the program name, as the platform delivers it: at most `command_tail_limit`
  // characters.
  virtual std::string_view command_tail() noexcept = 0;
  // Puts the fatal message on the display, never through standard output: the controlling terminal
  // when there is one, standard error otherwise.
  virtual void write_display(std::string_view message) noexcept = 0;
  // Writes to standard output, as far as it takes the bytes.
  virtual void write_standard_output(std::string_view bytes) noexcept = 0;
  // Lets nothing end the process midway, where the node's files are between two steps: a failing
  // drive or device, or a file past the process's size limit, fails the call that met it instead
  // of asking the user or ending the process, and a hangup of the line, a key that the terminal
  // makes a signal of, or the end of the program that started the run waits for the run's end.
  virtual void never_stop_midway() noexcept = 0;
  // The time now, in UTC, to the second.
  virtual std::chrono::sys_seconds now() noexcept = 0;
  // Ends the process with `status`. Nothing is buffered, so nothing is flushed first.
  [[noreturn]] virtual void exit_process(int status) noexcept = 0;
};

}  // namespace cid

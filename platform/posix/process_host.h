#pragma once

#include <array>
#include <cstddef>

#include "platform/process_host.h"

namespace cid {

// The process on Linux: the environment it was started with, a command tail formed from its
// arguments, the controlling terminal for the fatal message.
class PosixProcessHost final : public ProcessHost {
 public:
  // The arguments of main, from which the command tail is formed.
  PosixProcessHost(int argc, char** argv) noexcept;

  std::optional<std::string_view> environment_entry(std::size_t index) noexcept override;
  // The arguments after the program name, one blank between each, cut to 127 characters: the
  // nearest this platform has to the raw text after the program name.
  std::string_view command_tail() noexcept override { return {tail_.data(), tail_length_}; }
  // On the terminal in light grey on black at the start of the next line, then back to the
  // terminal's own colours; without a terminal, on standard error with a line end.
  void write_display(std::string_view message) noexcept override;
  void write_standard_output(std::string_view bytes) noexcept override;
  // A file that would pass the process's limit on file size fails the write short instead of
  // ending the process; no device ever asks the user on this platform.
  void never_stop_midway() noexcept override;
  std::chrono::sys_seconds now() noexcept override;
  [[noreturn]] void exit_process(int status) noexcept override;

 private:
  std::size_t environment_size_ = 0;
  std::array<char, command_tail_limit> tail_{};
  std::size_t tail_length_ = 0;
};

}  // namespace cid

#pragma once

#include <cstddef>
#include <string_view>

#include "platform/process_host.h"

namespace cid {

// The command tail in a command line as the system keeps it: the raw text after the program name,
// cut to 127 characters. A program name that begins with a quote ends at the closing quote, any
// other at the first blank or tab.
std::string_view command_tail_of(std::string_view command_line) noexcept;

// The process on Windows: the environment block it was started with, the raw command line the
// system keeps, the console for the fatal message.
class WindowsProcessHost final : public ProcessHost {
 public:
  // The system keeps the raw command line, so the arguments of main are not needed.
  WindowsProcessHost(int, char**) noexcept {}

  // Walks the environment block, which stays for the life of the process, from the entry asked
  // last, so that asking for each entry in turn passes over the block once.
  std::optional<std::string_view> environment_entry(std::size_t index) noexcept override;
  std::string_view command_tail() noexcept override;
  // On the console in light grey on black at the start of the next line, then back to the
  // console's own colours; without a console, on standard error with a line end.
  void write_display(std::string_view message) noexcept override;
  void write_standard_output(std::string_view bytes) noexcept override;
  // A failing drive makes the call fail with its code instead of a dialog that asks the user.
  void never_stop_midway() noexcept override;
  std::chrono::sys_seconds now() noexcept override;
  [[noreturn]] void exit_process(int status) noexcept override;

 private:
  const char* environment_block_ = nullptr;
  const char* entry_ = nullptr;  // the entry at entry_index_
  std::size_t entry_index_ = 0;
};

}  // namespace cid

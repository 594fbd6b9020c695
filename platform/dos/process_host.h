#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dos/services.h"
#include "platform/process_host.h"

namespace cid {

// The process on MS-DOS: the environment block that the PSP names, the command tail at PSP offset
// 80h, the display through the video BIOS, standard output as handle 1, and the end through 4Ch.
class DosProcessHost final : public ProcessHost {
 public:
  // Copies the command tail and the environment into the data segment; an environment for which
  // the heap has no room is read as empty.
  explicit DosProcessHost(dos::Services& machine) noexcept;
  // The arguments of main are not used: DOS gives the raw command tail.
  DosProcessHost(int, char**) noexcept : DosProcessHost(dos::machine()) {}
  DosProcessHost(const DosProcessHost&) = delete;
  DosProcessHost& operator=(const DosProcessHost&) = delete;
  ~DosProcessHost() override { delete[] environment_; }

  std::optional<std::string_view> environment_entry(std::size_t index) noexcept override;
  // The characters after the program name up to the CR that ends them, at most 127.
  std::string_view command_tail() noexcept override { return {tail_.data(), tail_length_}; }
  // At the start of the next display line, in light grey on black, the screen scrolled up when
  // the cursor stood on its last line; the cursor is left after the message.
  void write_display(std::string_view message) noexcept override;
  // Each LF as CR LF, as DOS ends its lines.
  void write_standard_output(std::string_view bytes) noexcept override;
  // Holds Ctrl-C and Ctrl-Break back until the end, and puts the program's critical-error handler
  // in place: it records and answers "ignore".
  void never_stop_midway() noexcept override;
  // DOS's date (2Ah) and time (2Ch). DOS keeps local time and knows no zone, so its clock is taken
  // as it reads.
  std::chrono::sys_seconds now() noexcept override;
  // Puts the Ctrl-C handler back and ends through 4Ch.
  [[noreturn]] void exit_process(int status) noexcept override;

  // The longest environment block DOS makes.
  static constexpr std::size_t longest_environment = 32768;

 private:
  void read_environment() noexcept;
  bool write_handle_1(std::string_view bytes) noexcept;

  dos::Services& machine_;
  std::array<char, command_tail_limit> tail_{};
  std::size_t tail_length_ = 0;
  // The environment's entries, each ended by a NUL.
  char* environment_ = nullptr;
  std::size_t environment_length_ = 0;
};

}  // namespace cid

#include "platform/windows/process_host.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "runtime/byte_views.h"

namespace cid {

namespace {

// Writes all the bytes, as far as the handle takes them.
void write_all(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace

std::string_view command_tail_of(std::string_view command_line) noexcept {
  std::size_t name_end = 0;
  if (command_line.starts_with('"')) {
    const std::size_t closing_quote = command_line.find('"', 1);
    name_end = closing_quote == std::string_view::npos ? command_line.size() : closing_quote + 1;
  } else {
    name_end = std::min(command_line.find_first_of(" \t"), command_line.size());
  }
  return bytes_at(command_line, name_end, WindowsProcessHost::command_tail_limit);
}

std::optional<std::string_view> WindowsProcessHost::environment_entry(std::size_t index) noexcept {
  if (environment_block_ == nullptr) {
    environment_block_ = ::GetEnvironmentStringsA();
    if (environment_block_ == nullptr) return std::nullopt;
  }
  if (entry_ == nullptr || index < entry_index_) {
    entry_ = environment_block_;
    entry_index_ = 0;
  }
  while (entry_index_ < index && *entry_ != '\0') {
    entry_ += std::strlen(entry_) + 1;
    ++entry_index_;
  }
  if (*entry_ == '\0') return std::nullopt;
  return std::string_view(entry_);
}

std::string_view WindowsProcessHost::command_tail() noexcept {
  return command_tail_of(::GetCommandLineA());
}

void WindowsProcessHost::write_display(std::string_view message) noexcept {
  const HANDLE console =
      ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    const HANDLE standard_error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (standard_error == nullptr || standard_error == INVALID_HANDLE_VALUE) return;
    write_all(standard_error, message);
    write_all(standard_error, "\n");
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO previous;
  const bool knows_previous = ::GetConsoleScreenBufferInfo(console, &previous);
  // The console's whole buffer is the window already.
  ::SetConsoleTextAttribute(console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
  write_all(console, "\r\n");  // the start of the next line
  write_all(console, message);
  if (knows_previous) ::SetConsoleTextAttribute(console, previous.wAttributes);
  ::CloseHandle(console);
}

// Each line ends with CR LF, as Windows' own programs and cidfilter-explain end theirs.
void WindowsProcessHost::write_standard_output(std::string_view bytes) noexcept {
  const HANDLE standard_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (standard_output == nullptr || standard_output == INVALID_HANDLE_VALUE) return;
  for (std::size_t line_end = bytes.find('\n'); line_end != std::string_view::npos;
       line_end = bytes.find('\n')) {
    write_all(standard_output, bytes.substr(0, line_end));
    write_all(standard_output, "\r\n");
    bytes.remove_prefix(line_end + 1);
  }
  write_all(standard_output, bytes);
}

void WindowsProcessHost::never_stop_midway() noexcept {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::chrono::sys_seconds WindowsProcessHost::now() noexcept {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

void WindowsProcessHost::exit_process(int status) noexcept {
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace cid

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>

#include "filter/testing/run_filter.h"

namespace cid::testing {

namespace {

// The built program, which the build puts beside the test program.
std::string filter_executable() {
  char own_path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, own_path, sizeof own_path);
  const std::filesystem::path beside = std::filesystem::path(std::string(own_path, length));
  return (beside.parent_path() / std::filesystem::path(CIDFILTER_EXECUTABLE).filename()).string();
}

// The raw text the program finds after its name: each argument after one blank, as typed, so that
// blanks, tabs and empty arguments reach it exactly.
std::string command_line(const std::vector<std::string>& arguments) {
  std::string line = '"' + filter_executable() + '"';
  for (const std::string& argument : arguments) line += ' ' + argument;
  return line;
}

// The entries, each ended by a NUL, and one more NUL after the last (two for none).
std::string environment_block(const std::vector<std::string>& entries) {
  std::string block;
  for (const std::string& entry : entries) block += entry + '\0';
  if (block.empty()) block += '\0';
  return block + '\0';
}

const SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A file that takes one of the child's streams and goes when it is closed. Unlike a pipe, it cannot
// fill up while the other stream is being read.
HANDLE capture_file() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH];
  if (::GetTempPathA(sizeof folder, folder) == 0 ||
      ::GetTempFileNameA(folder, "cid", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES attributes = inherited;
  return ::CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string read_back(HANDLE file) {
  std::string content;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD length = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &length, nullptr) && length > 0) {
    content.append(buffer, length);
  }
  ::CloseHandle(file);
  return content;
}

}  // namespace

FilterRun run_filter(const FilterInvocation& invocation) {
  FilterRun run;
  if (!invocation.run_as.empty()) {
    ADD_FAILURE() << "a prefix command is for POSIX only";
    return run;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // none at all when the streams are to be closed
  const bool with_streams = !invocation.close_standard_streams;
  if (with_streams) {
    SECURITY_ATTRIBUTES attributes = inherited;
    startup.hStdInput = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &attributes, OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = capture_file();
    startup.hStdError = capture_file();
    if (startup.hStdInput == INVALID_HANDLE_VALUE || startup.hStdOutput == INVALID_HANDLE_VALUE ||
        startup.hStdError == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "cannot make the child's streams: " << ::GetLastError();
      return run;
    }
  }
  std::string line = command_line(invocation.arguments);
  std::string environment = environment_block(invocation.environment);
  PROCESS_INFORMATION process{};
  // A detached process has no console, so the display falls back to standard error.
  const BOOL started =
      ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, with_streams, DETACHED_PROCESS,
                       environment.data(), nullptr, &startup, &process);
  if (!started) {
    ADD_FAILURE() << "cannot start " << line << ": " << ::GetLastError();
  } else {
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (::GetExitCodeProcess(process.hProcess, &status)) run.exit_status = static_cast<int>(status);
    ::CloseHandle(process.hProcess);
  }
  if (with_streams) {
    ::CloseHandle(startup.hStdInput);
    run.standard_output = read_back(startup.hStdOutput);
    run.standard_error = read_back(startup.hStdError);
  }
  return run;
}

}  // namespace cid::testing

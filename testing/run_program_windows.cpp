#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace cid::testing {

namespace {

// The program as named, or, when the name is the build machine's (as the build gives it in a cross
// build), the program of that name beside the test program, where the build puts every program.
std::string program_path(const std::string& program) {
  if (::GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES) return program;
  char own_path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, own_path, sizeof own_path);
  const std::filesystem::path beside = std::filesystem::path(std::string(own_path, length));
  return (beside.parent_path() / std::filesystem::path(program).filename()).string();
}

// The raw text the program finds after its name: each argument after one blank, as typed, so that
// blanks, tabs and empty arguments reach it exactly.
std::string command_line(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = '"' + program + '"';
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

// A file that takes one of the child's streams and goes when it is closed. Unlike a pipe, it cannot
// fill up while another stream is being read or written.
HANDLE stream_file(std::string_view content = {}) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH];
  if (::GetTempPathA(sizeof folder, folder) == 0 ||
      ::GetTempFileNameA(folder, "cid", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = ::CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE || content.empty()) return file;
  DWORD written = 0;
  if (!::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
      written != content.size()) {
    ::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  return file;
}

std::string read_back(HANDLE file) {
  std::string content;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD length = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &length, nullptr) && length > 0) {
    content.append(buffer, length);
  }
  return content;
}

// An exception code (0xC0000005 and the like) is no exit status the program chose.
bool ended_by_exception(DWORD status) { return (status & 0xC0000000u) == 0xC0000000u; }

}  // namespace

ProgramRun run_program(const ProgramInvocation& invocation) {
  ProgramRun run;
  if (!invocation.run_as.empty()) {
    ADD_FAILURE() << "a prefix command is for POSIX only";
    return run;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // none at all when the streams are to be closed
  const bool with_streams = !invocation.close_standard_streams;
  if (with_streams) {
    startup.hStdInput = stream_file(invocation.standard_input);
    startup.hStdOutput = stream_file();
    startup.hStdError = stream_file();
    if (startup.hStdInput == INVALID_HANDLE_VALUE || startup.hStdOutput == INVALID_HANDLE_VALUE ||
        startup.hStdError == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "cannot make the child's streams: " << ::GetLastError();
      return run;
    }
  }
  std::string line = command_line(program_path(invocation.program), invocation.arguments);
  std::string environment = environment_block(invocation.environment);
  const char* const folder = invocation.folder.empty() ? nullptr : invocation.folder.c_str();
  PROCESS_INFORMATION process{};
  // A detached process has no console, so the display falls back to standard error.
  const BOOL started =
      ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, with_streams, DETACHED_PROCESS,
                       environment.data(), folder, &startup, &process);
  if (!started) {
    ADD_FAILURE() << "cannot start " << line << ": " << ::GetLastError();
  } else {
    ::CloseHandle(process.hThread);
    const DWORD limit = static_cast<DWORD>(invocation.timeout_seconds) * 1000;
    if (::WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.hProcess, 1);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      run.timed_out = true;
    }
    DWORD status = 0;
    if (!run.timed_out && ::GetExitCodeProcess(process.hProcess, &status) &&
        !ended_by_exception(status)) {
      run.exit_status = static_cast<int>(status);
    }
    ::CloseHandle(process.hProcess);
  }
  if (with_streams) {
    run.standard_output = read_back(startup.hStdOutput);
    run.standard_error = read_back(startup.hStdError);
    for (const HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
      ::CloseHandle(stream);
    }
  }
  return run;
}

}  // namespace cid::testing

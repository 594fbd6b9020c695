#pragma once

#include <string>
#include <vector>

namespace cid::testing {

struct ProgramInvocation {
  std::string program;  // the path of the built program
  // False for a program of the host's own (a shell): it runs as it stands, never under the
  // emulator of a cross build nor from a copy.
  bool built_here = true;
  std::vector<std::string> arguments{};    // after the program name
  std::vector<std::string> environment{};  // "NAME=value" entries, exactly these
  std::string standard_input{};            // the bytes the program reads on standard input
  bool close_standard_streams = false;     // start with standard input, output and error closed
  // A prefix command, e.g. {"setpriv", "--reuid=65534", ...}; the program then runs from a copy
  // that any user can reach, wherever the tree lives.
  std::vector<std::string> run_as{};
  std::string folder{};      // the folder it runs in; "" for the current one
  int timeout_seconds = 60;  // past it the program is killed
};

struct ProgramRun {
  int exit_status = -1;  // the exit status, or -1 when the program did not exit normally
  bool timed_out = false;
  std::string standard_output;
  std::string standard_error;
};

// Runs a built program as a user's shell would, with no terminal (on POSIX in a session of its
// own, so that it has no controlling terminal), and gives what it printed and how it ended.
ProgramRun run_program(const ProgramInvocation& invocation);

}  // namespace cid::testing

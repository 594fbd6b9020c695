#pragma once

#include <string>
#include <vector>

namespace cid::testing {

struct FilterRun {
  int exit_status = -1;  // the exit status, or -1 when the process did not exit normally
  std::string standard_output;
  std::string standard_error;
};

struct FilterInvocation {
  std::vector<std::string> environment{};  // "NAME=value" entries, exactly these
  std::vector<std::string> arguments{};    // after the program name
  bool close_standard_streams = false;   // start with standard input, output and error closed
  std::vector<std::string> run_as{};       // a prefix command, e.g. {"setpriv", "--reuid=65534", ...}
};

// Runs the built cidfilter in the current directory, with standard input from /dev/null (or closed)
// and its output captured.
FilterRun run_filter(const FilterInvocation& invocation);

}  // namespace cid::testing

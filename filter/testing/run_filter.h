#pragma once

#include <gtest/gtest.h>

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
  bool close_standard_streams = false;     // start with standard input, output and error closed
  std::vector<std::string> run_as{};  // a prefix command, e.g. {"setpriv", "--reuid=65534", ...}
};

// Runs the built cidfilter in the current directory, with standard input from /dev/null (or closed)
// and its output captured.
FilterRun run_filter(const FilterInvocation& invocation);

// What every run must show, whatever it met: exit status 0 and nothing printed.
inline void expect_silent_end(const FilterRun& run) {
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "");
}

}  // namespace cid::testing

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace cid::testing {

using FilterRun = ProgramRun;

struct FilterInvocation {
  std::vector<std::string> environment{};  // "NAME=value" entries, exactly these
  std::vector<std::string> arguments{};    // after the program name
  bool close_standard_streams = false;     // start with standard input, output and error closed
  std::vector<std::string> run_as{};  // a prefix command, e.g. {"setpriv", "--reuid=65534", ...}
};

// Runs the built cidfilter in the current folder with nothing on standard input (or the standard
// streams closed), and gives what it printed and how it ended.
inline FilterRun run_filter(const FilterInvocation& invocation) {
  return run_program({.program = CIDFILTER_EXECUTABLE,
                      .arguments = invocation.arguments,
                      .environment = invocation.environment,
                      .close_standard_streams = invocation.close_standard_streams,
                      .run_as = invocation.run_as});
}

// What every run must show, whatever it met: exit status 0 and nothing printed.
inline void expect_silent_end(const FilterRun& run) {
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "");
}

}  // namespace cid::testing

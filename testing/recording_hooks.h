#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/statement_runner.h"

namespace cid {

// {statement, error number}, as a test's failure message shows a failure.
inline std::ostream& operator<<(std::ostream& out, const StatementFailure& failure) {
  return out << "{" << failure.statement << ", " << static_cast<int>(failure.error_number) << "}";
}

namespace testing {

using Failures = std::vector<StatementFailure>;

// Keeps what the runner reports: each trapped failure in order, and each fatal path taken with its
// message. Needs no test framework, so that the fuzz targets and benchmarks use it too.
class RecordingHooks final : public RunnerHooks {
 public:
  void failure_trapped(int statement, ErrorNumber error_number) noexcept override {
    failures.push_back({statement, error_number});
  }
  void end_after_fatal_error(ErrorNumber error_number, int statement,
                             std::string_view message) noexcept override {
    fatal_failures.push_back({statement, error_number});
    fatal_messages.emplace_back(message);
  }

  // The last fatal message; "" when the run did not take the fatal path.
  std::string fatal_message() const { return fatal_messages.empty() ? "" : fatal_messages.back(); }

  Failures failures;
  Failures fatal_failures;
  std::vector<std::string> fatal_messages;
};

}  // namespace testing
}  // namespace cid

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/statement_runner.h"

namespace cid::testing {

// Keeps what the runner reports: each trapped failure as {statement, error number}, and the fatal
// message.
class RecordingHooks : public RunnerHooks {
 public:
  void failure_trapped(int statement, ErrorNumber error_number) noexcept override {
    failures.emplace_back(statement, error_number);
  }
  void end_after_fatal_error(ErrorNumber, int, std::string_view message) noexcept override {
    fatal_message = message;
  }

  std::vector<std::pair<int, int>> failures;
  std::string fatal_message;
};

}  // namespace cid::testing

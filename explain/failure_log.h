#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "explain/reason_watch.h"
#include "runtime/runtime_error.h"
#include "runtime/statement_runner.h"

namespace cid::explain {

// Notes each failed statement of a run, in the order they failed, and the fatal message when the
// run ended by the fatal path. A run takes each statement at most once, so a fixed list holds them
// all; noting takes no memory. With a watch on the platform, each failure also keeps the system's
// error number of the call that failed it.
class FailureLog final : public RunnerHooks {
 public:
  static constexpr std::size_t capacity = 64;

  FailureLog() noexcept = default;
  explicit FailureLog(ReasonWatch& watch) noexcept : watch_(&watch) {}

  void failure_trapped(int statement, ErrorNumber error_number) noexcept override {
    const int system_error = watch_ != nullptr ? watch_->take_system_error() : 0;
    if (count_ < capacity) {
      system_errors_[count_] = system_error;
      failures_[count_++] = {statement, error_number};
    }
  }
  void end_after_fatal_error(ErrorNumber, int, std::string_view message) noexcept override {
    fatal_length_ = message.copy(fatal_.data(), fatal_.size());
  }

  std::span<const StatementFailure> failures() const noexcept { return {failures_.data(), count_}; }
  // For each failure, the system's error number of the call that failed it, or 0.
  std::span<const int> system_errors() const noexcept { return {system_errors_.data(), count_}; }
  // "" when the run did not end by the fatal path.
  std::string_view fatal_message() const noexcept { return {fatal_.data(), fatal_length_}; }

 private:
  ReasonWatch* watch_ = nullptr;
  std::array<StatementFailure, capacity> failures_{};
  std::array<int, capacity> system_errors_{};
  std::size_t count_ = 0;
  std::array<char, 64> fatal_{};
  std::size_t fatal_length_ = 0;
};

}  // namespace cid::explain

#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "filter/job.h"
#include "platform/append_sink.h"
#include "runtime/runtime_error.h"
#include "runtime/statement_runner.h"

namespace cid {

// How a run went, as the call log tells it: the failures in the order they happened, the fatal
// one last. The list has no loop, so a run fails at most once in each statement.
class RunOutcome {
 public:
  static constexpr std::size_t most_failures = 41;

  void add_failure(int statement, ErrorNumber error_number) noexcept;
  // The fatal path ended the run in `statement`.
  void add_fatal_failure(int statement, ErrorNumber error_number) noexcept;

  std::span<const StatementFailure> failures() const noexcept { return {failures_.data(), count_}; }
  // Whether `statement` ran to its end: the run reached it and it did not fail.
  bool completed(int statement) const noexcept;

 private:
  std::array<StatementFailure, most_failures> failures_{};
  std::size_t count_ = 0;
  int fatal_statement_ = 0;  // 0 when the run reached its end
};

// One line of the call log, ended by LF: the time in UTC, the node's names, the caller line read by
// statement 11 and the line written by statement 38 (null when the statement did not complete),
// whether the batch file became the backup, and the failures. A text's bytes stand each for the
// character of the same number, so the line is ASCII whatever the files hold. Writes it into
// `room` when it fits there, and gives its length either way.
std::size_t format_call_log_line(const ProgramVariables& variables, const RunOutcome& outcome,
                                 std::chrono::sys_seconds time, std::span<char> room) noexcept;

// Appends the run's line, whole or not at all, to the log `log_name`. The log never changes the
// run: a line that cannot be made (memory refused) or written whole is left out without a word.
void append_to_call_log(AppendSink& sink, std::string_view log_name,
                        const ProgramVariables& variables, const RunOutcome& outcome,
                        std::chrono::sys_seconds time) noexcept;

}  // namespace cid

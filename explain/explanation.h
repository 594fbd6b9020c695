#pragma once

#include <span>
#include <string_view>

#include "explain/failure_log.h"
#include "filter/job.h"
#include "platform/platform.h"
#include "platform/process_host.h"
#include "runtime/statement_runner.h"
#include "runtime/string_storage.h"

namespace cid::explain {

// What the filter's statements make of one caller line: the variables afterwards, each statement
// that failed in the order they ran, and the line the rewrite started from. One explanation holds
// one run; its texts live in storage of its own.
class Explanation {
 public:
  Explanation() noexcept : storage_(memory_), program_{storage_}, runner_(log_) {
    runner_.enable_resume_next();  // as statement 1 does
  }
  Explanation(const Explanation&) = delete;
  Explanation& operator=(const Explanation&) = delete;

  // Runs the rewrite, statements 13 to 36, on `caller_line`. A line too long to be a text is taken
  // as the filter's read takes it: statement 11 fails and the line is empty.
  void explain_caller_line(std::string_view caller_line) noexcept;
  // Reads the first line of the file `file_name` with the filter's own statements 10 to 12 over
  // `platform`, as the filter reads its backup, then runs the rewrite on it. Only reads the file.
  void explain_batch_file(Platform& platform, ProcessHost& host,
                          std::string_view file_name) noexcept;

  const ProgramVariables& variables() const noexcept { return program_.variables; }
  std::span<const StatementFailure> failed() const noexcept { return log_.failures(); }
  // The line before the rewrite changed it: as given, or as read from the file.
  std::string_view input() const noexcept { return input_; }

 private:
  ProgramMemory memory_;
  StringStorage storage_;
  Program program_;
  Text input_;
  FailureLog log_;
  Runner runner_;
};

}  // namespace cid::explain

#include "explain/explanation.h"

#include <cstddef>
#include <utility>

#include "filter/caller_line_rewrite.h"
#include "filter/job_statements.h"
#include "support/platform.h"
#include "support/process_host.h"
#include "support/statement_runner.h"
#include "support/string_primitives.h"
#include "support/text_files.h"

namespace cid::explain {

namespace {

// The statement of the filter that reads the caller line from the backup.
constexpr int reading_statement = 11;

// The filter's own statements that open the backup, read its first line and close it.
StatementList<Job> reading_statements() {
  const StatementList<Job> before_rewrite = job_statements_before_rewrite;
  const std::size_t first = index_of_statement(before_rewrite, 10);
  const std::size_t last = index_of_statement(before_rewrite, 12);
  return before_rewrite.subspan(first, last - first + 1);
}

// A run over variables as fresh as at the program's start, with failures resumed as from
// statement 1 on, that notes each failure by its statement number.
class ObservedRun {
 public:
  ObservedRun() {
    runner_.enable_resume_next();
    runner_.set_failure_observer(note_failure, this);
  }
  ObservedRun(const ObservedRun&) = delete;
  ObservedRun& operator=(const ObservedRun&) = delete;

  ProgramVariables& variables() noexcept { return job_.variables; }
  void note(int statement, ErrorNumber error_number) {
    failed_.push_back({statement, error_number});
  }

  void run(StatementList<Job> list) {
    list_ = list;
    run_statements<Job>(list, job_, runner_);
  }

  Explanation result() && { return {std::move(job_.variables), std::move(failed_)}; }

 private:
  static void note_failure(void* context, std::size_t index, ErrorNumber error_number) {
    ObservedRun& run = *static_cast<ObservedRun*>(context);
    run.note(run.list_[index].number, error_number);
  }

  TextFiles files_{system_platform()};
  Runner runner_{system_process_host()};
  Job job_{.variables = {}, .runner = &runner_, .files = &files_, .host = &system_process_host()};
  StatementList<Job> list_;
  std::vector<StatementFailure> failed_;
};

}  // namespace

Explanation explain_caller_line(std::string_view caller_line) {
  ObservedRun run;
  try {
    assign_text(run.variables().caller_line, Text(caller_line));
  } catch (const RuntimeError& failure) {
    run.note(reading_statement, failure.error_number);
  }
  run.run(caller_line_rewrite);
  return std::move(run).result();
}

Explanation explain_batch_file(std::string_view file_name) {
  ObservedRun run;
  // The name stands where the filter keeps the backup's name, which statement 10 opens.
  assign_text(run.variables().backup_name, Text(file_name));
  run.run(reading_statements());
  run.run(caller_line_rewrite);
  return std::move(run).result();
}

}  // namespace cid::explain

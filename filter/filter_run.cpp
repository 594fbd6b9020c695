#include "filter/filter_run.h"

#include "filter/call_log.h"
#include "filter/job_statements.h"
#include "filter/queries.h"
#include "runtime/process_environment.h"
#include "runtime/text_files.h"

namespace cid {

namespace {

// The fatal path shows its message on the display and closes the files, as the program's end
// does. Every failure goes into the run's outcome for the call log.
class FilterHooks final : public RunnerHooks {
 public:
  FilterHooks(ProcessHost& host, TextFiles& files, RunOutcome& outcome,
              RunnerHooks* observer) noexcept
      : host_(host), files_(files), outcome_(outcome), observer_(observer) {}

  void failure_trapped(int statement, ErrorNumber error_number) noexcept override {
    outcome_.add_failure(statement, error_number);
    if (observer_ != nullptr) observer_->failure_trapped(statement, error_number);
  }
  void end_after_fatal_error(ErrorNumber error_number, int statement,
                             std::string_view message) noexcept override {
    host_.write_display(message);
    program_end(files_);
    outcome_.add_fatal_failure(statement, error_number);
    if (observer_ != nullptr) observer_->end_after_fatal_error(error_number, statement, message);
  }

 private:
  ProcessHost& host_;
  TextFiles& files_;
  RunOutcome& outcome_;
  RunnerHooks* observer_;
};

// A run that answered a query touched no file, and the log is a file too.
void log_the_call(ProcessHost& host, AppendSink& call_log, const Program& program,
                  const RunOutcome& outcome) noexcept {
  if (answer_to_query(host.command_tail())) return;
  const Result<Text> log_name = get_environment(program.storage, host, "CIDFILTER_LOG");
  if (!log_name.ok() || log_name->empty()) return;
  append_to_call_log(call_log, *log_name, program.variables, outcome, host.now());
}

}  // namespace

int run_filter(ProcessHost& host, Platform& platform, AppendSink& call_log, StringStorage& storage,
               RunnerHooks* observer) noexcept {
  RunOutcome outcome;
  TextFiles files(platform, storage);
  FilterHooks hooks(host, files, outcome, observer);
  Runner runner(hooks);
  Program program{storage};
  Job job{program, runner, files, host};
  run_job(job);
  // The node's names need stay put no longer; the call log is not the node's.
  platform.end_turns();
  log_the_call(host, call_log, program, outcome);
  return 0;
}

int run_filter(ProcessHost& host, Platform& platform, AppendSink& call_log,
               RunnerHooks* observer) noexcept {
  ProgramMemory memory;
  StringStorage storage(memory);
  return run_filter(host, platform, call_log, storage, observer);
}

}  // namespace cid

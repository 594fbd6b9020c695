#include "filter/filter_run.h"

#include "filter/job_statements.h"
#include "support/process_environment.h"
#include "support/string_storage.h"
#include "support/text_files.h"

namespace cid {

namespace {

// The fatal path shows its message on the display and closes the files, as the program's end
// does.
class FilterHooks final : public RunnerHooks {
 public:
  FilterHooks(ProcessHost& host, TextFiles& files, RunnerHooks* observer) noexcept
      : host_(host), files_(files), observer_(observer) {}

  void failure_trapped(int statement, ErrorNumber error_number) noexcept override {
    if (observer_ != nullptr) observer_->failure_trapped(statement, error_number);
  }
  void end_after_fatal_error(std::string_view message) noexcept override {
    host_.write_display(message);
    program_end(files_);
    if (observer_ != nullptr) observer_->end_after_fatal_error(message);
  }

 private:
  ProcessHost& host_;
  TextFiles& files_;
  RunnerHooks* observer_;
};

}  // namespace

int run_filter(ProcessHost& host, Platform& platform, RunnerHooks* observer) noexcept {
  ProgramMemory memory;
  StringStorage storage(memory);
  TextFiles files(platform, storage);
  FilterHooks hooks(host, files, observer);
  Runner runner(hooks);
  Program program{storage};
  Job job{program, runner, files, host};
  run_job(job);
  return 0;
}

}  // namespace cid

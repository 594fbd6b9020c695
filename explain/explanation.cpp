#include "explain/explanation.h"

#include <cstddef>

#include "filter/caller_line_rewrite.h"
#include "filter/job_statements.h"
#include "runtime/string_primitives.h"
#include "runtime/text_files.h"

namespace cid::explain {

void Explanation::explain_caller_line(std::string_view caller_line) noexcept {
  ProgramVariables& v = program_.variables;
  if (Status taken = assign_text(v.caller_line, storage_.make_text(caller_line)); !taken.ok()) {
    log_.failure_trapped(caller_line_statement, taken.error_number());
  }
  static_cast<void>(assign_text(input_, storage_.copy_text(v.caller_line)));
  run_statements<Program>(caller_line_rewrite, program_, runner_);
}

void Explanation::explain_batch_file(Platform& platform, ProcessHost& host,
                                     std::string_view file_name) noexcept {
  ProgramVariables& v = program_.variables;
  // The name stands where the filter keeps the backup's name, which statement 10 opens.
  if (Status named = assign_text(v.backup_name, storage_.make_text(file_name)); named.ok()) {
    TextFiles files(platform, storage_);
    // The filter knows the backup's size from its look before the rename, and a read that ends
    // before it fails there; so it does here.
    if (const Result<FileLook> looked = files.look_at(file_name);
        looked.ok() && looked->kind == FileLook::Kind::file) {
      v.backup_size = looked->size;
    }
    Job job{program_, runner_, files, host};
    run_statements<Job>(caller_line_reading_statements, job, runner_);
  } else {
    log_.failure_trapped(caller_line_reading_statements.front().number, named.error_number());
  }
  static_cast<void>(assign_text(input_, storage_.copy_text(v.caller_line)));
  run_statements<Program>(caller_line_rewrite, program_, runner_);
}

}  // namespace cid::explain

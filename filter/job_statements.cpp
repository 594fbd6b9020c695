#include "filter/job_statements.h"

#include "filter/queries.h"
#include "support/name_pattern.h"
#include "support/process_environment.h"
#include "support/string_primitives.h"
#include "support/text_files.h"

namespace cid::job {

namespace {
constexpr Integer caller_file = 1;
constexpr Integer backup_block_size = 128;

Result<Text> node_file_name(Job& job, std::string_view extension) {
  StringStorage& storage = job.program.storage;
  const Result<Text> stem = concat_text(storage, "DIZUR", job.program.variables.node_suffix);
  if (!stem.ok()) return stem.failure();
  return concat_text(storage, *stem, extension);
}
}  // namespace

Status start_program(Job& job) {
  job.program.variables = ProgramVariables{};
  program_start(job.host);
  if (const std::optional<std::string_view> answer = answer_to_query(job.host.command_tail())) {
    job.host.write_standard_output(*answer);
    job.runner.end_run();
  }
  return {};
}

Status resume_next_on_failure(Job& job) {
  job.runner.enable_resume_next();
  return {};
}

Status read_node_suffix(Job& job) {
  return assign_text(job.program.variables.node_suffix,
                     get_environment(job.program.storage, job.host, "TASK"));
}

Status read_command_tail(Job& job) {
  const Result<Text> tail = get_command_tail(job.program.storage, job.host);
  if (!tail.ok()) return tail.status();
  return assign_text(job.program.variables.command_tail, upper_text(job.program.storage, *tail));
}

Result<bool> tail_selects_single_node(Job& job) {
  return text_equal(job.program.variables.command_tail, "S");
}

Status drop_node_suffix(Job& job) { return assign_text(job.program.variables.node_suffix, Text()); }

Status name_backup(Job& job) {
  return assign_text(job.program.variables.backup_name, node_file_name(job, ".BAK"));
}

Status name_batch_file(Job& job) {
  return assign_text(job.program.variables.batch_name, node_file_name(job, ".BAT"));
}

// A suffix holding "*" or "?" would make the name a pattern that deletes other nodes' backups.
Status delete_old_backup(Job& job) {
  const Text& backup_name = job.program.variables.backup_name;
  if (has_wildcards(backup_name)) return RuntimeError{error::bad_file_name};
  return job.files.delete_file(backup_name);
}

Status turn_batch_into_backup(Job& job) {
  ProgramVariables& v = job.program.variables;
  if (Status renamed = job.files.rename_file(v.batch_name, v.backup_name); !renamed.ok()) {
    return renamed;
  }
  v.batch_rotated = true;
  return {};
}

Status open_backup(Job& job) {
  return job.files.open_input(job.program.variables.backup_name, caller_file, backup_block_size);
}

Status read_caller_line(Job& job) {
  return assign_text(job.program.variables.caller_line, job.files.read_line(caller_file));
}

Status close_backup(Job& job) { return job.files.close_file(caller_file); }

// The content of a batch file that did not become the backup would be lost: a file that stands
// under its name, or one that cannot be told not to, is left as it is.
Status create_batch_file(Job& job) {
  const ProgramVariables& v = job.program.variables;
  if (!v.batch_rotated) {
    const Result<bool> present = job.files.entry_exists(v.batch_name);
    if (!present.ok()) return present.status();
    if (*present) return RuntimeError{error::access_error};
  }
  return job.files.open_output(v.batch_name, caller_file);
}

Status write_output_line(Job& job) {
  return job.files.write_line(caller_file, job.program.variables.output_line);
}

Status close_batch_file(Job& job) { return job.files.close_file(caller_file); }

Status end_program(Job& job) {
  if (Status checked = job.runner.check_no_active_failure(); !checked.ok()) return checked;
  program_end(job.files);
  job.runner.end_run();
  return {};
}

}  // namespace cid::job

namespace cid {

void run_job(Job& job) noexcept {
  run_statements<Job>(job_statements_before_rewrite, job, job.runner);
  run_statements<Program>(caller_line_rewrite, job.program, job.runner);
  run_statements<Job>(job_statements_after_rewrite, job, job.runner);
}

}  // namespace cid

#include "filter/job_statements.h"

#include "support/name_pattern.h"
#include "support/process_environment.h"
#include "support/runtime_error.h"
#include "support/string_primitives.h"
#include "support/text_files.h"

namespace cid::job {

namespace {
constexpr Integer caller_file = 1;
constexpr Integer backup_block_size = 128;

// Fails when a file still stands under `name`, or when that cannot be told: the batch file
// that could not become the backup must not be overwritten.
void refuse_if_present(TextFiles& files, const Text& name) {
  try {
    files.open_input(name, caller_file, 1);
  } catch (const RuntimeError& failure) {
    if (failure.error_number == error::file_not_found) return;
    throw;
  }
  files.close_file(caller_file);
  raise(error::access_error);
}
}  // namespace

void start_program(Job& job) {
  job.variables = ProgramVariables{};
  program_start(*job.host);
}

void resume_next_on_failure(Job& job) { job.runner->enable_resume_next(); }

void read_node_suffix(Job& job) {
  assign_text(job.variables.node_suffix, get_environment(*job.host, Text("TASK")));
}

void read_command_tail(Job& job) {
  assign_text(job.variables.command_tail, upper_text(get_command_tail(*job.host)));
}

bool tail_selects_single_node(Job& job) {
  return text_equal(job.variables.command_tail, Text("S"));
}

void drop_node_suffix(Job& job) { assign_text(job.variables.node_suffix, Text("")); }

void name_backup(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.backup_name, concat_text(concat_text(Text("DIZUR"), v.node_suffix), Text(".BAK")));
}

void name_batch_file(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.batch_name, concat_text(concat_text(Text("DIZUR"), v.node_suffix), Text(".BAT")));
}

// Deletes this node's backup only: a suffix holding "*" or "?" would otherwise make the name a
// pattern that deletes the backups of other nodes.
void delete_old_backup(Job& job) {
  const Text& backup_name = job.variables.backup_name;
  if (has_wildcards(backup_name.bytes())) raise(error::bad_file_name);
  job.files->delete_file(backup_name);
}

void turn_batch_into_backup(Job& job) {
  ProgramVariables& v = job.variables;
  job.files->rename_file(v.batch_name, v.backup_name);
  v.batch_rotated = -1;
}

void open_backup(Job& job) {
  job.files->open_input(job.variables.backup_name, caller_file, backup_block_size);
}

void read_caller_line(Job& job) {
  assign_text(job.variables.caller_line, job.files->read_line(caller_file));
}

void close_backup(Job& job) { job.files->close_file(caller_file); }

// A batch file that did not become the backup is left exactly as it is: its content would be lost.
void create_batch_file(Job& job) {
  const ProgramVariables& v = job.variables;
  if (v.batch_rotated == 0) refuse_if_present(*job.files, v.batch_name);
  job.files->open_output(v.batch_name, caller_file);
}

void write_output_line(Job& job) { job.files->write_line(caller_file, job.variables.output_line); }

void close_batch_file(Job& job) { job.files->close_file(caller_file); }

void end_program(Job& job) {
  job.runner->check_no_active_failure();
  program_end(*job.files, *job.host);
}

}  // namespace cid::job

namespace cid {

void run_job(Job& job) {
  job.runner->set_program_end(
      [](void* context) {
        Job& ended = *static_cast<Job*>(context);
        program_end(*ended.files, *ended.host);
      },
      &job);
  run_statements<Job>(job_statements, job, *job.runner);
  // Statement 40 ends the process; the list has no way past it.
  job.host->exit_process(0);
}

}  // namespace cid

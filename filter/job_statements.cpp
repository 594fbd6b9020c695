#include "filter/job_statements.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "filter/job_notes.h"
#include "filter/queries.h"
#include "runtime/name_pattern.h"
#include "runtime/process_environment.h"
#include "runtime/string_primitives.h"
#include "runtime/text_files.h"

namespace cid {

namespace {
Status start_program(Job& job);                   // 0
Status resume_next_on_failure(Job& job);          // 1
Status read_node_suffix(Job& job);                // 2
Status read_command_tail(Job& job);               // 3
Result<bool> tail_selects_single_node(Job& job);  // 4
Status drop_node_suffix(Job& job);                // 5
Status name_backup(Job& job);                     // 6
Status name_batch_file(Job& job);                 // 7
Status delete_old_backup(Job& job);               // 8
Status turn_batch_into_backup(Job& job);          // 9
Status open_backup(Job& job);                     // 10
Status read_caller_line(Job& job);                // 11
Status close_backup(Job& job);                    // 12
Status create_batch_file(Job& job);               // 37
Status write_output_line(Job& job);               // 38
Status close_batch_file(Job& job);                // 39
Status end_program(Job& job);                     // 40
}  // namespace

// The job runs these three lists in order: statements 0 to 12, the caller-line rewrite (13 to
// 36, caller_line_rewrite.h) and statements 37 to 40. A statement changed since the job's first
// version is `mended`, and its note (job_notes.h) says how.
// One entry a line, so that the table reads as one: clang-format would break the entries up.
// clang-format off
constexpr std::array<JobStatement, 13> job_statements_before_rewrite = {{
    {.number = 0, .starts = Starts::line, .action = start_program, .mended = true},
    {.number = 1, .starts = Starts::line, .action = resume_next_on_failure},
    {.number = 2, .starts = Starts::line, .action = read_node_suffix, .mended = true},
    {.number = 3, .starts = Starts::line, .action = read_command_tail},
    {.number = 4, .starts = Starts::line, .condition = tail_selects_single_node, .false_target = 6},
    {.number = 5, .starts = Starts::then_part, .action = drop_node_suffix},
    {.number = 6, .starts = Starts::line, .action = name_backup},
    {.number = 7, .starts = Starts::line, .action = name_batch_file},
    {.number = 8, .starts = Starts::line, .action = delete_old_backup, .mended = true},
    {.number = 9, .starts = Starts::line, .action = turn_batch_into_backup, .mended = true},
    {.number = 10, .starts = Starts::line, .action = open_backup, .mended = true},
    {.number = 11, .starts = Starts::line, .action = read_caller_line, .mended = true},
    {.number = 12, .starts = Starts::line, .action = close_backup},
}};
// clang-format on

// One entry a line, so that the table reads as one: clang-format would break the entries up.
// clang-format off
constexpr std::array<JobStatement, 4> job_statements_after_rewrite = {{
    {.number = 37, .starts = Starts::line, .action = create_batch_file, .mended = true},
    {.number = 38, .starts = Starts::line, .action = write_output_line},
    {.number = 39, .starts = Starts::line, .action = close_batch_file, .mended = true},
    {.number = 40, .starts = Starts::line, .action = end_program},
}};
// clang-format on

namespace {
constexpr Integer caller_file = 1;
constexpr Integer backup_block_size = 128;

Result<Text> node_file_name(Job& job, std::string_view extension) {
  // Without the suffix the name would be the single node's, another node's file.
  if (job.program.variables.suffix_lost) return RuntimeError{error::bad_file_name};
  StringStorage& storage = job.program.storage;
  const Result<Text> stem = concat_text(storage, "DIZUR", job.program.variables.node_suffix);
  if (!stem.ok()) return stem.failure();
  return concat_text(storage, *stem, extension);
}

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
  Result<Text> suffix = get_environment(job.program.storage, job.host, "TASK");
  job.program.variables.suffix_lost = !suffix.ok();
  return assign_text(job.program.variables.node_suffix, std::move(suffix));
}

Status read_command_tail(Job& job) {
  const Result<Text> tail = get_command_tail(job.program.storage, job.host);
  if (!tail.ok()) return tail.status();
  return assign_text(job.program.variables.command_tail, upper_text(job.program.storage, *tail));
}

Result<bool> tail_selects_single_node(Job& job) {
  return text_equal(job.program.variables.command_tail, "S");
}

Status drop_node_suffix(Job& job) {
  job.program.variables.suffix_lost = false;
  return assign_text(job.program.variables.node_suffix, Text());
}

Status name_backup(Job& job) {
  return assign_text(job.program.variables.backup_name, node_file_name(job, ".BAK"));
}

Status name_batch_file(Job& job) {
  return assign_text(job.program.variables.batch_name, node_file_name(job, ".BAT"));
}

// A node's names stay in the folder the run works in: a suffix with a ".." folder in it makes a
// bad name for every step that would use it, so that nothing outside is deleted, renamed, read or
// made.
Status check_stays_in_folder(const Job& job, std::string_view name) {
  if (job.files.has_parent_folder(name)) return RuntimeError{error::bad_file_name};
  return {};
}

// Whether the backup holds the only copy of the last batch content: the batch file holds nothing
// (it is missing, empty, or no file at all) and a backup file stands. A run stopped between its
// rename and its write leaves exactly that. The look at the batch file is the one its rename makes
// (the platform keeps it), and a missing one shows in the folder's listing, so a steady run makes
// no call for it.
Result<bool> backup_holds_only_copy(Job& job) {
  ProgramVariables& v = job.program.variables;
  const Result<FileLook> batch = job.files.look_at(v.batch_name);
  if (!batch.ok()) return batch.status();
  if (batch->kind == FileLook::Kind::file) {
    v.batch_size = batch->size;
    if (batch->size != 0) return false;
    v.batch_empty = true;
  }
  const Result<FileLook> backup = job.files.look_at(v.backup_name);
  if (!backup.ok()) return backup.status();
  if (backup->kind == FileLook::Kind::other) return false;
  if (backup->kind == FileLook::Kind::file) {
    v.backup_size = backup->size;
    return true;
  }
  // A look that found nothing where the folder's listing shows the backup cannot be trusted.
  return job.files.entry_exists(v.backup_name);
}

// A suffix holding "*" or "?" would make the name a pattern that deletes other nodes' backups.
// A backup that holds the only copy of the last batch content is kept; when the run cannot tell,
// it is kept too.
Status delete_old_backup(Job& job) {
  ProgramVariables& v = job.program.variables;
  const Text& backup_name = v.backup_name;
  if (has_wildcards(backup_name)) return RuntimeError{error::bad_file_name};
  if (Status checked = check_stays_in_folder(job, backup_name); !checked.ok()) return checked;
  const Result<bool> only_copy = backup_holds_only_copy(job);
  if (!only_copy.ok()) return only_copy.status();
  if (*only_copy) {
    v.backup_kept = true;
    return RuntimeError{error::name_exists};
  }
  return job.files.delete_file(backup_name);
}

Status turn_batch_into_backup(Job& job) {
  ProgramVariables& v = job.program.variables;
  for (const Text* name : {&v.batch_name, &v.backup_name}) {
    if (Status checked = check_stays_in_folder(job, *name); !checked.ok()) return checked;
  }
  if (v.backup_kept) return RuntimeError{error::name_exists};
  if (Status renamed = job.files.rename_file(v.batch_name, v.backup_name); !renamed.ok()) {
    return renamed;
  }
  v.batch_rotated = true;
  v.backup_size = v.batch_size;
  return {};
}

Status open_backup(Job& job) {
  const Text& backup_name = job.program.variables.backup_name;
  if (Status checked = check_stays_in_folder(job, backup_name); !checked.ok()) return checked;
  return job.files.open_input(backup_name, caller_file, backup_block_size);
}

// A read that met the end of the backup before the size the run saw lost bytes, as a share that
// reconnects may answer: that is a failed read, not a short or an empty line. A line that is read,
// a backup that is truly empty and a line too long to be held are what the backup holds.
Status read_caller_line(Job& job) {
  ProgramVariables& v = job.program.variables;
  Result<Text> line = job.files.read_line(caller_file);
  const bool read = line.ok() || line.error_number() == error::past_end;
  if (read && v.backup_size) {
    const std::optional<std::uint32_t> end = job.files.end_that_stopped_line(caller_file);
    if (end && *end < *v.backup_size) return RuntimeError{error::io_failure};
  }
  if (read || line.error_number() == error::text_too_long) v.backup_line_read = true;
  return assign_text(v.caller_line, std::move(line));
}

Status close_backup(Job& job) { return job.files.close_file(caller_file); }

// A backup whose first line could not be read goes back under the batch file's name, which the
// rename never replaces, so that the folder is as it was before the run and the next run reads it
// again; no batch file is made from a line that was not read.
Status put_backup_back(Job& job) {
  ProgramVariables& v = job.program.variables;
  if (Status renamed = job.files.rename_file(v.backup_name, v.batch_name); !renamed.ok()) {
    return renamed;
  }
  v.batch_rotated = false;
  return RuntimeError{error::io_failure};
}

// Whether the batch file may be written over though it did not become the backup: it is the empty
// one beside a backup that statement 8 kept, and still empty.
Result<bool> batch_file_may_be_replaced(Job& job) {
  const ProgramVariables& v = job.program.variables;
  if (!v.backup_kept) {
    const Result<bool> present = job.files.entry_exists(v.batch_name);
    if (!present.ok()) return present.status();
    return !*present;
  }
  const Result<FileLook> batch = job.files.look_at(v.batch_name);
  if (!batch.ok()) return batch.status();
  return batch->kind == FileLook::Kind::none ||
         (v.batch_empty && batch->kind == FileLook::Kind::file && batch->size == 0);
}

// The content of a batch file that did not become the backup would be lost: a file that stands
// under its name, or one that cannot be told not to, is left as it is.
Status create_batch_file(Job& job) {
  ProgramVariables& v = job.program.variables;
  if (Status checked = check_stays_in_folder(job, v.batch_name); !checked.ok()) return checked;
  if (v.backup_size && !v.backup_line_read) return put_backup_back(job);
  if (!v.batch_rotated) {
    const Result<bool> free = batch_file_may_be_replaced(job);
    if (!free.ok()) return free.status();
    if (!*free) return RuntimeError{error::access_error};
  }
  if (Status opened = job.files.open_output(v.batch_name, caller_file); !opened.ok()) {
    return opened;
  }
  v.batch_made = true;
  return {};
}

Status write_output_line(Job& job) {
  ProgramVariables& v = job.program.variables;
  if (Status written = job.files.write_line(caller_file, v.output_line); !written.ok()) {
    return written;
  }
  v.line_written = v.batch_made;
  return {};
}

// A new batch file that did not get the whole line would be the next run's previous content: the
// run removes the file it made, as the backup holds the content it was made from.
Status close_batch_file(Job& job) {
  const ProgramVariables& v = job.program.variables;
  const Status closed = job.files.close_file(caller_file);
  if (!v.batch_made || (v.line_written && closed.ok())) return closed;
  const Status removed = job.files.delete_file(v.batch_name);
  return closed.ok() ? removed : closed;
}

Status end_program(Job& job) {
  if (Status checked = job.runner.check_no_active_failure(); !checked.ok()) return checked;
  program_end(job.files);
  job.runner.end_run();
  return {};
}

}  // namespace

constexpr StatementList<Job> file_naming_statements =
    statements_between(job_statements_before_rewrite, 1, 7);
constexpr StatementList<Job> caller_line_reading_statements =
    statements_between(job_statements_before_rewrite, 10, 12);

void run_job(Job& job) noexcept {
  run_statements<Job>(job_statements_before_rewrite, job, job.runner);
  run_statements<Program>(caller_line_rewrite, job.program, job.runner);
  run_statements<Job>(job_statements_after_rewrite, job, job.runner);
}

// The tables are checked once every statement above them is defined: the compiler then knows
// that each one has an address.
static_assert(well_formed(job_statements_before_rewrite));
static_assert(well_formed(job_statements_after_rewrite));
static_assert(notes_well_formed(job_notes_before_rewrite, job_statements_before_rewrite));
static_assert(notes_well_formed(job_notes_after_rewrite, job_statements_after_rewrite));
static_assert(job_statements_before_rewrite.back().number == 12);
static_assert(job_statements_after_rewrite.front().number == 37);
static_assert(file_naming_statements.front().action == resume_next_on_failure &&
              file_naming_statements.back().action == name_batch_file);
static_assert(caller_line_reading_statements.front().action == open_backup &&
              caller_line_reading_statements.back().action == close_backup);
static_assert(statement_numbered(job_statements_before_rewrite, caller_line_statement).action ==
              read_caller_line);
static_assert(statement_numbered(job_statements_after_rewrite, output_line_statement).action ==
              write_output_line);

}  // namespace cid

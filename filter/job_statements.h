#pragma once

#include <array>

#include "filter/caller_line_rewrite.h"
#include "filter/job.h"
#include "support/statement_runner.h"

namespace cid {

namespace job {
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
}  // namespace job

using JobStatement = Statement<Job>;

// The job runs these three lists in order: statements 0 to 12, the caller-line rewrite (13 to
// 36, caller_line_rewrite.h) and statements 37 to 40. Every departure from the program as first
// laid out is named where it happens.
// The table keeps one entry a line, to be read beside the program's lines.
// clang-format off
inline constexpr std::array<JobStatement, 13> job_statements_before_rewrite = {{
    {.number = 0, .starts = Starts::line, .action = job::start_program,
     .mended = "a command tail that asks for help or the version is answered on standard output, "
               "and the run ends there without touching a file"},
    {.number = 1, .starts = Starts::line, .action = job::resume_next_on_failure},
    {.number = 2, .starts = Starts::line, .action = job::read_node_suffix},
    {.number = 3, .starts = Starts::line, .action = job::read_command_tail},
    {.number = 4, .starts = Starts::line, .condition = job::tail_selects_single_node, .false_target = 6},
    {.number = 5, .starts = Starts::then_part, .action = job::drop_node_suffix},
    {.number = 6, .starts = Starts::line, .action = job::name_backup},
    {.number = 7, .starts = Starts::line, .action = job::name_batch_file},
    {.number = 8, .starts = Starts::line, .action = job::delete_old_backup,
     .mended = "a backup name that holds \"*\" or \"?\" fails with 64 and deletes nothing, instead "
               "of deleting every backup it matches, other nodes' too"},
    {.number = 9, .starts = Starts::line, .action = job::turn_batch_into_backup,
     .mended = "notes that the batch file has become the backup, for statement 37"},
    {.number = 10, .starts = Starts::line, .action = job::open_backup},
    {.number = 11, .starts = Starts::line, .action = job::read_caller_line},
    {.number = 12, .starts = Starts::line, .action = job::close_backup},
}};
// clang-format on
static_assert(well_formed(job_statements_before_rewrite));

// The table keeps one entry a line, to be read beside the program's lines.
// clang-format off
inline constexpr std::array<JobStatement, 4> job_statements_after_rewrite = {{
    {.number = 37, .starts = Starts::line, .action = job::create_batch_file,
     .mended = "a batch file that did not become the backup is left as it is (75), instead of being "
               "emptied and given the rewrite of the stale backup"},
    {.number = 38, .starts = Starts::line, .action = job::write_output_line},
    {.number = 39, .starts = Starts::line, .action = job::close_batch_file},
    {.number = 40, .starts = Starts::line, .action = job::end_program},
}};
// clang-format on
static_assert(well_formed(job_statements_after_rewrite));

// The three lists follow one another without a gap.
static_assert(job_statements_before_rewrite.back().number + 1 ==
              caller_line_rewrite.front().number);
static_assert(caller_line_rewrite.back().number + 1 == job_statements_after_rewrite.front().number);

// Runs the job from statement 0 until statement 40 or the fatal path ends it.
void run_job(Job& job) noexcept;

}  // namespace cid

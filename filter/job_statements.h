#pragma once

#include <array>
#include <cstddef>

#include "filter/caller_line_rewrite.h"
#include "filter/job.h"

namespace cid {

namespace job {
void start_program(Job& job);             // 0
void resume_next_on_failure(Job& job);    // 1
void read_node_suffix(Job& job);          // 2
void read_command_tail(Job& job);         // 3
bool tail_selects_single_node(Job& job);  // 4
void drop_node_suffix(Job& job);          // 5
void name_backup(Job& job);               // 6
void name_batch_file(Job& job);           // 7
void delete_old_backup(Job& job);         // 8
void turn_batch_into_backup(Job& job);    // 9
void open_backup(Job& job);               // 10
void read_caller_line(Job& job);          // 11
void close_backup(Job& job);              // 12
void create_batch_file(Job& job);         // 37
void write_output_line(Job& job);         // 38
void close_batch_file(Job& job);          // 39
void end_program(Job& job);               // 40
}  // namespace job

inline constexpr std::array<JobStatement, 13> job_statements_before_rewrite = {{
    {.number = 0, .starts = Starts::line, .action = job::start_program},
    {.number = 1, .starts = Starts::line, .action = job::resume_next_on_failure},
    {.number = 2, .starts = Starts::line, .action = job::read_node_suffix},
    {.number = 3, .starts = Starts::line, .action = job::read_command_tail},
    {.number = 4, .starts = Starts::line, .condition = job::tail_selects_single_node, .false_target = 6},
    {.number = 5, .starts = Starts::then_part, .action = job::drop_node_suffix},
    {.number = 6, .starts = Starts::line, .action = job::name_backup},
    {.number = 7, .starts = Starts::line, .action = job::name_batch_file},
    {.number = 8, .starts = Starts::line, .action = job::delete_old_backup},
    {.number = 9, .starts = Starts::line, .action = job::turn_batch_into_backup},
    {.number = 10, .starts = Starts::line, .action = job::open_backup},
    {.number = 11, .starts = Starts::line, .action = job::read_caller_line},
    {.number = 12, .starts = Starts::line, .action = job::close_backup},
}};

inline constexpr std::array<JobStatement, 4> job_statements_after_rewrite = {{
    {.number = 37, .starts = Starts::line, .action = job::create_batch_file},
    {.number = 38, .starts = Starts::line, .action = job::write_output_line},
    {.number = 39, .starts = Starts::line, .action = job::close_batch_file},
    {.number = 40, .starts = Starts::line, .action = job::end_program},
}};

namespace detail {
template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<JobStatement, A + B + C> join(const std::array<JobStatement, A>& a,
                                                   const std::array<JobStatement, B>& b,
                                                   const std::array<JobStatement, C>& c) {
  std::array<JobStatement, A + B + C> all{};
  std::size_t at = 0;
  for (const JobStatement& s : a) all[at++] = s;
  for (const JobStatement& s : b) all[at++] = s;
  for (const JobStatement& s : c) all[at++] = s;
  return all;
}
}  // namespace detail

// The whole job, statement 0 to statement 40, in the order it runs.
inline constexpr auto job_statements = detail::join(
    job_statements_before_rewrite, caller_line_rewrite, job_statements_after_rewrite);

// Runs the job from statement 0; statement 40 ends the process.
void run_job(Job& job);

}  // namespace cid

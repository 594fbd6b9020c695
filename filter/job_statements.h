#pragma once

#include <array>
#include <span>
#include <string_view>

#include "filter/caller_line_rewrite.h"
#include "filter/job.h"
#include "runtime/statement_runner.h"

namespace cid {

using JobStatement = Statement<Job>;

// The job runs three lists in order: statements 0 to 12, the caller-line rewrite (13 to 36,
// caller_line_rewrite.h) and statements 37 to 40. The tables, with the statements beside them, are
// in job_statements.cpp; what the job knows of each statement beyond that is in job_notes.h.
extern const std::array<JobStatement, 13> job_statements_before_rewrite;
extern const std::array<JobStatement, 4> job_statements_after_rewrite;

// The parts of the job that the call log and the explain tool name: statements 1 to 7, which take
// TASK and the command tail and name the node's files; statements 10 to 12, which open the backup,
// read its first line into caller_line and close it; and the statements that complete
// caller_line and output_line. Each is checked against the tables when the program is compiled.
extern const StatementList<Job> file_naming_statements;
extern const StatementList<Job> caller_line_reading_statements;
inline constexpr int caller_line_statement = 11;
inline constexpr int output_line_statement = 38;

// Runs the job from statement 0 until statement 40 or the fatal path ends it.
void run_job(Job& job) noexcept;

}  // namespace cid

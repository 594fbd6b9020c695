#pragma once

#include <array>

#include "filter/caller_line_rewrite.h"
#include "filter/job.h"
#include "support/statement_runner.h"

namespace cid {

using JobStatement = Statement<Job>;

// The job runs three lists in order: statements 0 to 12, the caller-line rewrite (13 to 36,
// caller_line_rewrite.h) and statements 37 to 40. The tables, with the statements beside them and
// each change since the job's first version in its entry's `mended`, are in job_statements.cpp.
extern const std::array<JobStatement, 13> job_statements_before_rewrite;
extern const std::array<JobStatement, 4> job_statements_after_rewrite;

// Runs the job from statement 0 until statement 40 or the fatal path ends it.
void run_job(Job& job) noexcept;

}  // namespace cid

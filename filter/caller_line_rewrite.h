#pragma once

#include <array>

#include "filter/job.h"
#include "support/statement_runner.h"

namespace cid {

using RewriteStatement = Statement<Program>;

// Statements 13 to 36: from caller_line to output_line, on the program's variables alone. The
// table, with the statements beside it, is in caller_line_rewrite.cpp.
extern const std::array<RewriteStatement, 23> caller_line_rewrite;

}  // namespace cid

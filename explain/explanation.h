#pragma once

#include <string_view>
#include <vector>

#include "filter/job.h"
#include "support/runtime_error.h"

namespace cid::explain {

struct StatementFailure {
  int statement;
  ErrorNumber error_number;
};

// What the filter's statements made of one caller line: the variables afterwards, and each
// statement that failed, in the order they ran.
struct Explanation {
  ProgramVariables variables;
  std::vector<StatementFailure> failed;
};

// Runs the rewrite, statements 13 to 36, on `caller_line` over fresh variables. A line too long
// to be a text is taken as the filter's read takes it: statement 11 fails and the line is empty.
Explanation explain_caller_line(std::string_view caller_line);

// Reads the first line of the file `file_name` with the filter's own statements 10 to 12, as the
// filter reads its backup, then runs the rewrite on it. Only reads the file. The name must fit in
// a text (16366 bytes).
Explanation explain_batch_file(std::string_view file_name);

}  // namespace cid::explain

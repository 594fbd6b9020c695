#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "filter/job.h"
#include "runtime/statement_runner.h"

namespace cid {

using RewriteStatement = Statement<Program>;

// Statements 13 to 36: from caller_line to output_line, on the program's variables alone. The
// table, with the statements beside it, is in caller_line_rewrite.cpp.
extern const std::array<RewriteStatement, 23> caller_line_rewrite;
// The statement that takes the caller's number and withholds one that is no number (see below),
// which the explain tool names; checked against the table when the program is compiled.
inline constexpr int caller_number_statement = 23;

// The position of the first byte of a caller's number that no number holds, npos when there is
// none. A number holds digits, letters, "+", "-" and ".", and may end in blanks; any other byte
// would reach the command line that the node runs next (a separator, a redirection, a line end, a
// variable), so statement 23 withholds such a number.
std::size_t byte_outside_number(std::string_view number) noexcept;

}  // namespace cid

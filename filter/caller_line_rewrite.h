#pragma once

#include <array>

#include "filter/job.h"
#include "support/statement_runner.h"

namespace cid {

namespace rewrite {
Status replace_anonymous(Program& program);         // 13
Status find_date_marker(Program& program);          // 14
Result<bool> date_marker_found(Program& program);   // 15
Status take_line_prefix(Program& program);          // 16
Status take_caller_fields(Program& program);        // 17
Status find_number_marker(Program& program);        // 18
Status find_tag_end(Program& program);              // 19
Result<bool> tag_end_missing(Program& program);     // 20
Status end_tag_with_fields(Program& program);       // 21
Status head_from_prefix(Program& program);          // 22
Status take_caller_tag(Program& program);           // 23
Result<bool> date_marker_absent(Program& program);  // 25, 27, 29
Status head_from_whole_line(Program& program);      // 26
Status drop_not_available(Program& program);        // 28
Status tag_as_private_marker(Program& program);     // 30
Result<bool> tag_starts_with_p(Program& program);   // 31
Status tag_private(Program& program);               // 32
Result<bool> tag_starts_with_o(Program& program);   // 33
Status tag_out_of_area(Program& program);           // 34
Status join_head_and_tag(Program& program);         // 35
Status halve_blank_pairs(Program& program);         // 36
}  // namespace rewrite

using RewriteStatement = Statement<Program>;

// Statements 13 to 36: from caller_line to output_line, on the program's variables alone.
// Statement 24 ends the block that 15 opens and is no entry of its own. A false condition goes on
// at the statement number it names.
// The table keeps one entry a line, to be read beside the program's lines.
// clang-format off
inline constexpr std::array<RewriteStatement, 23> caller_line_rewrite = {{
    {.number = 13, .starts = Starts::line, .action = rewrite::replace_anonymous},
    {.number = 14, .starts = Starts::line, .action = rewrite::find_date_marker},
    {.number = 15, .starts = Starts::line, .condition = rewrite::date_marker_found, .false_target = 25},
    {.number = 16, .starts = Starts::line, .action = rewrite::take_line_prefix},
    {.number = 17, .starts = Starts::line, .action = rewrite::take_caller_fields},
    {.number = 18, .starts = Starts::line, .action = rewrite::find_number_marker},
    {.number = 19, .starts = Starts::line, .action = rewrite::find_tag_end},
    {.number = 20, .starts = Starts::line, .condition = rewrite::tag_end_missing, .false_target = 22},
    {.number = 21, .starts = Starts::then_part, .action = rewrite::end_tag_with_fields},
    {.number = 22, .starts = Starts::line, .action = rewrite::head_from_prefix},
    {.number = 23, .starts = Starts::line, .action = rewrite::take_caller_tag},
    {.number = 25, .starts = Starts::line, .condition = rewrite::date_marker_absent, .false_target = 27},
    {.number = 26, .starts = Starts::then_part, .action = rewrite::head_from_whole_line},
    {.number = 27, .starts = Starts::line, .condition = rewrite::date_marker_absent, .false_target = 29},
    {.number = 28, .starts = Starts::then_part, .action = rewrite::drop_not_available},
    {.number = 29, .starts = Starts::line, .condition = rewrite::date_marker_absent, .false_target = 31},
    {.number = 30, .starts = Starts::then_part, .action = rewrite::tag_as_private_marker},
    {.number = 31, .starts = Starts::line, .condition = rewrite::tag_starts_with_p, .false_target = 33},
    {.number = 32, .starts = Starts::then_part, .action = rewrite::tag_private},
    {.number = 33, .starts = Starts::line, .condition = rewrite::tag_starts_with_o, .false_target = 35},
    {.number = 34, .starts = Starts::then_part, .action = rewrite::tag_out_of_area},
    {.number = 35, .starts = Starts::line, .action = rewrite::join_head_and_tag},
    {.number = 36, .starts = Starts::line, .action = rewrite::halve_blank_pairs},
}};
// clang-format on
static_assert(well_formed(caller_line_rewrite));

}  // namespace cid

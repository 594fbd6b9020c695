#pragma once

#include <array>

#include "filter/job.h"

namespace cid {

namespace rewrite {
void replace_anonymous(Job& job);        // 13
void find_date_marker(Job& job);         // 14
bool date_marker_found(Job& job);        // 15
void take_line_prefix(Job& job);         // 16
void take_caller_fields(Job& job);       // 17
void find_number_marker(Job& job);       // 18
void find_tag_end(Job& job);             // 19
bool tag_end_missing(Job& job);          // 20
void end_tag_with_fields(Job& job);      // 21
void head_from_prefix(Job& job);         // 22
void take_caller_tag(Job& job);          // 23
bool date_marker_absent(Job& job);       // 25, 27, 29
void head_from_whole_line(Job& job);     // 26
void drop_not_available(Job& job);       // 28
void tag_as_private_marker(Job& job);    // 30
bool tag_starts_with_p(Job& job);        // 31
void tag_private(Job& job);              // 32
bool tag_starts_with_o(Job& job);        // 33
void tag_out_of_area(Job& job);          // 34
void join_head_and_tag(Job& job);        // 35
void halve_blank_pairs(Job& job);        // 36
}  // namespace rewrite

// Statements 13 to 36: from caller_line to output_line. Statement 24 ends the block that 15 opens
// and is no entry of its own. A false condition goes on at the statement number it names.
inline constexpr std::array<JobStatement, 23> caller_line_rewrite = {{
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

}  // namespace cid

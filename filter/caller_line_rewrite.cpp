#include "filter/caller_line_rewrite.h"

#include "support/string_primitives.h"

namespace cid::rewrite {

namespace {
// The tag starts 8 positions after the start of "_NMBR_=", so the one character right after the
// "=" is never part of it.
constexpr Integer tag_offset = 8;

Integer plus(Integer a, Integer b) { return static_cast<Integer>(a + b); }
}  // namespace

void replace_anonymous(Job& job) {
  replace_all(job.variables.caller_line, Text("ANONYMOUS"), Text("PRIVATE"));
}

void find_date_marker(Job& job) {
  ProgramVariables& v = job.variables;
  v.date_pos = find_text(1, v.caller_line, Text("_DATE_="));
}

bool date_marker_found(Job& job) { return job.variables.date_pos != 0; }

void take_line_prefix(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.line_prefix, left_text(v.caller_line, plus(v.date_pos, -1)));
}

void take_caller_fields(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.caller_fields, trim_leading_copies(v.caller_line, v.line_prefix));
}

void find_number_marker(Job& job) {
  ProgramVariables& v = job.variables;
  v.number_pos = find_text(1, v.caller_fields, Text("_NMBR_="));
}

void find_tag_end(Job& job) {
  ProgramVariables& v = job.variables;
  v.number_end = find_text(plus(v.number_pos, tag_offset), v.caller_fields, Text("_"));
}

bool tag_end_missing(Job& job) { return job.variables.number_end == 0; }

void end_tag_with_fields(Job& job) {
  ProgramVariables& v = job.variables;
  v.number_end = plus(text_length(v.caller_fields), 1);
}

void head_from_prefix(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.line_head, v.line_prefix);
}

void take_caller_tag(Job& job) {
  ProgramVariables& v = job.variables;
  const Integer start = plus(v.number_pos, tag_offset);
  const Integer count = static_cast<Integer>(v.number_end - v.number_pos - tag_offset);
  assign_text(v.caller_tag, trim_leading_blanks(mid_text(v.caller_fields, start, count)));
}

bool date_marker_absent(Job& job) { return job.variables.date_pos == 0; }

void head_from_whole_line(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.line_head, v.caller_line);
}

void drop_not_available(Job& job) {
  replace_all(job.variables.line_head, Text(" N/A"), Text(""));
}

void tag_as_private_marker(Job& job) { assign_text(job.variables.caller_tag, Text("P")); }

bool tag_starts_with_p(Job& job) {
  return text_equal(left_text(job.variables.caller_tag, 1), Text("P"));
}

void tag_private(Job& job) { assign_text(job.variables.caller_tag, Text(" PRIVATE")); }

bool tag_starts_with_o(Job& job) {
  return text_equal(left_text(job.variables.caller_tag, 1), Text("O"));
}

void tag_out_of_area(Job& job) { assign_text(job.variables.caller_tag, Text(" OUT_OF_AREA")); }

void join_head_and_tag(Job& job) {
  ProgramVariables& v = job.variables;
  assign_text(v.output_line, concat_text(v.line_head, v.caller_tag));
}

void halve_blank_pairs(Job& job) {
  replace_all(job.variables.output_line, Text("  "), Text(" "));
}

}  // namespace cid::rewrite

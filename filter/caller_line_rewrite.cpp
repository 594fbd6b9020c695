#include "filter/caller_line_rewrite.h"

#include "support/string_primitives.h"

namespace cid::rewrite {

namespace {
// The tag starts 8 positions after the start of "_NMBR_=", so the one character right after the
// "=" is never part of it.
constexpr Integer tag_offset = 8;

Integer plus(Integer a, Integer b) noexcept { return static_cast<Integer>(a + b); }

// Whether the text's first character is `letter`; the test makes a text of that character first.
Result<bool> first_character_is(Program& program, const Text& text, std::string_view letter) {
  const Result<Text> first = left_text(program.storage, text, 1);
  if (!first.ok()) return first.failure();
  return text_equal(*first, letter);
}
}  // namespace

Status replace_anonymous(Program& program) {
  return replace_all(program.storage, program.variables.caller_line, "ANONYMOUS", "PRIVATE");
}

Status find_date_marker(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_integer(v.date_pos, find_text(1, v.caller_line, "_DATE_="));
}

Result<bool> date_marker_found(Program& program) { return program.variables.date_pos != 0; }

Status take_line_prefix(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.line_prefix,
                     left_text(program.storage, v.caller_line, plus(v.date_pos, -1)));
}

Status take_caller_fields(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.caller_fields,
                     trim_leading_copies(program.storage, v.caller_line, v.line_prefix));
}

Status find_number_marker(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_integer(v.number_pos, find_text(1, v.caller_fields, "_NMBR_="));
}

Status find_tag_end(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_integer(v.number_end,
                        find_text(plus(v.number_pos, tag_offset), v.caller_fields, "_"));
}

Result<bool> tag_end_missing(Program& program) { return program.variables.number_end == 0; }

Status end_tag_with_fields(Program& program) {
  ProgramVariables& v = program.variables;
  v.number_end = plus(text_length(v.caller_fields), 1);
  return {};
}

Status head_from_prefix(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.line_head, program.storage.copy_text(v.line_prefix));
}

Status take_caller_tag(Program& program) {
  ProgramVariables& v = program.variables;
  const Integer start = plus(v.number_pos, tag_offset);
  const Integer count = static_cast<Integer>(v.number_end - v.number_pos - tag_offset);
  const Result<Text> tag = mid_text(program.storage, v.caller_fields, start, count);
  if (!tag.ok()) return tag.status();
  return assign_text(v.caller_tag, trim_leading_blanks(program.storage, *tag));
}

Result<bool> date_marker_absent(Program& program) { return program.variables.date_pos == 0; }

Status head_from_whole_line(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.line_head, program.storage.copy_text(v.caller_line));
}

Status drop_not_available(Program& program) {
  return replace_all(program.storage, program.variables.line_head, " N/A", "");
}

Status tag_as_private_marker(Program& program) {
  return assign_text(program.variables.caller_tag, Text::constant("P"));
}

Result<bool> tag_starts_with_p(Program& program) {
  return first_character_is(program, program.variables.caller_tag, "P");
}

Status tag_private(Program& program) {
  return assign_text(program.variables.caller_tag, Text::constant(" PRIVATE"));
}

Result<bool> tag_starts_with_o(Program& program) {
  return first_character_is(program, program.variables.caller_tag, "O");
}

Status tag_out_of_area(Program& program) {
  return assign_text(program.variables.caller_tag, Text::constant(" OUT_OF_AREA"));
}

Status join_head_and_tag(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.output_line, concat_text(program.storage, v.line_head, v.caller_tag));
}

Status halve_blank_pairs(Program& program) {
  return replace_all(program.storage, program.variables.output_line, "  ", " ");
}

}  // namespace cid::rewrite

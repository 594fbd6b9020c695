#include "filter/caller_line_rewrite.h"

#include <utility>

#include "filter/job_notes.h"
#include "runtime/string_primitives.h"

namespace cid {

namespace {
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
Status take_caller_number(Program& program);        // 23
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
}  // namespace

// Statements 13 to 36. Statement 24 ends the block that 15 opens and is no entry of its own. A
// false condition goes on at the statement number it names.
// One entry a line, so that the table reads as one: clang-format would break the entries up.
// clang-format off
constexpr std::array<RewriteStatement, 23> caller_line_rewrite = {{
    {.number = 13, .starts = Starts::line, .action = replace_anonymous},
    {.number = 14, .starts = Starts::line, .action = find_date_marker},
    {.number = 15, .starts = Starts::line, .condition = date_marker_found, .false_target = 25},
    {.number = 16, .starts = Starts::line, .action = take_line_prefix},
    {.number = 17, .starts = Starts::line, .action = take_caller_fields},
    {.number = 18, .starts = Starts::line, .action = find_number_marker},
    {.number = 19, .starts = Starts::line, .action = find_tag_end},
    {.number = 20, .starts = Starts::line, .condition = tag_end_missing, .false_target = 22},
    {.number = 21, .starts = Starts::then_part, .action = end_tag_with_fields},
    {.number = 22, .starts = Starts::line, .action = head_from_prefix},
    {.number = 23, .starts = Starts::line, .action = take_caller_number, .mended = true},
    {.number = 25, .starts = Starts::line, .condition = date_marker_absent, .false_target = 27},
    {.number = 26, .starts = Starts::then_part, .action = head_from_whole_line},
    {.number = 27, .starts = Starts::line, .condition = date_marker_absent, .false_target = 29},
    {.number = 28, .starts = Starts::then_part, .action = drop_not_available},
    {.number = 29, .starts = Starts::line, .condition = date_marker_absent, .false_target = 31},
    {.number = 30, .starts = Starts::then_part, .action = tag_as_private_marker},
    {.number = 31, .starts = Starts::line, .condition = tag_starts_with_p, .false_target = 33},
    {.number = 32, .starts = Starts::then_part, .action = tag_private},
    {.number = 33, .starts = Starts::line, .condition = tag_starts_with_o, .false_target = 35},
    {.number = 34, .starts = Starts::then_part, .action = tag_out_of_area},
    {.number = 35, .starts = Starts::line, .action = join_head_and_tag},
    {.number = 36, .starts = Starts::line, .action = halve_blank_pairs},
}};
// clang-format on

namespace {

// The tag starts 8 positions after the start of "_NMBR_=", so the one character right after the
// "=" is never part of it.
constexpr Integer tag_offset = 8;

// The cast narrows without a check, so the sum must fit an Integer; the callers add small offsets
// to text positions and lengths.
Integer plus(Integer a, Integer b) noexcept { return static_cast<Integer>(a + b); }

// Whether the text's first character is `letter`; the test makes a text of that character first.
Result<bool> first_character_is(Program& program, const Text& text, std::string_view letter) {
  const Result<Text> first = left_text(program.storage, text, 1);
  // A failure here is one of the condition itself and must not be taken for "no match".
  if (!first.ok()) return first.failure();
  return text_equal(*first, letter);
}

Status replace_anonymous(Program& program) {
  // Runs before the markers are looked for, because each replacement shortens the line by two
  // characters and would shift positions already found. A caller named ANONYMOUS thereby gets a
  // tag that starts with P.
  return replace_all(program.storage, program.variables.caller_line, "ANONYMOUS", "PRIVATE");
}

Status find_date_marker(Program& program) {
  ProgramVariables& v = program.variables;
  // Positions count from 1, which leaves 0 free to mean that the marker is absent. The match is
  // exact, so "_date_=" is not found.
  return assign_integer(v.date_pos, find_text(1, v.caller_line, "_DATE_="));
}

Result<bool> date_marker_found(Program& program) { return program.variables.date_pos != 0; }

Status take_line_prefix(Program& program) {
  ProgramVariables& v = program.variables;
  // Statement 15 lets control come here with date_pos at least 1, so the count is not negative; a
  // marker at the very start gives an empty prefix.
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
  // Counts within caller_fields, not within caller_line, as number_end does too.
  return assign_integer(v.number_pos, find_text(1, v.caller_fields, "_NMBR_="));
}

Status find_tag_end(Program& program) {
  ProgramVariables& v = program.variables;
  // Starts at the tag itself, so that the underscores of "_NMBR_=" are not taken for its end. The
  // start may lie past the end of the text: for "_DATE_=0612 _NMBR_=" it is 21 in 19 characters,
  // and the result is 0.
  return assign_integer(v.number_end,
                        find_text(plus(v.number_pos, tag_offset), v.caller_fields, "_"));
}

Result<bool> tag_end_missing(Program& program) { return program.variables.number_end == 0; }

Status end_tag_with_fields(Program& program) {
  ProgramVariables& v = program.variables;
  // One past the last character, the place where a closing "_" would stand, so that statement 23
  // can use one formula for both cases.
  v.number_end = plus(text_length(v.caller_fields), 1);
  return {};
}

Status head_from_prefix(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.line_head, program.storage.copy_text(v.line_prefix));
}

Status take_caller_number(Program& program) {
  ProgramVariables& v = program.variables;
  const Integer start = plus(v.number_pos, tag_offset);
  const Integer count = static_cast<Integer>(v.number_end - v.number_pos - tag_offset);
  const Result<Text> tag = mid_text(program.storage, v.caller_fields, start, count);
  if (!tag.ok()) return tag.status();
  Result<Text> number = trim_leading_blanks(program.storage, *tag);
  if (!number.ok()) return number.status();
  if (byte_outside_number(*number) == std::string_view::npos) {
    return assign_text(v.caller_tag, std::move(number));
  }
  // Both assignments take texts that exist already, so neither can fail.
  static_cast<void>(assign_text(v.withheld_number, std::move(number)));
  return assign_text(v.caller_tag, Text::constant("P"));
}

Result<bool> date_marker_absent(Program& program) { return program.variables.date_pos == 0; }

Status head_from_whole_line(Program& program) {
  ProgramVariables& v = program.variables;
  return assign_text(v.line_head, program.storage.copy_text(v.caller_line));
}

Status drop_not_available(Program& program) {
  // The blank goes with the word: "RUN N/A  X N/A" becomes "RUN  X".
  return replace_all(program.storage, program.variables.line_head, " N/A", "");
}

Status tag_as_private_marker(Program& program) {
  // Not the final text: statement 31 finds the P and 32 puts the full word in its place.
  return assign_text(program.variables.caller_tag, Text::constant("P"));
}

Result<bool> tag_starts_with_p(Program& program) {
  return first_character_is(program, program.variables.caller_tag, "P");
}

Status tag_private(Program& program) {
  // The leading blank parts the word from the head; if the head already ends in a blank, statement
  // 36 makes one of the two. It also keeps statement 33 from matching, since the tag no longer
  // starts with a letter.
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
  // Fails with error 15 when both together pass the longest text; output_line then keeps its
  // value.
  return assign_text(v.output_line, concat_text(program.storage, v.line_head, v.caller_tag));
}

Status halve_blank_pairs(Program& program) {
  // One pass that does not look at its own result again, so a run of blanks is halved, rounding
  // up, and not cut to one: 5 blanks become 3.
  return replace_all(program.storage, program.variables.output_line, "  ", " ");
}

}  // namespace

std::size_t byte_outside_number(std::string_view number) noexcept {
  const std::size_t last = number.find_last_not_of(' ');
  if (last == std::string_view::npos) return last;
  for (std::size_t at = 0; at <= last; ++at) {
    const char byte = number[at];
    const bool in_number = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '+' || byte == '-' ||
                           byte == '.';
    if (!in_number) return at;
  }
  return std::string_view::npos;
}

// The tables are checked once every statement above them is defined: the compiler then knows
// that each one has an address.
static_assert(well_formed(caller_line_rewrite));
static_assert(notes_well_formed(caller_line_rewrite_notes, caller_line_rewrite));
static_assert(caller_line_rewrite.front().number == 13 && caller_line_rewrite.back().number == 36);
static_assert(statement_numbered(caller_line_rewrite, caller_number_statement).action ==
              take_caller_number);

}  // namespace cid

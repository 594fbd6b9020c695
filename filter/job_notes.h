#pragma once

#include <array>
#include <initializer_list>
#include <span>

#include "runtime/statement_runner.h"

namespace cid {

// What the job knows of its statements beyond what they do, which the explain tool words its
// reports from: a note a statement, in the order of the job's three lists (job_statements.cpp and
// caller_line_rewrite.cpp, where a static_assert checks each table against its list). A statement
// changed since the job's first version says how in its `mended`. Only the explain tool uses these
// tables, so that neither filter program holds their texts.

// One entry a line, so that the table reads as one: clang-format would break the entries up.
// clang-format off
inline constexpr std::array<StatementNote, 10> job_notes_before_rewrite = {{
    {.number = 0,
     .mended = "a command tail that asks for help or the version is answered on standard output, "
               "and the run ends there without touching a file"},
    {.number = 2,
     .mended = "a value too long to be held fails statements 6 and 7 with 64, so that no file "
               "is changed, instead of leaving the names those of the single node",
     .after_failure = "node_suffix stays empty and names no file, unless the tail selects the "
                      "single node"},
    {.number = 3,
     .after_failure = "command_tail stays empty"},
    {.number = 6,
     .after_failure = "backup_name stays empty, so the backup is neither deleted nor read"},
    {.number = 7,
     .after_failure = "batch_name stays empty, so no batch file is made"},
    {.number = 8,
     .mended = "a backup name that holds \"*\" or \"?\" fails with 64 and deletes nothing, instead "
               "of deleting every backup it matches, other nodes' too; so does one with a \"..\" "
               "folder, which would lead out of the run's folder, and one longer than 256 "
               "characters, which the text files no longer cut to another file's name; a symbolic "
               "link under the backup's name is no ordinary file and stays (53); when the batch "
               "file is missing or empty and a backup stands, an earlier run was stopped after its "
               "rename and the backup holds the only copy of the last batch content: it is kept "
               "(58) and read, where it was deleted and the caller's line lost",
     .after_failure = "the old backup stays",
     .normal_failures = {{{error::file_not_found, "no backup yet, so there is none to delete"},
                          {error::name_exists,
                           "the batch file is missing or empty, so the backup holds the last "
                           "batch content: it is kept and read"}}}},
    {.number = 9,
     .mended = "notes that the batch file has become the backup, for statement 37; names with a "
               "\"..\" folder fail with 64 and nothing is renamed; a symbolic link under the batch "
               "file's name is not renamed (58); nothing is renamed over a backup that statement 8 "
               "kept (58)",
     .after_failure = "the batch file stays under its name and does not become the backup, so "
                      "that no backup is replaced: one that statement 8 kept, or one that stands "
                      "after it",
     .normal_failures = {{{error::file_not_found, "no batch file, so none becomes the backup"}}}},
    {.number = 10,
     .mended = "a backup name with a \"..\" folder, or longer than 255 characters, fails with 64 "
               "instead of opening a file outside the folder or under the name's first 255 "
               "characters; a symbolic link under the backup's name is not read (75), so nothing it "
               "leads to reaches the new batch file",
     .after_failure = "the file is not open, so no line is read",
     .normal_failures = {{{error::file_not_found,
                           "no backup to read, so the caller line stays empty"}}}},
    {.number = 11,
     .mended = "an end of the backup that comes before the end of its first line, where its size "
               "says there are more bytes, fails with 57: a read that lost bytes is no short or "
               "empty line",
     .after_failure = "caller_line stays empty",
     .normal_failures = {{{error::not_open, "no backup is open, so the caller line stays empty"},
                          {error::past_end, "the backup is empty, so the caller line stays empty"}}}},
    {.number = 12,
     .after_failure = "the file is released all the same"},
}};
// clang-format on

// One entry a line, so that the table reads as one: clang-format would break the entries up.
// clang-format off
inline constexpr std::array<StatementNote, 17> caller_line_rewrite_notes = {{
    {.number = 13,
     .after_failure = "caller_line keeps every \"ANONYMOUS\""},
    {.number = 14,
     .after_failure = "date_pos stays 0: the line counts as one without caller ID"},
    {.number = 16,
     .after_failure = "line_prefix stays empty"},
    {.number = 17,
     .after_failure = "caller_fields stays empty"},
    {.number = 18,
     .after_failure = "number_pos stays 0"},
    {.number = 19,
     .after_failure = "number_end stays 0"},
    {.number = 22,
     .after_failure = "line_head stays empty"},
    {.number = 23,
     .mended = "a number that holds a byte other than 0-9, A-Z, a-z, \"+\", \"-\" and \".\" (blanks at "
               "its end aside) is withheld: caller_tag becomes \"P\" and the line ends in "
               "\" PRIVATE\", so that a forged number adds nothing to the command the node runs",
     .after_failure = "caller_tag keeps its value, the empty text",
     .normal_failures = {{{error::bad_argument,
                           "no number after _NMBR_=, so caller_tag stays empty"}}}},
    {.number = 26,
     .after_failure = "line_head stays as it was"},
    {.number = 28,
     .after_failure = "line_head keeps every \" N/A\""},
    {.number = 30,
     .after_failure = "caller_tag stays as it was"},
    {.number = 31,
     .after_failure = "the test could not be made, so caller_tag becomes \" PRIVATE\" all the "
                      "same"},
    {.number = 32,
     .after_failure = "caller_tag stays as it was"},
    {.number = 33,
     .after_failure = "the test could not be made, so caller_tag becomes \" OUT_OF_AREA\" all "
                      "the same"},
    {.number = 34,
     .after_failure = "caller_tag stays as it was"},
    {.number = 35,
     .after_failure = "output_line stays empty: the new batch file gets an empty line"},
    {.number = 36,
     .after_failure = "output_line keeps its pairs of blanks"},
}};
// clang-format on

// One entry a line, so that the table reads as one: clang-format would break the entries up.
// clang-format off
inline constexpr std::array<StatementNote, 3> job_notes_after_rewrite = {{
    {.number = 37,
     .mended = "a batch file that did not become the backup, or a symbolic link under its name, is "
               "left as it is (75), instead of being emptied and given the rewrite of the stale "
               "backup; a batch name with a \"..\" folder, or longer than 255 characters, fails "
               "with 64 and nothing is made; the new batch file takes the mode, owner and group of "
               "the one that became the backup, instead of the mask's mode and the run's owner; "
               "an empty batch file beside a backup that statement 8 kept is written anew; when "
               "the backup's first line could not be read (a device error, or an end its size says "
               "is not there), no new batch file is made from it and the backup is put back under "
               "the batch file's name, which it never replaces (57 when it is back), so that the "
               "next run reads it again",
     .after_failure = "no new batch file is made; a batch file that did not become the backup is "
                      "left as it is, and a backup whose first line was not read is back under "
                      "the batch file's name"},
    {.number = 38,
     .after_failure = "the new batch file does not get the whole line, and statement 39 removes "
                      "it"},
    {.number = 39,
     .mended = "a new batch file that did not get the whole line, or whose close failed, is "
               "removed: the backup holds the content, and the next run reads it again, where the "
               "cut or empty file was kept and became the next run's backup",
     .after_failure = "the new batch file may not be complete, and is removed"},
}};
// clang-format on

// The note of statement `number`; nullptr for a statement of which no note is kept.
constexpr const StatementNote* note_of_statement(int number) noexcept {
  for (const std::span<const StatementNote> notes :
       {std::span<const StatementNote>(job_notes_before_rewrite),
        std::span<const StatementNote>(caller_line_rewrite_notes),
        std::span<const StatementNote>(job_notes_after_rewrite)}) {
    for (const StatementNote& note : notes) {
      if (note.number == number) return &note;
    }
  }
  return nullptr;
}

}  // namespace cid

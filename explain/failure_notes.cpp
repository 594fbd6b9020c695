/*
 * Turns a failed statement and its error number into words for an operator. failure_message first
 * looks for the exact pair among the normal outcomes, which become notes; any other failure is put
 * together from two separate tables, one keyed by error for the meaning and one by statement for
 * the consequence. The texts are string literals, so the views in the result stay valid for the
 * whole run of the program.
 */
#include "explain/failure_notes.h"

#include <algorithm>
#include <iterator>

namespace cid::explain {

namespace {

// Failures that a run meets in the ordinary course of things, with what they mean.
struct NormalOutcome {
  // Both numbers must match: statement 10 with file_not_found is a note, while 10 with
  // access_error is an ordinary failure.
  int statement;
  ErrorNumber error_number;
  std::string_view text;
};

constexpr NormalOutcome normal_outcomes[] = {
    {8, error::file_not_found, "no backup yet, so there is none to delete"},
    {9, error::file_not_found, "no batch file, so none becomes the backup"},
    {10, error::file_not_found, "no backup to read, so the caller line stays empty"},
    {11, error::not_open, "no backup is open, so the caller line stays empty"},
    {11, error::past_end, "the backup is empty, so the caller line stays empty"},
    {23, error::bad_argument, "no number after _NMBR_=, so caller_tag stays empty"},
};

// One row of a table, keyed by a statement number or by an error number.
template <class Key>
struct Note {
  Key key;
  std::string_view text;
};

// What each other failure leaves behind; the statements themselves decide it.
constexpr Note<int> statement_notes[] = {
    {2, "node_suffix stays empty: the names are those of the single node"},
    {3, "command_tail stays empty"},
    {6, "backup_name stays empty, so the backup is neither deleted nor read"},
    {7, "batch_name stays empty, so no batch file is made"},
    {8, "the old backup stays"},
    {9, "the batch file stays under its name and does not become the backup"},
    {10, "the file is not open, so no line is read"},
    {11, "caller_line stays empty"},
    {12, "the file is released all the same"},
    {13, "caller_line keeps every \"ANONYMOUS\""},
    {14, "date_pos stays 0: the line counts as one without caller ID"},
    {16, "line_prefix stays empty"},
    {17, "caller_fields stays empty"},
    {18, "number_pos stays 0"},
    {19, "number_end stays 0"},
    {22, "line_head stays empty"},
    {23, "caller_tag keeps its value, the empty text"},
    {26, "line_head stays as it was"},
    {28, "line_head keeps every \" N/A\""},
    {30, "caller_tag stays as it was"},
    {31, "the test could not be made, so caller_tag becomes \" PRIVATE\" all the same"},
    {32, "caller_tag stays as it was"},
    {33, "the test could not be made, so caller_tag becomes \" OUT_OF_AREA\" all the same"},
    {34, "caller_tag stays as it was"},
    {35, "output_line stays empty: the new batch file gets an empty line"},
    {36, "output_line keeps its pairs of blanks"},
    {37, "no new batch file is made; a batch file that did not become the backup is left as it is"},
    {38, "the new batch file does not get the whole line"},
    {39, "the new batch file may not be complete"},
};

// Worded to stand before a statement's note: disk_full at statement 38 is written as "disk full:
// the new batch file does not get the whole line".
constexpr Note<ErrorNumber> error_notes[] = {
    {error::bad_argument, "a negative length"},
    {error::out_of_memory, "out of memory"},
    {error::too_many_texts, "too many texts"},
    {error::text_too_long, "longer than 16366 characters"},
    {error::ending_while_handling, "the end came while a failure was handled"},
    {error::device_failure, "device failure"},
    {error::not_open, "file not open"},
    {error::file_not_found, "file not found"},
    {error::already_open, "file already open"},
    {error::io_failure, "input/output error"},
    {error::name_exists, "the new name exists"},
    {error::disk_full, "disk full"},
    {error::past_end, "nothing to read: the file is empty or starts with the end-of-data byte"},
    {error::bad_file_name, "bad file name"},
    {error::too_many_files, "too many files open"},
    {error::device_unavailable, "device unavailable"},
    {error::permission_denied, "permission denied"},
    {error::drive_not_ready, "drive not ready"},
    {error::media_error, "media error"},
    {error::access_error, "file access error: the entry is refused or stands in the way"},
    {error::path_not_found, "path not found"},
};

// The size of the table is deduced, so rows can be added freely. The first row with the key wins,
// so a second row for the same key would never be found; an absent key gives an empty view.
template <class Key, std::size_t size>
std::string_view find_note(const Note<Key> (&notes)[size], Key key) noexcept {
  const auto found = std::find_if(std::begin(notes), std::end(notes),
                                  [key](const Note<Key>& note) { return note.key == key; });
  return found != std::end(notes) ? found->text : std::string_view();
}

}  // namespace

FailureMessage failure_message(int statement, ErrorNumber error_number) noexcept {
  // The pairs go first because their statements also stand in statement_notes. For 11 with
  // text_too_long no pair matches, and the result is "longer than 16366 characters" with
  // "caller_line stays empty".
  for (const NormalOutcome& normal : normal_outcomes) {
    if (normal.statement == statement && normal.error_number == error_number) {
      return {.normal = true, .meaning = {}, .outcome = normal.text};
    }
  }
  // Either half may be empty: an error without a row is written as "error", and a statement
  // without a row, such as 1, leaves out the part after the colon.
  return {.normal = false,
          .meaning = find_note(error_notes, error_number),
          .outcome = find_note(statement_notes, statement)};
}

}  // namespace cid::explain

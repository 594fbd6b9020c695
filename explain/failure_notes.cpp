#include "explain/failure_notes.h"

#include <algorithm>
#include <iterator>

namespace cid::explain {

namespace {

template <class Key>
struct Note {
  Key key;
  std::string_view text;
};

// What each failure leaves in the variables, in an operator's words; the statements themselves
// decide it.
constexpr Note<int> statement_notes[] = {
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
};

constexpr Note<ErrorNumber> error_notes[] = {
    {error::bad_argument, "a negative length"},
    {error::out_of_memory, "out of memory"},
    {error::too_many_texts, "too many texts"},
    {error::text_too_long, "longer than 16366 characters"},
    {error::device_failure, "device failure"},
    {error::not_open, "file not open"},
    {error::file_not_found, "file not found"},
    {error::io_failure, "input/output error"},
    {error::past_end, "nothing to read: the file is empty or starts with the end-of-data byte"},
    {error::bad_file_name, "bad file name"},
    {error::too_many_files, "too many files open"},
    {error::device_unavailable, "device unavailable"},
    {error::permission_denied, "permission denied"},
    {error::drive_not_ready, "drive not ready"},
    {error::media_error, "media error"},
    {error::access_error, "file access error"},
    {error::path_not_found, "path not found"},
};

template <class Key, std::size_t size>
std::string_view find_note(const Note<Key> (&notes)[size], Key key) noexcept {
  const auto found = std::find_if(std::begin(notes), std::end(notes),
                                  [key](const Note<Key>& note) { return note.key == key; });
  return found != std::end(notes) ? found->text : std::string_view();
}

}  // namespace

std::string_view left_behind(int statement) noexcept {
  return find_note(statement_notes, statement);
}

std::string_view error_meaning(ErrorNumber error_number) noexcept {
  return find_note(error_notes, error_number);
}

}  // namespace cid::explain

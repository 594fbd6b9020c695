#include "explain/failure_notes.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "filter/job_notes.h"

namespace cid::explain {

namespace {

// What each error number is, in an operator's words.
struct ErrorNote {
  ErrorNumber error_number;
  std::string_view text;
};

constexpr ErrorNote error_notes[] = {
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

}  // namespace

FailureMessage failure_message(int statement, ErrorNumber error_number) noexcept {
  const StatementNote* note = note_of_statement(statement);
  const std::span<const NormalFailure> normal_failures =
      note != nullptr ? listed_normal_failures(*note) : std::span<const NormalFailure>();
  for (const NormalFailure& normal : normal_failures) {
    if (normal.error_number == error_number) {
      return {.normal = true, .meaning = {}, .outcome = normal.meaning};
    }
  }
  const auto known =
      std::find_if(std::begin(error_notes), std::end(error_notes),
                   [&](const ErrorNote& note) { return note.error_number == error_number; });
  return {.normal = false,
          .meaning = known != std::end(error_notes) ? known->text : std::string_view(),
          .outcome = note != nullptr ? note->after_failure : std::string_view()};
}

}  // namespace cid::explain

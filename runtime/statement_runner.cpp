#include "runtime/statement_runner.h"

#include <charconv>

#include "runtime/byte_views.h"

namespace cid {

FatalMessage::FatalMessage(ErrorNumber error_number, int location) noexcept {
  append("Error");
  append_with_sign_position(error_number);
  if (location != 0) {
    append(" at pgm-ctr:");
    append_with_sign_position(location);
  }
}

void FatalMessage::append(std::string_view part) noexcept {
  copy_bytes(part, bytes_.data() + length_);
  length_ += part.size();
}

// The numbers shown are never negative, so their sign position is always the blank.
void FatalMessage::append_with_sign_position(int number) noexcept {
  append(" ");
  char* const end =
      std::to_chars(bytes_.data() + length_, bytes_.data() + bytes_.size(), number).ptr;
  length_ = static_cast<std::size_t>(end - bytes_.data());
}

Status Runner::check_no_active_failure() const noexcept {
  if (handling_failure_) return RuntimeError{error::ending_while_handling};
  return {};
}

void Runner::report_fatal_error(ErrorNumber error_number, int location) noexcept {
  handling_failure_ = false;
  hooks_.end_after_fatal_error(error_number, location, FatalMessage(error_number, location).text());
  ended_ = true;
}

std::size_t Runner::handle_failure(ErrorNumber error_number, int statement, std::size_t index,
                                   std::size_t list_size) noexcept {
  const bool fatal = error_number >= error::first_fatal || handling_failure_ ||
                     failure_handler_ == FailureHandler::none;
  if (fatal) {
    report_fatal_error(error_number, statement);
    return list_size;
  }
  // The texts the entry had computed but not stored were released as its outcome came back.
  handling_failure_ = true;
  hooks_.failure_trapped(statement, error_number);
  handling_failure_ = false;
  return index + 1;
}

}  // namespace cid

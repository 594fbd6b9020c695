#include "support/statement_runner.h"

#include <cstdlib>
#include <string>

#include "support/process_host.h"

namespace cid {

namespace {
// The numbers shown are never negative, so their sign position is always the blank.
void append_with_sign_position(std::string& message, std::size_t number) {
  message += ' ';
  message += std::to_string(number);
}
}  // namespace

std::string fatal_message(ErrorNumber error_number, std::size_t location) {
  std::string message = "Error";
  append_with_sign_position(message, error_number);
  if (location != 0) {
    message += " at pgm-ctr:";
    append_with_sign_position(message, location);
  }
  return message;
}

void Runner::check_no_active_failure() const {
  if (handling_failure_) raise(error::ending_while_handling);
}

void Runner::report_fatal_error(ErrorNumber error_number, std::size_t location) {
  handling_failure_ = false;
  host_.write_display(fatal_message(error_number, location));
  if (program_end_ != nullptr) program_end_(program_end_context_);
  // The program end closes the files and ends the process; should it come back, end it here.
  host_.exit_process(0);
  // Not reached; the compiler does not carry the end's noreturn through the virtual call.
  std::abort();
}

std::size_t Runner::handle_failure(ErrorNumber error_number, std::size_t index) {
  const std::size_t location = index + 1;
  if (error_number >= error::first_fatal) report_fatal_error(error_number, location);
  if (handling_failure_) report_fatal_error(error_number, location);
  handling_failure_ = true;
  if (failure_handler_ == FailureHandler::none) report_fatal_error(error_number, location);
  // The texts the entry had computed but not stored were released as the failure left it.
  handling_failure_ = false;
  if (failure_observer_ != nullptr) {
    failure_observer_(failure_observer_context_, index, error_number);
  }
  return index + 1;
}

}  // namespace cid

#pragma once

#include <string_view>

#include "runtime/runtime_error.h"

namespace cid::explain {

// A failed statement in an operator's words. A failure that is a normal outcome of a run (no
// backup yet, no number after _NMBR_=) is a note; any other says what the error is and what the
// failure leaves behind.
struct FailureMessage {
  bool normal = false;
  std::string_view meaning;  // what the error is; "" for a note or an error without a meaning
  std::string_view outcome;  // what the failure means for the run; "" when nothing is known
};

FailureMessage failure_message(int statement, ErrorNumber error_number) noexcept;

// Writes the message as one line of text through `write`, which takes string_views.
template <class Write>
void write_failure_message(const FailureMessage& message, Write&& write) {
  if (message.normal) {
    write("note: ");
    write(message.outcome);
    return;
  }
  write(message.meaning.empty() ? std::string_view("error") : message.meaning);
  if (!message.outcome.empty()) {
    write(": ");
    write(message.outcome);
  }
}

}  // namespace cid::explain

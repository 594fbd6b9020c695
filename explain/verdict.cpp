#include "explain/verdict.h"

#include <algorithm>
#include <charconv>

#include "explain/failure_notes.h"
#include "explain/system_reason.h"
#include "filter/caller_line_rewrite.h"

namespace cid::explain {

namespace {

// Statements 10 and 11 open the backup and read the caller line from it.
constexpr int first_reading_statement = 10;
constexpr int last_reading_statement = 11;
// Statement 8 deletes the old backup, 9 makes the batch file the backup, 37 makes the new one, 38
// writes its line and 39 closes it, or removes it when it did not get the line whole.
constexpr int first_rotating_statement = 8;
constexpr int last_batch_statement = 39;

// The words for a failed statement: a normal failure's note, or what the error is.
std::string_view words_of(const StatementFailure& failure) noexcept {
  const FailureMessage message = failure_message(failure.statement, failure.error_number);
  if (message.normal) return message.outcome;
  return message.meaning.empty() ? std::string_view("an error") : message.meaning;
}

}  // namespace

Verdict::Verdict(const Explanation& explanation) noexcept {
  add("the node gets: ");
  add(explanation.variables().output_line, true);
  add_reason(explanation, explanation.failed());
}

Verdict::Verdict(const DryRun& dry_run) noexcept {
  if (!dry_run.node_suffix_known()) {
    add("the node gets: ");
  } else if (dry_run.node_suffix().empty()) {
    add("the single node gets: ");
  } else {
    add("node ");
    add(dry_run.node_suffix(), true);
    add(" gets: ");
  }
  if (dry_run.made_batch_file() && dry_run.batch_file().after.present()) {
    const std::string_view after = dry_run.batch_file().after.bytes();
    add(after.substr(0, after.find('\r')), true);
    add_reason(dry_run.caller_line(), dry_run.failed());
    return;
  }
  add("no new batch file (");
  // The first failure that is no normal outcome, from the rotation on, tells why: a batch file
  // that did not become the backup keeps the run from making a new one, and one that did not get
  // its whole line is removed.
  const std::span<const StatementFailure> failed = dry_run.failed();
  const auto cause = std::find_if(failed.begin(), failed.end(), [](const StatementFailure& f) {
    return f.statement >= first_rotating_statement && f.statement <= last_batch_statement &&
           !failure_message(f.statement, f.error_number).normal;
  });
  if (!dry_run.filter_output().empty()) {
    add("the tail asks the filter about itself, and it only answers)");
  } else if (cause != failed.end()) {
    add_statement(cause->statement);
    system_reason_ = system_reason(dry_run.system_errors()[cause - failed.begin()]);
    add(system_reason_.empty() ? words_of(*cause) : std::string_view(system_reason_));
    add(")");
  } else {
    add("the run changes no file)");
  }
}

void Verdict::add(std::string_view bytes, bool from_outside) noexcept {
  if (count_ < parts_.size()) parts_[count_++] = {bytes, from_outside};
}

void Verdict::add_statement(int statement) noexcept {
  // "statement 37 fails: "
  add("statement ");
  const auto converted = std::to_chars(
      statement_digits_.data(), statement_digits_.data() + statement_digits_.size(), statement);
  add({statement_digits_.data(), converted.ptr});
  add(" fails: ");
}

void Verdict::add_reason(const Explanation& rewrite,
                         std::span<const StatementFailure> failed) noexcept {
  const ProgramVariables& v = rewrite.variables();
  const auto reading_failure =
      std::find_if(failed.begin(), failed.end(), [](const StatementFailure& f) {
        return f.statement >= first_reading_statement && f.statement <= last_reading_statement;
      });
  if (reading_failure != failed.end()) {
    add(" (no caller line is read: ");
    add(words_of(*reading_failure));
    add(")");
    return;
  }
  if (!v.withheld_number.empty()) {
    add(" (the number holds \"");
    const std::string_view number = v.withheld_number;
    add(number.substr(byte_outside_number(number), 1), true);
    add("\": withheld)");
  } else if (v.date_pos == 0) {
    add(" (no _DATE_= in the line)");
  } else if (v.caller_tag == std::string_view(" PRIVATE")) {
    add(" (the number begins with \"P\": a private caller)");
  } else if (v.caller_tag == std::string_view(" OUT_OF_AREA")) {
    add(" (the number begins with \"O\": out of area)");
  } else if (v.number_pos == 0) {
    add(" (no _NMBR_=: the date in the number's place)");
  } else if (v.caller_tag.empty()) {
    add(" (no number after _NMBR_=)");
  } else {
    add(" (the caller's number)");
  }
}

std::string Verdict::joined() const {
  std::string whole;
  for (const VerdictPart& part : parts()) whole += part.bytes;
  return whole;
}

}  // namespace cid::explain

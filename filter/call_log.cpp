#include "filter/call_log.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <new>

#include "filter/job_statements.h"
#include "filter/json_string.h"

namespace cid {

void RunOutcome::add_failure(int statement, ErrorNumber error_number) noexcept {
  if (count_ < failures_.size()) failures_[count_++] = {statement, error_number};
}

void RunOutcome::add_fatal_failure(int statement, ErrorNumber error_number) noexcept {
  add_failure(statement, error_number);
  fatal_statement_ = statement;
}

bool RunOutcome::completed(int statement) const noexcept {
  if (fatal_statement_ != 0 && statement >= fatal_statement_) return false;
  for (const StatementFailure& failure : failures()) {
    if (failure.statement == statement) return false;
  }
  return true;
}

namespace {

// Writes into a room as far as it goes and counts every byte, so that one pass measures the line
// and the next one makes it.
class LineWriter {
 public:
  explicit LineWriter(std::span<char> room) noexcept : room_(room) {}

  std::size_t length() const noexcept { return length_; }

  void put(char c) noexcept {
    if (length_ < room_.size()) room_[length_] = c;
    ++length_;
  }
  void put(std::string_view bytes) noexcept {
    for (const char c : bytes) put(c);
  }
  void put_number(std::int64_t number, int least_digits = 1) noexcept {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    const int count = static_cast<int>(end - digits.data());
    for (int pad = count; pad < least_digits; ++pad) put('0');
    put(std::string_view(digits.data(), end));
  }
  void put_string(std::string_view bytes) noexcept {
    put_json_string(bytes, [this](char c) { put(c); });
  }
  void put_field(std::string_view name) noexcept {
    if (fields_ != 0) put(", ");
    ++fields_;
    put('"');
    put(name);
    put("\": ");
  }

 private:
  std::span<char> room_;
  std::size_t length_ = 0;
  int fields_ = 0;
};

// "2026-12-22T17:30:05Z" for a count of seconds since 1970-01-01 00:00 UTC, by the proleptic
// Gregorian calendar (days to a civil date in eras of 400 years).
void put_utc_time(LineWriter& line, std::time_t time) noexcept {
  const std::int64_t seconds = static_cast<std::int64_t>(time);
  std::int64_t days = seconds / 86400;
  std::int64_t of_day = seconds % 86400;
  if (of_day < 0) {
    of_day += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  line.put('"');
  line.put_number(year, 4);
  line.put('-');
  line.put_number(month, 2);
  line.put('-');
  line.put_number(day, 2);
  line.put('T');
  line.put_number(of_day / 3600, 2);
  line.put(':');
  line.put_number(of_day / 60 % 60, 2);
  line.put(':');
  line.put_number(of_day % 60, 2);
  line.put("Z\"");
}

void put_text_or_null(LineWriter& line, const Text& text, bool present) noexcept {
  if (present) {
    line.put_string(text);
  } else {
    line.put("null");
  }
}

}  // namespace

std::size_t format_call_log_line(const ProgramVariables& variables, const RunOutcome& outcome,
                                 std::time_t time, std::span<char> room) noexcept {
  LineWriter line(room);
  line.put('{');
  line.put_field("time");
  put_utc_time(line, time);
  line.put_field("node_suffix");
  line.put_string(variables.node_suffix);
  line.put_field("batch_file");
  line.put_string(variables.batch_name);
  line.put_field("backup");
  line.put_string(variables.backup_name);
  line.put_field("caller_line");
  put_text_or_null(line, variables.caller_line, outcome.completed(caller_line_statement));
  line.put_field("output_line");
  put_text_or_null(line, variables.output_line, outcome.completed(output_line_statement));
  line.put_field("rotated");
  line.put(variables.batch_rotated ? "true" : "false");
  line.put_field("failed");
  line.put('[');
  bool first = true;
  for (const StatementFailure& failure : outcome.failures()) {
    if (!first) line.put(", ");
    first = false;
    line.put("{\"statement\": ");
    line.put_number(failure.statement);
    line.put(", \"error_number\": ");
    line.put_number(failure.error_number);
    line.put('}');
  }
  line.put("]}\n");
  return line.length();
}

void append_to_call_log(Platform& platform, std::string_view log_name,
                        const ProgramVariables& variables, const RunOutcome& outcome,
                        std::time_t time) noexcept {
  const std::size_t length = format_call_log_line(variables, outcome, time, {});
  char* const bytes = new (std::nothrow) char[length];
  if (bytes == nullptr) return;
  format_call_log_line(variables, outcome, time, {bytes, length});
  static_cast<void>(platform.append_in_one_write(log_name, {bytes, length}));
  delete[] bytes;
}

}  // namespace cid

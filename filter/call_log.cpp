#include "filter/call_log.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <new>

#include "filter/job_statements.h"
#include "filter/json_string.h"

namespace cid {

void RunOutcome::add_failure(int statement, ErrorNumber error_number) noexcept {
  // A failure beyond the capacity is dropped, so the array is never overrun.
  if (count_ < failures_.size()) failures_[count_++] = {statement, error_number};
}

void RunOutcome::add_fatal_failure(int statement, ErrorNumber error_number) noexcept {
  add_failure(statement, error_number);
  // Kept apart from the list, because a fatal end also rules out the statements after it, which
  // have no failure of their own.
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
    // Counts even when nothing was stored, so the length is right for a room that is too small or
    // empty.
    ++length_;
  }
  void put(std::string_view bytes) noexcept {
    for (const char c : bytes) put(c);
  }
  void put_number(std::int64_t number, int least_digits = 1) noexcept {
    // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out of
    // room here.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    const int count = static_cast<int>(end - digits.data());
    for (int pad = count; pad < least_digits; ++pad) put('0');
    put(std::string_view(digits.data(), end));
  }
  // Goes through put character by character, so that the escapes count towards the length as well.
  void put_string(std::string_view bytes) noexcept {
    put_json_string(bytes, [this](char c) { put(c); });
  }
  // The comma belongs to the field that follows it, so the first field gets none. The count covers
  // the outer object alone; members of a nested object must be written with put.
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

// DOS keeps the local time and knows no zone: its line gives the time as DOS reads it, without the
// "Z" of a time in UTC.
#if defined(CIDFILTER_DOS)
constexpr std::string_view time_end = "\"";
#else
constexpr std::string_view time_end = "Z\"";
#endif

// "2026-12-22T17:30:05Z": the time in UTC by the proleptic Gregorian calendar.
void put_utc_time(LineWriter& line, std::chrono::sys_seconds time) noexcept {
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss of_day{time - day};
  line.put('"');
  line.put_number(static_cast<int>(date.year()), 4);
  line.put('-');
  line.put_number(static_cast<unsigned>(date.month()), 2);
  line.put('-');
  line.put_number(static_cast<unsigned>(date.day()), 2);
  line.put('T');
  line.put_number(of_day.hours().count(), 2);
  line.put(':');
  line.put_number(of_day.minutes().count(), 2);
  line.put(':');
  line.put_number(of_day.seconds().count(), 2);
  line.put(time_end);
}

// Keeps a statement that did not complete (null) apart from one that completed with an empty text
// ("").
void put_text_or_null(LineWriter& line, const Text& text, bool present) noexcept {
  if (present) {
    line.put_string(text);
  } else {
    line.put("null");
  }
}

}  // namespace

std::size_t format_call_log_line(const ProgramVariables& variables, const RunOutcome& outcome,
                                 std::chrono::sys_seconds time, std::span<char> room) noexcept {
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

void append_to_call_log(AppendSink& sink, std::string_view log_name,
                        const ProgramVariables& variables, const RunOutcome& outcome,
                        std::chrono::sys_seconds time) noexcept {
  const std::size_t length = format_call_log_line(variables, outcome, time, {});
  char* const bytes = new (std::nothrow) char[length];
  if (bytes == nullptr) return;
  format_call_log_line(variables, outcome, time, {bytes, length});
  static_cast<void>(sink.append_whole(log_name, {bytes, length}));
  delete[] bytes;
}

}  // namespace cid

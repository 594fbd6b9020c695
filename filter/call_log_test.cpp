// The call log: the line of one run, in memory.
#include "filter/call_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/testing/node_files.h"
#include "filter/testing/run_in_memory.h"
#include "testing/fault_injecting_platform.h"

namespace cid {
namespace {

using testing::FaultInjectingPlatform;
using testing::MemoryAppendSink;
using testing::MemoryPlatform;
using testing::old_backup;
using testing::previous_batch;
using testing::run_in_memory;

std::chrono::sys_seconds at(std::int64_t seconds_since_1970) {
  return std::chrono::sys_seconds{std::chrono::seconds{seconds_since_1970}};
}

// The environment of a logged run: TASK=1 leads to the node suffix "1" and the DIZUR1 names in the
// lines below, and CIDFILTER_LOG names the log file.
const std::vector<std::string> logging = {"TASK=1", "CIDFILTER_LOG=calls.log"};

TEST(CallLog, TellsWhatEachRunRead) {
  const struct {
    const char* run;
    const char* batch;   // DIZUR1.BAT before, or null
    const char* backup;  // DIZUR1.BAK before, or null
    bool batch_not_writable;
    const char* line;
  } runs[] = {
      {"steady", previous_batch.c_str(), old_backup.c_str(), false,
       R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "1", "batch_file": "DIZUR1.BAT", )"
       R"("backup": "DIZUR1.BAK", )"
       R"("caller_line": "CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH", )"
       R"("output_line": "CALL NODE 1 5551234 ", "rotated": true, "failed": []})"},
      {"first", nullptr, nullptr, false,
       R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "1", "batch_file": "DIZUR1.BAT", )"
       R"("backup": "DIZUR1.BAK", )"
       R"("caller_line": null, "output_line": " PRIVATE", "rotated": false, "failed": )"
       R"([{"statement": 8, "error_number": 53}, {"statement": 9, "error_number": 53}, )"
       R"({"statement": 10, "error_number": 53}, {"statement": 11, "error_number": 52}]})"},
      // The backup opens, but holds no line to read: the line is null, not an empty one.
      {"empty batch file", "", nullptr, false,
       R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "1", "batch_file": "DIZUR1.BAT", )"
       R"("backup": "DIZUR1.BAK", )"
       R"("caller_line": null, "output_line": " PRIVATE", "rotated": true, "failed": )"
       R"([{"statement": 8, "error_number": 53}, {"statement": 11, "error_number": 62}]})"},
      // The backup alone holds the last content: it is kept, and read.
      {"empty batch file beside a backup", "", old_backup.c_str(), false,
       R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "1", "batch_file": "DIZUR1.BAT", )"
       R"("backup": "DIZUR1.BAK", )"
       R"("caller_line": "OLD _DATE_=1221 _NMBR_= 999 _Z_=1", "output_line": "OLD 999 ", )"
       R"("rotated": false, "failed": [{"statement": 8, "error_number": 58}, )"
       R"({"statement": 9, "error_number": 58}]})"},
      {"line not written", previous_batch.c_str(), nullptr, true,
       R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "1", "batch_file": "DIZUR1.BAT", )"
       R"("backup": "DIZUR1.BAK", )"
       R"("caller_line": "CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH", )"
       R"("output_line": null, "rotated": true, "failed": [{"statement": 8, "error_number": 53}, )"
       R"({"statement": 38, "error_number": 70}]})"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.run);
    MemoryPlatform medium;
    FaultInjectingPlatform platform(medium);
    if (run.batch != nullptr) medium.write("DIZUR1.BAT", run.batch);
    if (run.backup != nullptr) medium.write("DIZUR1.BAK", run.backup);
    if (run.batch_not_writable)
      platform.fail_every(PlatformCall::write_file, os_code::write_protected);
    MemoryAppendSink call_log;
    const testing::MemoryRun ran = run_in_memory(platform, call_log, logging);
    EXPECT_EQ(ran.display + ran.standard_output, "");
    EXPECT_EQ(call_log.read("calls.log"), std::string(run.line) + "\n");
  }
}

TEST(CallLog, WritesEachByteAsTheCharacterOfItsNumber) {
  ProgramMemory memory;
  StringStorage storage(memory);
  Program program{storage};
  const std::string odd_bytes("A\"\\\x01\x1F\x7F\x80\xFF ~", 10);
  program.variables.caller_line = std::move(*storage.make_text(odd_bytes));
  program.variables.node_suffix = Text::constant("\t");
  RunOutcome outcome;
  outcome.add_failure(8, 53);
  outcome.add_fatal_failure(37, 241);
  const std::size_t length = format_call_log_line(program.variables, outcome, at(1797960605), {});
  std::string line(length, '?');
  ASSERT_EQ(format_call_log_line(program.variables, outcome, at(1797960605), line), length);
  EXPECT_EQ(line, R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "\u0009", "batch_file": "", )"
                  R"("backup": "", "caller_line": "A\"\\\u0001\u001f\u007f\u0080\u00ff ~", )"
                  R"("output_line": null, "rotated": false, "failed": [{"statement": 8, )"
                  R"("error_number": 53}, {"statement": 37, "error_number": 241}]})"
                  "\n");
}

TEST(CallLog, GivesTimesInUtcByTheCalendar) {
  const struct {
    std::int64_t time;
    const char* text;
  } times[] = {{0, "1970-01-01T00:00:00Z"},          {951868799, "2000-02-29T23:59:59Z"},
               {2147483648, "2038-01-19T03:14:08Z"}, {4107542400, "2100-03-01T00:00:00Z"},
               {-1, "1969-12-31T23:59:59Z"},         {-2203891200, "1900-03-01T00:00:00Z"}};
  ProgramMemory memory;
  StringStorage storage(memory);
  const Program program{storage};
  for (const auto& time : times) {
    std::string line(200, '\0');
    line.resize(format_call_log_line(program.variables, RunOutcome(), at(time.time), line));
    EXPECT_TRUE(line.starts_with(std::string(R"({"time": ")") + time.text + "\"")) << line;
  }
}

// A log refused or on changes nothing of the run and makes no call of the platform's; without a
// log nothing is offered to it.
TEST(CallLog, NeverChangesTheRun) {
  std::string files_without_log;
  std::size_t calls_without_log = 0;
  const struct {
    const char* log;
    bool refused;
  } logs[] = {{"", false}, {"calls.log", false}, {"calls.log", true}};
  for (const auto& log : logs) {
    SCOPED_TRACE(std::string(log.log) + (log.refused ? " refused" : ""));
    MemoryPlatform medium;
    medium.write("DIZUR1.BAT", previous_batch);
    medium.write("DIZUR1.BAK", old_backup);
    FaultInjectingPlatform platform(medium);
    MemoryAppendSink call_log;
    if (log.refused) call_log.refuse_every_record();
    const std::vector<std::string> environment = {"TASK=1",
                                                  std::string("CIDFILTER_LOG=") + log.log};
    const testing::MemoryRun run = run_in_memory(platform, call_log, environment);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.display + run.standard_output, "");
    EXPECT_EQ(call_log.offered(), *log.log == '\0' ? 0u : 1u);
    EXPECT_EQ(call_log.read("calls.log").has_value(), *log.log != '\0' && !log.refused);
    if (*log.log == '\0') {
      files_without_log = testing::files_of(medium);
      calls_without_log = platform.calls();
    } else {
      EXPECT_EQ(testing::files_of(medium), files_without_log);
      EXPECT_EQ(platform.calls(), calls_without_log);
    }
  }
}

}  // namespace
}  // namespace cid

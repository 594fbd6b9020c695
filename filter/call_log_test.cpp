// The call log: the line of one run, in memory.
#include "filter/call_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "filter/testing/node_files.h"
#include "filter/testing/run_in_memory.h"
#include "support/testing/fault_injecting_platform.h"

namespace cid {
namespace {

using testing::FaultInjectingPlatform;
using testing::MemoryPlatform;
using testing::old_backup;
using testing::previous_batch;
using testing::run_in_memory;

const std::vector<std::string> logging = {"TASK=1", "CIDFILTER_LOG=calls.log"};

// The log's lines with the time of each as "T", once it has been checked to be UTC to the second.
std::string lines_without_time(const MemoryPlatform& medium) {
  const std::string log = medium.read("calls.log").value_or("(no log)");
  const std::regex time(R"("time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")");
  return std::regex_replace(log, time, R"("time": "T")");
}

TEST(CallLog, TellsWhatEachRunRead) {
  const struct {
    const char* run;
    const char* batch;   // DIZUR1.BAT before, or null
    const char* backup;  // DIZUR1.BAK before, or null
    bool batch_not_writable;
    const char* line;
  } runs[] = {
      {"steady", previous_batch.c_str(), old_backup.c_str(), false,
       R"({"time": "T", "node_suffix": "1", "batch_file": "DIZUR1.BAT", "backup": "DIZUR1.BAK", )"
       R"("caller_line": "CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH", )"
       R"("output_line": "CALL NODE 1 5551234 ", "rotated": true, "failed": []})"},
      {"first", nullptr, nullptr, false,
       R"({"time": "T", "node_suffix": "1", "batch_file": "DIZUR1.BAT", "backup": "DIZUR1.BAK", )"
       R"("caller_line": null, "output_line": " PRIVATE", "rotated": false, "failed": )"
       R"([{"statement": 8, "error_number": 53}, {"statement": 9, "error_number": 53}, )"
       R"({"statement": 10, "error_number": 53}, {"statement": 11, "error_number": 52}]})"},
      {"line not written", previous_batch.c_str(), nullptr, true,
       R"({"time": "T", "node_suffix": "1", "batch_file": "DIZUR1.BAT", "backup": "DIZUR1.BAK", )"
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
    const testing::MemoryRun ran = run_in_memory(platform, logging);
    EXPECT_EQ(ran.display + ran.standard_output, "");
    EXPECT_EQ(lines_without_time(medium), std::string(run.line) + "\n");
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
  const std::size_t length = format_call_log_line(program.variables, outcome, 1797960605, {});
  std::string line(length, '?');
  ASSERT_EQ(format_call_log_line(program.variables, outcome, 1797960605, line), length);
  EXPECT_EQ(line, R"({"time": "2026-12-22T17:30:05Z", "node_suffix": "\u0009", "batch_file": "", )"
                  R"("backup": "", "caller_line": "A\"\\\u0001\u001f\u007f\u0080\u00ff ~", )"
                  R"("output_line": null, "rotated": false, "failed": [{"statement": 8, )"
                  R"("error_number": 53}, {"statement": 37, "error_number": 241}]})"
                  "\n");
}

TEST(CallLog, GivesTimesInUtcByTheCalendar) {
  const struct {
    std::time_t time;
    const char* text;
  } times[] = {{0, "1970-01-01T00:00:00Z"},
               {951868799, "2000-02-29T23:59:59Z"},
               {4107542400, "2100-03-01T00:00:00Z"},
               {-1, "1969-12-31T23:59:59Z"}};
  ProgramMemory memory;
  StringStorage storage(memory);
  const Program program{storage};
  for (const auto& time : times) {
    std::string line(200, '\0');
    line.resize(format_call_log_line(program.variables, RunOutcome(), time.time, line));
    EXPECT_TRUE(line.starts_with(std::string(R"({"time": ")") + time.text + "\"")) << line;
  }
}

// A log that cannot be written changes nothing of the run; without one no call is made for it.
TEST(CallLog, NeverChangesTheRun) {
  std::string files_without_log;
  std::size_t calls_without_log = 0;
  for (const char* log : {"", "calls.log", "folder"}) {
    SCOPED_TRACE(log);
    MemoryPlatform medium;
    medium.write("DIZUR1.BAT", previous_batch);
    medium.write("DIZUR1.BAK", old_backup);
    medium.make_folder("folder");
    FaultInjectingPlatform platform(medium);
    if (log == std::string("calls.log")) {
      platform.fail_every(PlatformCall::append_in_one_write, os_code::access_denied);
    }
    const std::vector<std::string> environment = {"TASK=1", std::string("CIDFILTER_LOG=") + log};
    const testing::MemoryRun run = run_in_memory(platform, environment);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.display + run.standard_output, "");
    if (*log == '\0') {
      EXPECT_EQ(platform.calls_of(PlatformCall::append_in_one_write), 0u);
      files_without_log = testing::files_of(medium);
      calls_without_log = platform.calls();
    } else {
      EXPECT_EQ(platform.calls_of(PlatformCall::append_in_one_write), 1u);
      EXPECT_EQ(platform.calls(), calls_without_log + 1);
      EXPECT_EQ(testing::files_of(medium), files_without_log);
    }
  }
}

}  // namespace
}  // namespace cid

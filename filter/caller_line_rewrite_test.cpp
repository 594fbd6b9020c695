#include "filter/caller_line_rewrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filter/testing/worked_examples.h"
#include "runtime/string_storage.h"
#include "testing/recording_hooks.h"
#include "testing/test_memory.h"

namespace cid {
namespace {

using testing::blanks;
using std::string_view_literals::operator""sv;

std::string str(const Text& text) { return std::string(text.bytes()); }

// Statements 13 to 36 over a program of their own, with failures trapped as from statement 1 on.
class CallerLineRewrite : public ::testing::Test {
 protected:
  testing::TestMemory memory;
  // The members depend on the order of their declaration: storage uses memory, runner uses hooks,
  // and the program, declared last, is destroyed first, while the storage of its texts still
  // exists.
  StringStorage storage{memory};
  testing::RecordingHooks hooks;
  Runner runner{hooks};
  // Optional, so that it can be built anew for each line and emptied to see whether its texts are
  // released.
  std::optional<Program> program;

  void SetUp() override { runner.enable_resume_next(); }

  // A fresh program whose caller line is `line`.
  Program& program_with(std::string_view line) {
    hooks.failures.clear();
    program.emplace(Program{storage});
    Result<Text> text = storage.make_text(line);
    EXPECT_TRUE(text.ok());
    program->variables.caller_line = std::move(*text);
    return *program;
  }

  // The reference points into the fixture's program and holds until the next line replaces it.
  const ProgramVariables& rewrite(std::string_view line) {
    Program& rewritten = program_with(line);
    run_statements<Program>(caller_line_rewrite, rewritten, runner);
    return rewritten.variables;
  }
};

TEST_F(CallerLineRewrite, GivesEveryFieldOfTheWorkedExamples) {
  for (const testing::WorkedExample& example : testing::worked_examples) {
    SCOPED_TRACE(example.caller_line);
    const ProgramVariables& v = rewrite(blanks(example.caller_line));
    EXPECT_EQ(v.date_pos, example.date_pos);
    EXPECT_EQ(str(v.line_prefix), blanks(example.line_prefix));
    EXPECT_EQ(v.number_pos, example.number_pos);
    EXPECT_EQ(v.number_end, example.number_end);
    EXPECT_EQ(str(v.caller_tag), blanks(example.caller_tag));
    EXPECT_EQ(str(v.output_line), blanks(example.output_line));
    testing::Failures expected_failures;
    if (example.failed_statement != 0) expected_failures.push_back({example.failed_statement, 5});
    EXPECT_EQ(hooks.failures, expected_failures);
  }
}

// Looks at line_head and not at the output, so the double blank in the second row is still there:
// halving works on output_line alone.
TEST_F(CallerLineRewrite, KeepsTheWholeLineLessNotAvailableAsHeadWithoutDateMarker) {
  const struct {
    const char* caller_line;
    const char* line_head;
  } rows[] = {{"RUN·N/A·N/A", "RUN"},
              {"RUN·N/A··X·N/A", "RUN··X"},
              {"RUN·ANONYMOUS", "RUN·PRIVATE"},
              {"", ""}};
  for (const auto& row : rows) {
    EXPECT_EQ(str(rewrite(blanks(row.caller_line)).line_head), blanks(row.line_head))
        << row.caller_line;
  }
}

// The last row has its markers in small letters, so they are not recognised: the line is kept
// whole and PRIVATE added.
TEST_F(CallerLineRewrite, HalvesRunsOfBlanksRoundingUp) {
  const struct {
    const char* caller_line;
    const char* output_line;
  } rows[] = {{"A··B", "A·B·PRIVATE"},
              {"A···B", "A··B·PRIVATE"},
              {"A····B", "A··B·PRIVATE"},
              {"A·····B", "A···B·PRIVATE"},
              {"_date_=1·_NMBR_=·246", "_date_=1·_NMBR_=·246·PRIVATE"}};
  for (const auto& row : rows) {
    EXPECT_EQ(str(rewrite(blanks(row.caller_line)).output_line), blanks(row.output_line))
        << row.caller_line;
  }
}

TEST_F(CallerLineRewrite, KeepsAnyByteOfTheHead) {
  const std::string_view line = "R\0\x1A\xFF\x82 _DATE_=1 _NMBR_= 5-5_"sv;
  EXPECT_EQ(str(rewrite(line).output_line), "R\0\x1A\xFF\x82 5-5"sv);
}

// The node runs the new line as a command, so the caller's number (or the date in its place) may
// hold only digits, letters, "+", "-" and ".", and blanks at its end; any other number is withheld
// and the line ends in " PRIVATE", even a number that begins with "O".
TEST_F(CallerLineRewrite, WithholdsANumberThatHoldsAnyOtherByte) {
  const struct {
    std::string_view caller_line;
    std::string_view withheld;
  } rows[] = {
      {"RUN·_DATE_=1·_NMBR_=·5551234·&·DEL·C:\\*.*_NAME_=·X", "5551234·&·DEL·C:\\*.*"},
      {"RUN·_DATE_=1·_NMBR_=·555>C:\\AUTOEXEC.BAT", "555>C:\\AUTOEXEC.BAT"},
      {"RUN·_DATE_=1·_NMBR_=·555\nDEL·C:\\*.*·_Z_=9", "555\nDEL·C:\\*.*·"},
      {"RUN·_DATE_=1·_NMBR_=·555·/SYSOP", "555·/SYSOP"},
      {"RUN·_DATE_=1·_NMBR_=·%COMSPEC%", "%COMSPEC%"},
      {"RUN·_DATE_=1·_NMBR_=···555|X·_Z_=9", "555|X·"},
      {"RUN·_DATE_=1·_NMBR_=·5;5", "5;5"},
      {"RUN·_DATE_=1·_NMBR_=·\"5\"", "\"5\""},
      {"RUN·_DATE_=1·_NMBR_=·'5'", "'5'"},
      {"RUN·_DATE_=1·_NMBR_=·5\0"sv, "5\0"sv},
      {"RUN·_DATE_=1·_NMBR_=·5\x80", "5\x80"},
      {"RUN·_DATE_=1·_NMBR_=·5\xFF", "5\xFF"},
      {"RUN·_DATE_=1·_NMBR_=·5\t", "5\t"},
      {"RUN·_DATE_=1·_NMBR_=·5\r", "5\r"},
      {"RUN·_DATE_=1·_NMBR_=·5·5", "5·5"},
      {"RUN·_DATE_=1·_NMBR_=·O&X", "O&X"},
      {"RUN·_DATE_=1·_NMBR_=·P&X", "P&X"},
      {"RUN·_DATE_=06/12·_Z_=9", "06/12·"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caller_line);
    const ProgramVariables& v = rewrite(blanks(row.caller_line));
    EXPECT_EQ(str(v.withheld_number), blanks(row.withheld));
    EXPECT_EQ(str(v.caller_tag), " PRIVATE");
    EXPECT_EQ(str(v.output_line), "RUN PRIVATE");
    EXPECT_EQ(hooks.failures, testing::Failures{});
  }
}

TEST_F(CallerLineRewrite, PassesEveryNumberOfDigitsLettersSignsAndDotsOn) {
  const struct {
    std::string_view caller_line;
    std::string_view output_line;
  } rows[] = {
      {"RUN·_DATE_=1·_NMBR_=·+1-555.0199·_Z_=9", "RUN·+1-555.0199·"},
      {"RUN·_DATE_=1·_NMBR_=·555···_Z_=9", "RUN·555··"},
      {"RUN·_DATE_=1·_NMBR_=·azAZ09", "RUN·azAZ09"},
      {"RUN·_DATE_=1·_NMBR_=·p", "RUN·p"},
      {"RUN·_DATE_=1·_NMBR_=·P", "RUN·PRIVATE"},
      {"RUN·_DATE_=1·_NMBR_=·O", "RUN·OUT_OF_AREA"},
      {"RUN·_DATE_=1·_NMBR_=···_Z_=9", "RUN·"},
      {"RUN·_DATE_=1·_NMBR_=", "RUN·"},
      {"RUN·_DATE_=0612·_Z_=9", "RUN·0612·"},
      // Without a date marker the line is the answering software's own command.
      {"RUN·&·DEL·C:\\*.*·%X%·N/A", "RUN·&·DEL·C:\\*.*·%X%·PRIVATE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caller_line);
    const ProgramVariables& v = rewrite(blanks(row.caller_line));
    EXPECT_EQ(str(v.output_line), blanks(row.output_line));
    EXPECT_EQ(str(v.withheld_number), "");
  }
}

TEST_F(CallerLineRewrite, LeavesOutputEmptyWhenHeadAndTagPassTheLongestText) {
  // A line of the longest text without date marker: the head alone fills it, so joining
  // " PRIVATE" fails with 15 and the batch file gets an empty line.
  EXPECT_EQ(str(rewrite(std::string(StringStorage::max_text_length, 'x')).output_line), "");
  EXPECT_EQ(hooks.failures, (testing::Failures{{35, 15}}));
  const std::string fits(StringStorage::max_text_length - 8, 'x');
  EXPECT_EQ(str(rewrite(fits).output_line), fits + " PRIVATE");
}

TEST_F(CallerLineRewrite, SurvivesWorstCaseLinesOfTheLongestText) {
  // Units that the replacements or searches look for, repeated as often as a line can hold them,
  // to give those steps the most work.
  for (const std::string& unit : {std::string(" "), std::string("ANONYMOUS"), std::string("_"),
                                  std::string(" N/A"), std::string("_DATE_=")}) {
    std::string line;
    while (line.size() + unit.size() <= StringStorage::max_text_length) line += unit;
    EXPECT_LE(rewrite(line).output_line.bytes().size(), StringStorage::max_text_length) << unit;
  }
}

// Every variable as text, to compare the state before and after an entry.
std::string snapshot(const ProgramVariables& v) {
  std::string all;
  for (const Text* text : {&v.caller_line, &v.line_prefix, &v.caller_fields, &v.line_head,
                           &v.caller_tag, &v.withheld_number, &v.output_line}) {
    all += std::to_string(text->bytes().size()) + ":" + std::string(text->bytes()) + "|";
  }
  for (Integer number : {v.date_pos, v.number_pos, v.number_end}) {
    all += std::to_string(number) + "|";
  }
  return all;
}

// Makes each storage request of the rewrite fail in turn, the way an out-of-memory loop does:
// every run reaches its end, the entry whose request failed changes no variable and fails with 7,
// and once the variables are gone no text is left alive.
TEST_F(CallerLineRewrite, SurvivesExhaustedStorageAtEveryRequest) {
  for (const char* line : {"RUN·ANONYMOUS·_DATE_=0612·_NMBR_=·246·_Z_=9",
                           "RUN·_DATE_=0612·_NMBR_=·5&5", "RUN·N/A··X·N/A", ""}) {
    bool request_failed = true;
    for (std::uint64_t k = 1; request_failed; ++k) {
      SCOPED_TRACE(std::string(line) + " request " + std::to_string(k));
      Program& failing = program_with(blanks(line));
      const std::uint64_t failing_request = memory.requests() + k;
      memory.fail_request(k);
      request_failed = false;
      const StatementList<Program> list = caller_line_rewrite;
      for (std::size_t index = 0; index < list.size();) {
        const std::string before = snapshot(failing.variables);
        const std::uint64_t requests_before = memory.requests();
        const std::size_t failures_before = hooks.failures.size();
        const std::size_t next = run_statement(list, index, failing, runner);
        if (requests_before < failing_request && failing_request <= memory.requests()) {
          request_failed = true;
          EXPECT_EQ(snapshot(failing.variables), before) << "statement " << list[index].number;
          EXPECT_EQ(next, index + 1) << "statement " << list[index].number;
          ASSERT_EQ(hooks.failures.size(), failures_before + 1);
          EXPECT_EQ(hooks.failures.back(), (StatementFailure{list[index].number, 7}));
        }
        index = next;
      }
      memory.fail_request(0);
      EXPECT_FALSE(runner.handling_failure());
      program.reset();
      EXPECT_EQ(storage.live_texts(), 0u);
    }
  }
}

}  // namespace
}  // namespace cid

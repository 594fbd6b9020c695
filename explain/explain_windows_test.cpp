// The two built programs' answers as a Windows user meets them: every line ended by CR LF, and
// "/?" asks either program for its help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace cid::explain {
namespace {

cid::testing::ProgramRun run(const char* program, std::vector<std::string> arguments) {
  return cid::testing::run_program({.program = program, .arguments = std::move(arguments)});
}

// Whether every LF of the text follows a CR, and every CR comes before an LF.
bool lines_end_with_cr_lf(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) return false;
    if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')) return false;
  }
  return !text.empty() && text.ends_with("\r\n");
}

TEST(ProgramsOnWindows, EndEveryLineOfTheirAnswersWithCrLf) {
  const struct {
    const char* program;
    std::vector<std::string> arguments;
  } answers[] = {
      {CIDFILTER_EXECUTABLE, {"--help"}},
      {CIDFILTER_EXECUTABLE, {"--version"}},
      {CIDFILTER_EXPLAIN_EXECUTABLE, {"--help"}},
      {CIDFILTER_EXPLAIN_EXECUTABLE, {"--version"}},
      {CIDFILTER_EXPLAIN_EXECUTABLE, {"RUN _DATE_=1 _NMBR_= 246 _X"}},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(std::string(answer.program) + " " + answer.arguments[0]);
    const cid::testing::ProgramRun shown = run(answer.program, answer.arguments);
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_TRUE(lines_end_with_cr_lf(shown.standard_output)) << shown.standard_output;
  }
}

TEST(ProgramsOnWindows, AnswerSlashQuestionMarkWithTheirHelp) {
  for (const char* program : {CIDFILTER_EXECUTABLE, CIDFILTER_EXPLAIN_EXECUTABLE}) {
    SCOPED_TRACE(program);
    const cid::testing::ProgramRun help = run(program, {"--help"});
    const cid::testing::ProgramRun asked = run(program, {"/?"});
    EXPECT_EQ(asked.exit_status, 0);
    EXPECT_EQ(asked.standard_output, help.standard_output);
    EXPECT_TRUE(
        help.standard_output.ends_with("\r\nReport bugs at the project's issue tracker.\r\n"))
        << help.standard_output;
  }
}

}  // namespace
}  // namespace cid::explain

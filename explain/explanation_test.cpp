#include "explain/explanation.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/string_storage.h"
#include "support/testing/scratch_folder.h"

namespace cid::explain {

bool operator==(const StatementFailure& a, const StatementFailure& b) {
  return a.statement == b.statement && a.error_number == b.error_number;
}

void PrintTo(const StatementFailure& failure, std::ostream* out) {
  *out << "{" << failure.statement << ", " << static_cast<int>(failure.error_number) << "}";
}

namespace {

using Failures = std::vector<StatementFailure>;

std::string str(const Text& text) { return std::string(text.bytes()); }

const std::string node_batch_file =
    "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _TIME_=1012 _NMBR_= 5551234567 _NAME_= SMITH JOHN\r\n"
    "C:\\BBS\\BBS.EXE /N1\r\n";

TEST(ExplainCallerLine, NotesTheStatementThatFailedAndItsNumber) {
  const Explanation explanation = explain_caller_line("RUN _DATE_=0612 _NMBR_=");
  EXPECT_EQ(explanation.failed, (Failures{{23, error::bad_argument}}));
  EXPECT_EQ(str(explanation.variables.output_line), "RUN ");
  EXPECT_EQ(explain_caller_line("RUN _DATE_=0612 _NMBR_= 246").failed, Failures{});
}

TEST(ExplainCallerLine, TakesALineTooLongForATextAsTheFilterReadsIt) {
  const Explanation explanation =
      explain_caller_line(std::string(StringStorage::max_text_length + 1, 'x'));
  EXPECT_EQ(explanation.failed, (Failures{{11, error::text_too_long}}));
  EXPECT_EQ(str(explanation.variables.caller_line), "");
  EXPECT_EQ(str(explanation.variables.output_line), " PRIVATE");
}

TEST(ExplainBatchFile, RewritesTheFirstLineAndLeavesTheFileAsItWas) {
  testing::ScratchFolder folder;
  folder.write("DIZUR1.BAT", node_batch_file);
  const Explanation explanation = explain_batch_file("DIZUR1.BAT");
  EXPECT_EQ(
      str(explanation.variables.caller_line),
      "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _TIME_=1012 _NMBR_= 5551234567 _NAME_= SMITH JOHN");
  EXPECT_EQ(str(explanation.variables.output_line), "CALL C:\\BBS\\NODE.BAT 1 5551234567 ");
  EXPECT_EQ(explanation.failed, Failures{});
  EXPECT_EQ(folder.read("DIZUR1.BAT"), node_batch_file);
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\n");
}

TEST(ExplainBatchFile, ShowsTheFailuresOfTheReadAsTheFilterMeetsThem) {
  const std::string longest_line(StringStorage::max_text_length, 'x');
  const struct {
    const char* what;
    std::optional<std::string> content;  // none: no such file
    Failures failed;
    std::string caller_line;
  } cases[] = {
      {"no file", std::nullopt, {{10, error::file_not_found}, {11, error::not_open}}, ""},
      {"an empty file", "", {{11, error::past_end}}, ""},
      {"a file that starts with the end-of-data byte",
       "\x1A"
       "A\r\n",
       {{11, error::past_end}},
       ""},
      {"lines ended by LF alone are one line", "A\nB\n", {}, "A\nB\n"},
      // The line is read whole; only joining " PRIVATE" to it is too long.
      {"a first line of 16366 characters",
       longest_line + "\r\n",
       {{35, error::text_too_long}},
       longest_line},
      {"one character more", longest_line + "x\r\n", {{11, error::text_too_long}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFolder folder;
    if (c.content) folder.write("NODE.BAT", *c.content);
    const Explanation explanation = explain_batch_file("NODE.BAT");
    EXPECT_EQ(explanation.failed, c.failed);
    EXPECT_EQ(str(explanation.variables.caller_line), c.caller_line);
    EXPECT_EQ(folder.listing(), c.content ? "NODE.BAT\n" : "");
  }
}

TEST(ExplainBatchFile, RefusesAWildcardNameAsTheFilterDoes) {
  testing::ScratchFolder folder;
  folder.write("DIZUR1.BAT", node_batch_file);
  EXPECT_EQ(explain_batch_file("DIZUR*.BAT").failed,
            (Failures{{10, error::bad_file_name}, {11, error::not_open}}));
  EXPECT_EQ(folder.read("DIZUR1.BAT"), node_batch_file);
}

}  // namespace
}  // namespace cid::explain

#include "explain/explanation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filter/testing/worked_examples.h"
#include "runtime/string_storage.h"
#include "testing/fault_injecting_platform.h"
#include "testing/memory_platform.h"
#include "testing/recording_hooks.h"
#include "testing/test_process_host.h"

namespace cid::explain {

namespace {

using cid::testing::Failures;

// Copies the list, since a span has no == and only views storage inside the explanation.
Failures failures_of(const Explanation& explanation) {
  return Failures(explanation.failed().begin(), explanation.failed().end());
}

std::string str(const Text& text) { return std::string(text.bytes()); }

TEST(ExplainCallerLine, GivesTheFieldsOfEachWorkedExample) {
  for (const cid::testing::WorkedExample& example : cid::testing::worked_examples) {
    SCOPED_TRACE(example.caller_line);
    Explanation explanation;
    const std::string line = cid::testing::blanks(example.caller_line);
    explanation.explain_caller_line(line);
    const ProgramVariables& v = explanation.variables();
    EXPECT_EQ(explanation.input(), line);
    EXPECT_EQ(v.date_pos, example.date_pos);
    EXPECT_EQ(str(v.line_prefix), cid::testing::blanks(example.line_prefix));
    EXPECT_EQ(v.number_pos, example.number_pos);
    EXPECT_EQ(v.number_end, example.number_end);
    EXPECT_EQ(str(v.caller_tag), cid::testing::blanks(example.caller_tag));
    EXPECT_EQ(str(v.output_line), cid::testing::blanks(example.output_line));
    // A 0 in the example means that no statement fails; otherwise exactly one failure is expected,
    // with bad_argument.
    const Failures expected = example.failed_statement == 0
                                  ? Failures{}
                                  : Failures{{example.failed_statement, error::bad_argument}};
    EXPECT_EQ(failures_of(explanation), expected);
  }
}

TEST(ExplainCallerLine, TakesALineTooLongForATextAsTheFilterReadsIt) {
  Explanation explanation;
  // One character over the limit: statement 11 fails, the line stays empty, and the rewrite still
  // runs and gives " PRIVATE".
  explanation.explain_caller_line(std::string(StringStorage::max_text_length + 1, 'x'));
  EXPECT_EQ(failures_of(explanation), (Failures{{11, error::text_too_long}}));
  EXPECT_EQ(str(explanation.variables().caller_line), "");
  EXPECT_EQ(str(explanation.variables().output_line), " PRIVATE");
}

TEST(ExplainBatchFile, ReadsTheFirstLineAsTheFilterReadsTheBackupAndChangesNothing) {
  // Some cases capture this by reference, so it must be declared before them. Its 16366 characters
  // fit in a text, but with the 8 of " PRIVATE" they would be 16374.
  const std::string longest_line(StringStorage::max_text_length, 'x');
  // A failure does not stop the statements after it: with no file, statement 10 fails to open it
  // and 11 then fails with not_open, while the rewrite still gives an output line.
  const struct {
    const char* what;
    std::function<void(cid::testing::MemoryPlatform&)> make;
    Failures failed;
    std::string caller_line;
    std::string output_line;
  } cases[] = {
      {"a node's batch file",
       [](auto& p) { p.write("NODE.BAT", "CALL N _DATE_=1 _NMBR_= 555 _X_=1\r\nBBS\r\n"); },
       {},
       "CALL N _DATE_=1 _NMBR_= 555 _X_=1",
       "CALL N 555 "},
      {"no file",
       [](auto&) {},
       {{10, error::file_not_found}, {11, error::not_open}},
       "",
       " PRIVATE"},
      {"an empty file",
       [](auto& p) { p.write("NODE.BAT", ""); },
       {{11, error::past_end}},
       "",
       " PRIVATE"},
      {"a file that starts with the end-of-data byte",
       [](auto& p) {
         // The literal is split because \x takes in every hex digit that follows: "\x1AA" would be
         // one escape, not the byte 1A and then an A.
         p.write("NODE.BAT",
                 "\x1A"
                 "A\r\n");
       },
       {{11, error::past_end}},
       "",
       " PRIVATE"},
      {"lines ended by LF alone are one line",
       [](auto& p) { p.write("NODE.BAT", "A\nB\n"); },
       {},
       "A\nB\n",
       "A\nB\n PRIVATE"},
      // The line is read whole; only joining " PRIVATE" to it is too long.
      {"a first line of 16366 characters",
       [&](auto& p) { p.write("NODE.BAT", longest_line + "\r\n"); },
       {{35, error::text_too_long}},
       longest_line,
       ""},
      {"one character more",
       [&](auto& p) { p.write("NODE.BAT", longest_line + "x\r\n"); },
       {{11, error::text_too_long}},
       "",
       " PRIVATE"},
      {"a folder under the name",
       [](auto& p) { p.make_folder("NODE.BAT"); },
       {{10, error::access_error}, {11, error::not_open}},
       "",
       " PRIVATE"},
      {"another spelling", [](auto& p) { p.write("node.bat", "A\r\n"); }, {}, "A", "A PRIVATE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cid::testing::MemoryPlatform platform;
    c.make(platform);
    const std::string before = platform.listing();
    cid::testing::TestProcessHost host;
    Explanation explanation;
    explanation.explain_batch_file(platform, host, "NODE.BAT");
    EXPECT_EQ(failures_of(explanation), c.failed);
    EXPECT_EQ(str(explanation.variables().caller_line), c.caller_line);
    EXPECT_EQ(explanation.input(), c.caller_line);
    EXPECT_EQ(str(explanation.variables().output_line), c.output_line);
    EXPECT_EQ(platform.listing(), before);
    EXPECT_EQ(platform.open_handles(), 0u);
  }
}

// A share that reconnects may give the end of a file at once: the read failed, as its size shows,
// and the filter makes no batch file of it.
TEST(ExplainBatchFile, TakesAnEndBeforeTheSizeOfTheFileForAFailedReadAsTheFilterDoes) {
  cid::testing::MemoryPlatform medium;
  medium.write("NODE.BAT", "CALL N _DATE_=1 _NMBR_= 555 _X_=1\r\n");
  cid::testing::FaultInjectingPlatform platform(medium);
  for (std::size_t n = 1; n <= 20; ++n) platform.read_nothing_on(n);
  cid::testing::TestProcessHost host;
  Explanation explanation;
  explanation.explain_batch_file(platform, host, "NODE.BAT");
  EXPECT_EQ(failures_of(explanation), (Failures{{11, error::io_failure}}));
  EXPECT_EQ(str(explanation.variables().caller_line), "");
}

TEST(ExplainBatchFile, RefusesAWildcardNameAsTheFilterDoes) {
  cid::testing::MemoryPlatform platform;
  // A file that the pattern would match is present, so the expected bad_file_name shows that the
  // name itself is refused, not that nothing was found.
  platform.write("DIZUR1.BAT", "A\r\n");
  cid::testing::TestProcessHost host;
  Explanation explanation;
  explanation.explain_batch_file(platform, host, "DIZUR*.BAT");
  EXPECT_EQ(failures_of(explanation),
            (Failures{{10, error::bad_file_name}, {11, error::not_open}}));
}

}  // namespace
}  // namespace cid::explain

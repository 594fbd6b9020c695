#include "explain/verdict.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "explain/test_folder_reading.h"
#include "explain/text_report.h"
#include "testing/memory_platform.h"

namespace cid::explain {
namespace {

// Each way the rewrite decides what the node runs names its reason; a number withheld names the
// byte that no number holds.
TEST(Verdict, SaysWhatTheNodeGetsFromACallerLineAndWhy) {
  const struct {
    std::string caller_line;
    std::string verdict;
  } cases[] = {
      {"CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _NMBR_= 5551234567 _NAME_= SMITH",
       "the node gets: CALL C:\\BBS\\NODE.BAT 1 5551234567  (the caller's number)"},
      {"RUN _DATE_=1 _NMBR_= 555&DEL _X",
       "the node gets: RUN PRIVATE (the number holds \"&\": withheld)"},
      {"RUN _DATE_=1 _NMBR_= ANONYMOUS",
       "the node gets: RUN PRIVATE (the number begins with \"P\": a private caller)"},
      {"RUN _DATE_=1 _NMBR_= O _X",
       "the node gets: RUN OUT_OF_AREA (the number begins with \"O\": out of area)"},
      {"RUN _DATE_=0612 _X_=9",
       "the node gets: RUN 0612  (no _NMBR_=: the date in the number's place)"},
      {"RUN _DATE_=1 _NMBR_=", "the node gets: RUN  (no number after _NMBR_=)"},
      {"RUN N/A", "the node gets: RUN PRIVATE (no _DATE_= in the line)"},
      {std::string(16367, 'x'),
       "the node gets:  PRIVATE (no caller line is read: longer than 16366 characters)"},
  };
  for (const auto& c : cases) {
    Explanation explanation;
    explanation.explain_caller_line(c.caller_line);
    EXPECT_EQ(Verdict(explanation).joined(), c.verdict);
  }
}

// The dry run names the node, and for a run that makes no batch file the first failure that is
// no normal outcome, or the query the filter answers.
TEST(Verdict, SaysWhatTheNodeGetsFromTheNextRunInItsFolder) {
  const struct {
    const char* what;
    std::function<void(cid::testing::MemoryPlatform&)> make;
    std::optional<std::string_view> task;
    std::vector<std::string_view> tail;
    std::string verdict;
  } cases[] = {
      {"a caller's number",
       [](auto& p) { p.write("DIZUR1.BAT", "RUN _DATE_=1 _NMBR_= 246 _X\r\n"); },
       "1",
       {},
       "node 1 gets: RUN 246  (the caller's number)"},
      {"the single node",
       [](auto& p) { p.write("DIZUR.BAT", "RUN _DATE_=1 _NMBR_= P\r\n"); },
       "1",
       {"s"},
       "the single node gets: RUN PRIVATE (the number begins with \"P\": a private caller)"},
      {"no batch file",
       [](auto&) {},
       "7",
       {},
       "node 7 gets:  PRIVATE (no caller line is read: no backup to read, so the caller line stays "
       "empty)"},
      {"a read-only batch file",
       [](auto& p) {
         p.write("DIZUR1.BAT", "RUN\r\n");
         p.make_read_only("DIZUR1.BAT");
       },
       "1",
       {},
       "node 1 gets: no new batch file (statement 9 fails: the new name exists)"},
      {"a wildcard",
       [](auto& p) { p.write("DIZUR1.BAT", "RUN\r\n"); },
       "?",
       {},
       "node ? gets: no new batch file (statement 8 fails: bad file name)"},
      {"a query",
       [](auto& p) { p.write("DIZUR1.BAT", "RUN\r\n"); },
       "1",
       {"--help"},
       "node 1 gets: no new batch file (the tail asks the filter about itself, and it only "
       "answers)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cid::testing::MemoryPlatform platform;
    c.make(platform);
    NodeProcessHost host(nullptr, c.task, c.tail);
    MemoryFolderReading reading(platform);
    DryRun dry_run(reading, host, TurnTimes{});
    ASSERT_TRUE(dry_run.run());
    EXPECT_EQ(Verdict(dry_run).joined(), c.verdict);
  }
}

// The text report opens with the verdict, and a byte from the caller shows there as everywhere in
// the report.
TEST(Verdict, OpensTheTextReportWithTheCallersBytesShownSafely) {
  Explanation explanation;
  explanation.explain_caller_line("RUN\x1B[2J _DATE_=1 _NMBR_= 246 _X");
  std::ostringstream out;
  write_text_report(out, explanation, TextView::visible);
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')),
            "the node gets: RUN\\x1B[2J·246· (the caller's number)");
}

}  // namespace
}  // namespace cid::explain

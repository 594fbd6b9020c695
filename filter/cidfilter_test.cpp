// Runs the built cidfilter in scratch folders, as a node's batch setup does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "filter/testing/node_files.h"
#include "filter/testing/run_filter.h"
#include "testing/scratch_folder.h"
#include "testing/version_notice.h"

namespace cid {
namespace {

using testing::old_backup;
using testing::previous_batch;
using testing::rewritten;

using testing::FilterInvocation;
using testing::FilterRun;
using testing::ScratchFolder;

// The filter's answer to a query as lines ending in LF: on Windows each of its lines ends with
// CR LF, as the system's own programs end theirs.
std::string answer_lines(const std::string& answer) {
#ifdef _WIN32
  std::string lines;
  for (std::size_t at = 0; at < answer.size(); ++at) {
    if (answer[at] == '\n') {
      EXPECT_TRUE(at > 0 && answer[at - 1] == '\r') << "a line ends in LF alone: " << answer;
    }
    if (answer[at] == '\r' && at + 1 < answer.size() && answer[at + 1] == '\n') continue;
    lines += answer[at];
  }
  return lines;
#else
  return answer;
#endif
}

class Cidfilter : public ::testing::Test {
 protected:
  ScratchFolder folder;

  // Runs the filter and checks what every run must show: exit status 0 and nothing printed.
  void run(const FilterInvocation& invocation = {.environment = {"TASK=1"}}) {
    testing::expect_silent_end(testing::run_filter(invocation));
  }
};

TEST_F(Cidfilter, KeepsTheBatchFileAsBackupAndWritesTheRewrittenLine) {
  for (bool with_old_backup : {true, false}) {
    SCOPED_TRACE(with_old_backup ? "old backup present" : "no backup yet");
    folder.write("DIZUR1.BAT", previous_batch);
    if (with_old_backup) folder.write("DIZUR1.BAK", old_backup);
    run();
    EXPECT_EQ(folder.read("DIZUR1.BAK"), previous_batch);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), rewritten);
    // The whole listing is compared so that a third file, such as a temporary one, would be
    // noticed.
    EXPECT_EQ(folder.listing(), "DIZUR1.BAK\nDIZUR1.BAT\n");
  }
}

TEST_F(Cidfilter, WritesPrivateWhenThereIsNeitherFile) {
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), " PRIVATE\r\n");
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\n");
}

TEST_F(Cidfilter, TurnsAnEmptyBatchFileWithoutBackupIntoTheBackup) {
  folder.write("DIZUR1.BAT", "");
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAK"), "");
  EXPECT_EQ(folder.read("DIZUR1.BAT"), " PRIVATE\r\n");
}

// A run stopped between its rename and its write leaves the batch file missing or empty, and the
// last batch content in the backup alone: the next run keeps the backup and makes the batch file
// from its first line, and so does the run after it.
TEST_F(Cidfilter, KeepsTheBackupWhenTheBatchFileIsMissingOrEmpty) {
  for (bool empty_batch_file : {false, true}) {
    SCOPED_TRACE(empty_batch_file ? "empty batch file" : "no batch file");
    std::remove("DIZUR1.BAT");
    folder.write("DIZUR1.BAK", previous_batch);
    if (empty_batch_file) folder.write("DIZUR1.BAT", "");
    run();
    EXPECT_EQ(folder.read("DIZUR1.BAK"), previous_batch);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), rewritten);
    EXPECT_EQ(folder.listing(), "DIZUR1.BAK\nDIZUR1.BAT\n");
    run();
    EXPECT_EQ(folder.read("DIZUR1.BAK"), rewritten);
  }
}

#ifndef _WIN32  // POSIX folders and users; cidfilter_windows_test.cpp has the Windows cases
TEST_F(Cidfilter, LeavesTheBatchFileAsItIsWhenItCannotBecomeTheBackup) {
  // A folder under the backup's name can be neither deleted nor replaced.
  folder.write("DIZUR1.BAT", previous_batch);
  ASSERT_EQ(mkdir("DIZUR1.BAK", 0755), 0);
  folder.write("DIZUR1.BAK/KEEP", "x");
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
  EXPECT_EQ(folder.read("DIZUR1.BAK/KEEP"), "x");
  EXPECT_EQ(folder.listing(), "DIZUR1.BAK/\nDIZUR1.BAT\n");
}
#endif

// TASK must match in full and in upper case, and the first of two entries wins: TASKS=8, TASK=7,
// TASK=9 gives 7. A command tail of S leaves the task out of the names. Leading spaces and letter
// case do not matter there, but a leading tab or anything after the S does: even an empty second
// argument brings DIZUR7 back.
TEST_F(Cidfilter, NamesTheFilesByTaskAndTheCommandTail) {
  const struct {
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    // The file written before the run and expected to hold the rewritten line after it. A run that
    // chose another name would leave it unchanged.
    const char* batch_name;
  } cases[] = {
      {{"TASK=7"}, {}, "DIZUR7.BAT"},
      {{"TASK="}, {}, "DIZUR.BAT"},
      {{}, {}, "DIZUR.BAT"},
      {{"task=7"}, {}, "DIZUR.BAT"},
      {{"TASKS=8", "TASK=7", "TASK=9"}, {}, "DIZUR7.BAT"},
      {{"TASK=7"}, {"s"}, "DIZUR.BAT"},
      {{"TASK=7"}, {"S"}, "DIZUR.BAT"},
      {{"TASK=7"}, {"   S"}, "DIZUR.BAT"},
      {{"TASK=7"}, {"", "s"}, "DIZUR.BAT"},
      {{"TASK=7"}, {"S", ""}, "DIZUR7.BAT"},
      {{"TASK=7"}, {"SS"}, "DIZUR7.BAT"},
      {{"TASK=7"}, {"\tS"}, "DIZUR7.BAT"},
      {{"TASK=7"}, {"S", "x"}, "DIZUR7.BAT"},
  };
  for (const auto& c : cases) {
#ifdef CIDFILTER_PROGRAM_EMULATOR
    // The row with TASK given twice is the one row with more than one entry, so the size picks it
    // out. It expects 7, but the emulator would pass on 9.
    if (c.environment.size() > 1) {
      std::cout << "skipped under qemu-user, which keeps only the last of two entries of one "
                   "name: the case of TASK given twice\n";
      continue;
    }
#endif
    // back() and [0] are undefined on an empty vector, and some rows have no environment or no
    // arguments.
    SCOPED_TRACE(std::string(c.batch_name) + " from " +
                 (c.environment.empty() ? "" : c.environment.back()) +
                 (c.arguments.empty() ? "" : " '" + c.arguments[0] + "'"));
    folder.write(c.batch_name, previous_batch);
    run({.environment = c.environment, .arguments = c.arguments});
    EXPECT_EQ(folder.read(c.batch_name), rewritten);
    // Both pairs are removed, since a run that chose the wrong name would leave files of the other
    // pair for the next case.
    for (const char* name : {"DIZUR.BAT", "DIZUR.BAK", "DIZUR7.BAT", "DIZUR7.BAK"}) {
      std::remove(name);
    }
  }
}

#ifndef _WIN32  // POSIX folders and users; cidfilter_windows_test.cpp has the Windows cases
// The value of TASK goes between "DIZUR" and the extension as it stands: NODES/3 gives
// DIZURNODES/3.BAT, so the folder must be called DIZURNODES.
TEST_F(Cidfilter, FindsTheNodeFilesInAFolderNamedByTask) {
  ASSERT_EQ(mkdir("DIZURNODES", 0755), 0);
  folder.write("DIZURNODES/3.BAT", previous_batch);
  run({.environment = {"TASK=NODES/3"}});
  EXPECT_EQ(folder.read("DIZURNODES/3.BAK"), previous_batch);
  EXPECT_EQ(folder.read("DIZURNODES/3.BAT"), rewritten);
}
#endif

TEST_F(Cidfilter, ChangesNoFileWhenTaskHoldsWildcards) {
  for (const char* task : {"TASK=*", "TASK=?", "TASK=1*"}) {
    SCOPED_TRACE(task);
    folder.write("DIZUR1.BAT", previous_batch);
    folder.write("DIZUR1.BAK", old_backup);
    // A second backup that DIZUR*.BAK and DIZUR?.BAK would match, so that a delete by pattern
    // shows even if it spares the first.
    folder.write("DIZUR2.BAK", old_backup);
    // Comparing contents alone would miss a new file whose name holds the wildcard itself, such as
    // DIZUR*.BAT.
    const std::string before = folder.listing();
    run({.environment = {task}});
    EXPECT_EQ(folder.listing(), before);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
    EXPECT_EQ(folder.read("DIZUR1.BAK"), old_backup);
    EXPECT_EQ(folder.read("DIZUR2.BAK"), old_backup);
  }
}

TEST_F(Cidfilter, UsesOnlyTheFirstLineUpToItsCarriageReturn) {
  // In the second case no carriage return occurs, so the whole text is the line: "A\nB " is kept,
  // 42 follows, and the rest after the closing "_" is dropped. A 0x1A byte ends the text, so one
  // at the very start gives an empty line and " PRIVATE". The literals are split after \x1A
  // because B and A are hex digits and would become part of the escape.
  const struct {
    std::string batch;
    std::string new_batch;
  } cases[] = {
      {"A _DATE_=1 _NMBR_= 42_\r\nB _DATE_=2 _NMBR_= 43_\r\n", "A 42\r\n"},
      // Bare LF bytes are part of the line and reach the new batch file.
      {"A\nB _DATE_=1 _NMBR_= 42_\nC\n", "A\nB 42\r\n"},
      {"A _DATE_=1 _NMBR_= 42_\x1A"
       "B\r\n",
       "A 42\r\n"},
      {"\x1A"
       "A\r\n",
       " PRIVATE\r\n"},
      // A line that rewrites to nothing still gives a line end.
      {"_DATE_=0612 _NMBR_=P\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    folder.write("DIZUR1.BAT", c.batch);
    run();
    EXPECT_EQ(folder.read("DIZUR1.BAT"), c.new_batch);
    // The backup keeps all bytes of the old file, including those the rewrite never looked at.
    EXPECT_EQ(folder.read("DIZUR1.BAK"), c.batch);
  }
}

// The node runs the new batch file, and caller ID can be forged: a number that holds anything but
// digits, letters, "+", "-" and "." (and blanks at its end) reaches it as PRIVATE.
TEST_F(Cidfilter, WritesPrivateForANumberThatWouldAddToTheCommand) {
  using std::string_view_literals::operator""sv;
  const struct {
    std::string_view number;
    std::string_view new_batch;
  } cases[] = {
      {"5551234 & DEL C:\\*.*", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555>C:\\AUTOEXEC.BAT", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555\nDEL C:\\*.*", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555 /SYSOP", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"%COMSPEC%", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555|FORMAT", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555;X", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"\"555\" '5'", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555\0X"sv, "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"555\x80\xFF", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"O^X", "CALL NODE.BAT 1 PRIVATE\r\n"},
      // Numbers as the network sends them pass, blanks at the end too.
      {"+1-555.0199  ", "CALL NODE.BAT 1 +1-555.0199 \r\n"},
      {"5551234 ", "CALL NODE.BAT 1 5551234 \r\n"},
      {"P", "CALL NODE.BAT 1 PRIVATE\r\n"},
      {"O", "CALL NODE.BAT 1 OUT_OF_AREA\r\n"},
      {"", "CALL NODE.BAT 1 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number));
    const std::string batch =
        "CALL NODE.BAT 1 _DATE_=1222 _NMBR_= " + std::string(c.number) + "_NAME_= X\r\nBBS\r\n";
    folder.write("DIZUR1.BAT", batch);
    run();
    EXPECT_EQ(folder.read("DIZUR1.BAT"), c.new_batch);
    EXPECT_EQ(folder.read("DIZUR1.BAK"), batch);
  }
  // Without a date marker the line is the answering software's own command, and stays one.
  folder.write("DIZUR1.BAT", "CALL NODE.BAT 1 & ECHO %X%>LOG\r\n");
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), "CALL NODE.BAT 1 & ECHO %X%>LOG PRIVATE\r\n");
}

TEST_F(Cidfilter, ReadsAFirstLineOfTheLongestTextWhole) {
  // " PRIVATE" has 8 characters, so 16358 characters of input make an output line of exactly
  // 16366.
  const std::string longest(16366 - 8, 'x');
  folder.write("DIZUR1.BAT", longest + "\r\nnext\r\n");
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), longest + " PRIVATE\r\n");

  // One character more cannot be read: the rewrite starts from an empty line.
  folder.write("DIZUR1.BAT", std::string(16367, 'x') + "\r\n");
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), " PRIVATE\r\n");
}

// With the standard streams closed, POSIX gives their descriptor numbers to the next files opened,
// so a stray write to standard output could land in a node file. The exact comparison of the batch
// file would show it.
TEST_F(Cidfilter, WorksWithTheStandardStreamsClosed) {
  folder.write("DIZUR1.BAT", previous_batch);
  const FilterRun result =
      testing::run_filter({.environment = {"TASK=1"}, .close_standard_streams = true});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(folder.read("DIZUR1.BAT"), rewritten);
}

TEST_F(Cidfilter, AnswersQueriesOnStandardOutputAndMakesNoFile) {
  const struct {
    std::vector<std::string> arguments;
    const char* answer_starts;
  } queries[] = {{{"--help"}, "Usage: cidfilter [S]\n"},
                 {{"-h"}, "Usage: cidfilter [S]\n"},
                 {{"/?"}, "Usage: cidfilter [S]\n"},
                 {{"--version"}, "cidfilter 1."},
                 {{"-V"}, "cidfilter 1."},
                 {{"", "--help"}, "Usage: cidfilter [S]\n"}};
  folder.write("DIZUR1.BAT", previous_batch);
  const std::string before = folder.listing();
  for (const auto& query : queries) {
    SCOPED_TRACE(query.arguments.back());
    const FilterRun run = testing::run_filter(
        {.environment = {"TASK=1", "CIDFILTER_LOG=calls.log"}, .arguments = query.arguments});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(answer_lines(run.standard_output).starts_with(query.answer_starts))
        << run.standard_output;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(folder.listing(), before);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
  }
}

TEST_F(Cidfilter, VersionGivesTheCopyrightTheLicenceAndNoWarranty) {
  testing::expect_gnu_version_notice(
      answer_lines(testing::run_filter({.arguments = {"--version"}}).standard_output), "cidfilter");
}

// The help's last line says where bugs go, as GNU programs' help does.
TEST_F(Cidfilter, HelpEndsWithWhereToReportBugs) {
  const std::string help =
      answer_lines(testing::run_filter({.arguments = {"--help"}}).standard_output);
  EXPECT_TRUE(help.ends_with("\nReport bugs at the project's issue tracker.\n")) << help;
}

// A mistyped query is a node's tail like any other, so the help must say what it does.
TEST_F(Cidfilter, HelpSaysThatAnyOtherTailIsANodesTail) {
  const std::string help = testing::run_filter({.arguments = {"--help"}}).standard_output;
  EXPECT_NE(help.find("Any other tail, a mistyped option too, is a node's tail"), std::string::npos)
      << help;
  folder.write("DIZUR.BAT", previous_batch);
  run({.arguments = {"--hlep"}});
  EXPECT_EQ(folder.read("DIZUR.BAK"), previous_batch);
}

// Nodes that log at once each give one whole line: 50 runs of different nodes into one log.
TEST_F(Cidfilter, LogsOneWholeLineForEachOfManyRunsAtOnce) {
  constexpr int nodes = 50;
  for (int node = 1; node <= nodes; ++node) {
    folder.write("DIZUR" + std::to_string(node) + ".BAT", previous_batch);
  }
  // Sized before the threads start: each thread then writes its own element, so no lock is needed
  // and nothing is moved.
  std::vector<FilterRun> runs(nodes);
  std::vector<std::thread> starts;
  for (int node = 1; node <= nodes; ++node) {
    // The node is captured by value because the loop changes it while the threads run.
    starts.emplace_back([&runs, node] {
      runs[node - 1] = testing::run_filter(
          {.environment = {"TASK=" + std::to_string(node), "CIDFILTER_LOG=calls.log"}});
    });
  }
  for (std::thread& start : starts) start.join();
  for (const FilterRun& run : runs) testing::expect_silent_end(run);

  std::istringstream log(folder.read("calls.log"));
  // \1 repeats the captured suffix, so a line mixed from two nodes does not match. The delimiter
  // re is needed because the pattern itself contains )", which would end a plain raw string.
  const std::regex whole_line(
      R"re(\{"time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "node_suffix": "(\d+)", )re"
      R"re("batch_file": "DIZUR\1\.BAT", "backup": "DIZUR\1\.BAK", "caller_line": )re"
      R"re("CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH", )re"
      R"re("output_line": "CALL NODE 1 5551234 ", "rotated": true, )re"
      R"re("failed": \[\{"statement": 8, "error_number": 53\}\]\})re");
  // Indexed by node number, so element 0 stays unused and is left out of the count below.
  std::vector<bool> logged(nodes + 1, false);
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(line, fields, whole_line)) << line;
    logged.at(std::stoul(fields[1])) = true;
  }
  // Both counts are needed: one node logged twice and another missing would still give 50 lines,
  // but 49 marks.
  EXPECT_EQ(lines, nodes);
  EXPECT_EQ(std::count(logged.begin() + 1, logged.end(), true), nodes);
}

// A log that cannot be opened or written is left out: the run is the same as without it.
TEST_F(Cidfilter, RunsAsWithoutTheLogWhenItCannotBeWritten) {
  const struct {
    const char* log;
    bool log_is_folder;
    // The expected listing also shows that the missing folder of the first case is not created.
    const char* listing;
  } logs[] = {{"missing/calls.log", false, "DIZUR1.BAK\nDIZUR1.BAT\n"},
              {"calls.log", true, "DIZUR1.BAK\nDIZUR1.BAT\ncalls.log/\n"}};
  for (const auto& log : logs) {
    SCOPED_TRACE(log.log);
    folder.write("DIZUR1.BAT", previous_batch);
    folder.write("DIZUR1.BAK", old_backup);
    if (log.log_is_folder) std::filesystem::create_directory(log.log);
    run({.environment = {"TASK=1", std::string("CIDFILTER_LOG=") + log.log}});
    EXPECT_EQ(folder.read("DIZUR1.BAK"), previous_batch);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), rewritten);
    EXPECT_EQ(folder.listing(), log.listing);
  }
}

#ifndef _WIN32  // POSIX folders and users; cidfilter_windows_test.cpp has the Windows cases
// Refusals need a user whom the file system refuses; root is never refused.
class CidfilterAsUnprivilegedUser : public Cidfilter {
 protected:
  // A skip or a failed assertion here keeps the test body from running.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    // Lets the other user enter and list the folder but not create, delete or rename in it.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  }
  void run_unprivileged() {
    // Clearing the groups matters as well: supplementary groups inherited from root could still
    // grant access.
    run({.environment = {"TASK=1"},
         .run_as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}});
  }
};

TEST_F(CidfilterAsUnprivilegedUser, KeepsTheBatchFileWhenTheBackupCannotBeDeleted) {
  // In a sticky folder only a file's owner may delete it: the backup stays root's.
  ASSERT_EQ(chmod(folder.path().c_str(), 01777), 0);
  folder.write("DIZUR1.BAK", old_backup);
  folder.write("DIZUR1.BAT", previous_batch);
  // The batch file belongs to the user of the run, who could therefore rename it. The backup alone
  // stands in the way.
  ASSERT_EQ(chown("DIZUR1.BAT", 65534, 65534), 0);
  run_unprivileged();
  EXPECT_EQ(folder.read("DIZUR1.BAK"), old_backup);
  EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
}

TEST_F(CidfilterAsUnprivilegedUser, ChangesNothingInAFolderItCannotWrite) {
  for (bool with_old_backup : {true, false}) {
    folder.write("DIZUR1.BAT", previous_batch);
    // Anyone may write into the file itself, so a filter that overwrote it in place after the
    // failed rotation would succeed and be caught here.
    ASSERT_EQ(chmod("DIZUR1.BAT", 0666), 0);
    if (with_old_backup) folder.write("DIZUR1.BAK", old_backup);
    const std::string before = folder.listing();
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    run_unprivileged();
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    EXPECT_EQ(folder.listing(), before);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
    if (with_old_backup) {
      EXPECT_EQ(folder.read("DIZUR1.BAK"), old_backup);
    }
  }
}
#endif

}  // namespace
}  // namespace cid

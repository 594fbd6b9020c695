// Runs the built cidfilter-explain as an operator's shell does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filter/testing/node_files.h"
#include "support/testing/run_program.h"
#include "support/testing/scratch_folder.h"

namespace cid::explain {
namespace {

// Each test has a scratch folder of its own, and run() starts the program in it, so relative names
// in the arguments mean files there.
class ExplainProcess : public ::testing::Test {
 protected:
  cid::testing::ScratchFolder folder;

  cid::testing::ProgramRun run(std::vector<std::string> arguments, std::string input = "",
                               std::vector<std::string> run_as = {}) {
    return cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                      .arguments = std::move(arguments),
                                      .standard_input = std::move(input),
                                      .run_as = std::move(run_as),
                                      .folder = folder.path()});
  }
};

TEST_F(ExplainProcess, ReadsTheBatchFileAndShowsTheLineTheFilterWrites) {
  folder.write("DIZUR1.BAT", cid::testing::previous_batch);
  const cid::testing::ProgramRun result = run({"--plain", "--batch=DIZUR1.BAT"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  // The line breaks on both sides pin the whole line, including the blank at its end.
  EXPECT_NE(result.standard_output.find("\noutput_line    CALL NODE 1 5551234 \n"),
            std::string::npos)
      << result.standard_output;
  // Explaining a batch file must leave it as it was.
  EXPECT_EQ(folder.read("DIZUR1.BAT"), cid::testing::previous_batch);
}

// Covers a missing file, a pipe, a folder, an unreadable file and two bad node folders. With
// --batch the report still appears beside the error; with --node there is none. The exit status is
// 1 in all cases.
TEST_F(ExplainProcess, NamesTheSystemsReasonForAFileOrFolderItCannotUse) {
  // The pipe and the chmod calls use bare names, so they count on the test process itself standing
  // in the scratch folder.
  ASSERT_EQ(mkfifo("PIPE.BAT", 0644), 0);
  folder.write("SECRET.BAT", "A\r\n");
  chmod("SECRET.BAT", 0);
  // Others may enter the folder, so the refusal in the unprivileged case comes from the file's
  // mode 0 and not from the folder.
  chmod(folder.path().c_str(), 0755);
  // Root reads a file whatever its mode, so this case runs under another user, without the
  // supplementary groups. The last "--" ends setpriv's own options; the program and its arguments
  // follow.
  const std::vector<std::string> unprivileged = {"setpriv", "--reuid=65534", "--regid=65534",
                                                 "--clear-groups", "--"};
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> run_as;
    std::string message;
    bool report;  // whether the report of what the filter would do is still shown
  } cases[] = {
      {{"--batch", "NONE.BAT"}, {}, "NONE.BAT: No such file or directory", true},
      {{"--batch", "PIPE.BAT"}, {}, "PIPE.BAT: Not a regular file", true},
      {{"--batch", "."}, {}, ".: Is a directory", true},
      {{"--batch", "SECRET.BAT"}, unprivileged, "SECRET.BAT: Permission denied", true},
      {{"--node", "NONE"}, {}, "NONE: No such file or directory", false},
      {{"--node", "PIPE.BAT"}, {}, "PIPE.BAT: Not a directory", false},
  };
  // Skips all the cases, not just the unreadable file, when the test does not run as root.
  if (geteuid() != 0) GTEST_SKIP() << "the unreadable file needs root to drop privileges";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const cid::testing::ProgramRun result = run(c.arguments, "", c.run_as);
    EXPECT_EQ(result.exit_status, 1);
    // Compares the whole of standard error, so a second message would fail the test too.
    EXPECT_EQ(result.standard_error, "cidfilter-explain: " + c.message + "\n");
    // Statement 10's failure in the output serves as the sign that the report was printed.
    EXPECT_EQ(result.standard_output.find("failed         statement 10") != std::string::npos,
              c.report)
        << result.standard_output;
  }
}

// Every write to /dev/full fails with ENOSPC. In the sh -c command the program's path arrives as
// $0 and its arguments as "$@"; exec then replaces the shell, so the exit status checked is the
// program's own.
TEST_F(ExplainProcess, NamesTheSystemsReasonWhenTheOutputCannotBeWritten) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  // The shell gives the program (or, in a cross build, its emulator) /dev/full as its output.
  const cid::testing::ProgramRun result =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .arguments = {"RUN"},
                                 .run_as = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "cidfilter-explain: standard output: No space left on device\n");
}

// The environment says TASK=1 and the option says 2; the steps on DIZUR2 show that the option
// wins. The folder has no backup, so statement 8 fails with error 53, yet the exit status stays 0.
TEST_F(ExplainProcess, ShowsTheDryRunOfANodeFolderWithTheTaskGiven) {
  folder.write("DIZUR2.BAT", cid::testing::previous_batch);
  const cid::testing::ProgramRun result =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .arguments = {"--node", folder.path(), "--task=2"},
                                 .environment = {"TASK=1"}});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_NE(result.standard_output.find("step           rename DIZUR2.BAT to DIZUR2.BAK\n"),
            std::string::npos)
      << result.standard_output;
  EXPECT_NE(
      result.standard_output.find("failed         statement 8, error 53: note: no backup yet"),
      std::string::npos);
  // The report shows blanks as middle dots, which makes the one at the end of the line visible.
  EXPECT_NE(result.standard_output.find("new line       CALL·NODE·1·5551234·\n"),
            std::string::npos);
  // The rename was only simulated: no DIZUR2.BAK appears in the real folder.
  EXPECT_EQ(folder.listing(), "DIZUR2.BAT\n");
}

}  // namespace
}  // namespace cid::explain

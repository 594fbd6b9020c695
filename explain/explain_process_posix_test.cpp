// Runs the built cidfilter-explain as an operator's shell does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "explain/test_json.h"
#include "filter/testing/node_files.h"
#include "testing/run_program.h"
#include "testing/scratch_folder.h"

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

TEST_F(ExplainProcess, NamesTheSystemsReasonForAFileOrFolderItCannotUse) {
  ASSERT_EQ(mkfifo("PIPE.BAT", 0644), 0);
  folder.write("SECRET.BAT", "A\r\n");
  ASSERT_EQ(symlink("SECRET.BAT", "LINK.BAT"), 0);
  ASSERT_EQ(symlink(".", "HERE"), 0);
  chmod("SECRET.BAT", 0);
  chmod(folder.path().c_str(), 0755);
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
      {{"--batch", "LINK.BAT"}, {}, "LINK.BAT: Too many levels of symbolic links", true},
      {{"--batch", "HERE/SECRET.BAT"},
       {},
       "HERE/SECRET.BAT: Too many levels of symbolic links",
       true},
      {{"--batch", "HERE//SECRET.BAT"},
       {},
       "HERE//SECRET.BAT: Too many levels of symbolic links",
       true},
      {{"--node", "NONE"}, {}, "NONE: No such file or directory", false},
      {{"--node", "PIPE.BAT"}, {}, "PIPE.BAT: Not a directory", false},
  };
  if (geteuid() != 0) GTEST_SKIP() << "the unreadable file needs root to drop privileges";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const cid::testing::ProgramRun result = run(c.arguments, "", c.run_as);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "cidfilter-explain: " + c.message + "\n");
    EXPECT_EQ(result.standard_output.find("failed         statement 10") != std::string::npos,
              c.report)
        << result.standard_output;
  }
}

// A second user in a node folder of root's, mode 0755: the dry run shows the statements failing as
// the filter's run fails them, the system's reason beside the program's error number, and the
// verdict names the first of them.
TEST_F(ExplainProcess, ShowsTheSystemsReasonBesideTheErrorInAFolderTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of root's needs root to drop privileges";
  folder.write("DIZUR1.BAT", cid::testing::previous_batch);
  folder.write("DIZUR1.BAK", cid::testing::old_backup);
  ASSERT_EQ(chown(folder.path().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::vector<std::string> second_user = {"setpriv", "--reuid=65534", "--regid=65534",
                                                "--clear-groups", "--"};
  const cid::testing::ProgramRun text = run({"--node", ".", "--task", "1"}, "", second_user);
  EXPECT_EQ(text.exit_status, 0) << text.standard_error;
  EXPECT_TRUE(text.standard_output.starts_with(
      "node 1 gets: no new batch file (statement 8 fails: Permission denied)\n"))
      << text.standard_output;
  EXPECT_NE(
      text.standard_output.find("\nfailed         statement 8, error 75 (Permission denied): "),
      std::string::npos)
      << text.standard_output;
  const cid::testing::ProgramRun json =
      run({"--json", "--node", ".", "--task", "1"}, "", second_user);
  const cid::testing::Json failed = cid::testing::JsonReader::parse(json.standard_output)["failed"];
  ASSERT_FALSE(failed.items.empty()) << json.standard_output;
  EXPECT_EQ(failed.items[0]["statement"].number, 8);
  EXPECT_EQ(failed.items[0]["system_reason"].text, "Permission denied");
  EXPECT_EQ(folder.read("DIZUR1.BAT"), cid::testing::previous_batch);
}

// A pipe that takes the batch file's place between the looks at it and its opening, as a user who
// may write the folder can put one there, never holds the tool up: every check ends.
TEST_F(ExplainProcess, NeverWaitsOnAPipePutUnderTheBatchFilesNameAfterALook) {
  folder.write("FILE", cid::testing::previous_batch);
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    while (swapping) {
      for (const char* entry : {"FILE", "PIPE"}) {
        if (::link(entry, "NEXT") == 0) ::rename("NEXT", "DIZUR1.BAT");
      }
    }
  });
  int waited = 0;
  for (int attempt = 0; attempt < 300 && waited == 0; ++attempt) {
    const cid::testing::ProgramRun result =
        cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                   .arguments = {"--batch", "DIZUR1.BAT"},
                                   .folder = folder.path(),
                                   .timeout_seconds = 5});
    waited += result.timed_out;
  }
  swapping = false;
  swapper.join();
  EXPECT_EQ(waited, 0);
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

// The run's line for the call log shows as a step of the dry run; no log is written.
TEST_F(ExplainProcess, ShowsTheCallLogsLineAsAStepAndWritesNoLog) {
  folder.write("DIZUR1.BAT", cid::testing::previous_batch);
  const cid::testing::ProgramRun result =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .arguments = {"--node", folder.path()},
                                 .environment = {"TASK=1", "CIDFILTER_LOG=CALLS.LOG"}});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_NE(result.standard_output.find("step           append to CALLS.LOG: {\"time\":"),
            std::string::npos)
      << result.standard_output;
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\n");
}

// The dry run names the number it withholds from the new batch file, and only for a run that makes
// one: a run that answers a query reads no backup.
TEST_F(ExplainProcess, ShowsTheNumberADryRunWithholds) {
  const struct {
    std::string number;
    std::vector<std::string> tail;
    std::string withheld;  // "" for none
  } cases[] = {
      {"555>C:\\AUTOEXEC.BAT", {}, "555>C:\\AUTOEXEC.BAT"},
      {"555>C:\\AUTOEXEC.BAT", {"--help"}, ""},
      {"+1-555.0199", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + (c.tail.empty() ? "" : " " + c.tail[0]));
    folder.write("DIZUR1.BAT", "RUN _DATE_=1 _NMBR_= " + c.number + "_Z_=9\r\n");
    std::vector<std::string> arguments = {"--json", "--node", ".", "--task", "1", "--"};
    arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
    const cid::testing::ProgramRun json = run(arguments);
    const cid::testing::Json withheld =
        cid::testing::JsonReader::parse(json.standard_output)["withheld_number"];
    EXPECT_EQ(withheld.is_null(), c.withheld.empty()) << json.standard_output;
    EXPECT_EQ(withheld.text, c.withheld);
    arguments.erase(arguments.begin());
    const cid::testing::ProgramRun text = run(arguments);
    EXPECT_EQ(text.standard_output.find("\nwithheld       ") != std::string::npos,
              !c.withheld.empty())
        << text.standard_output;
  }
}

// Reading a line takes the same memory whatever its length: a line of 256 MiB under a limit of
// 192 MiB is one the filter's read refuses (15), and the line after it is shown as well.
TEST_F(ExplainProcess, ReadsAHugeLineInMemoryOfItsOwnSize) {
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs prlimit";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit here";
#endif
#ifdef CIDFILTER_PROGRAM_EMULATOR
  GTEST_SKIP() << "qemu-user reserves the guest's address space, far more than the limit here";
#endif
  const cid::testing::ProgramRun result =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .arguments = {"--json"},
                                 .environment = {"PATH=/usr/bin:/bin"},
                                 .run_as = {"sh", "-c",
                                            "{ head -c 268435456 /dev/zero | tr '\\000' x; printf "
                                            "'\\r\\nRUN _DATE_=1 _NMBR_= 42\\n'; } "
                                            "| prlimit --as=201326592 -- \"$0\" \"$@\""}});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  std::istringstream reports(result.standard_output);
  std::string huge;
  std::string next;
  ASSERT_TRUE(std::getline(reports, huge) && std::getline(reports, next)) << result.standard_output;
  const cid::testing::Json failed = cid::testing::JsonReader::parse(huge)["failed"];
  ASSERT_FALSE(failed.items.empty()) << huge;
  EXPECT_EQ(failed.items[0]["statement"].number, 11);
  EXPECT_EQ(failed.items[0]["error_number"].number, 15);
  EXPECT_EQ(cid::testing::JsonReader::parse(huge)["output_line"].text, " PRIVATE");
  EXPECT_EQ(cid::testing::JsonReader::parse(next)["output_line"].text, "RUN 42");
  EXPECT_EQ(cid::testing::JsonReader::parse(next)["input_line"].number, 2);
}

// A read error is no end of the input: a folder as standard input is refused, not taken for an
// empty input.
TEST_F(ExplainProcess, RefusesAnInputThatCannotBeRead) {
  const cid::testing::ProgramRun result =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .run_as = {"sh", "-c", "exec \"$0\" \"$@\" <."},
                                 .folder = folder.path()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error,
            "cidfilter-explain: standard input: it could not be read to its end; the lines after "
            "the last one shown are left out\n");
}

// Whether every byte would only show on a terminal: printable ASCII, line ends and the middle dot.
bool only_shows(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto code = static_cast<unsigned char>(bytes[at]);
    if (bytes.substr(at, 2) == "\xC2\xB7") {
      ++at;
    } else if (code != '\n' && (code < 0x20 || code >= 0x7F)) {
      return false;
    }
  }
  return true;
}

// A name, a step, an option's value or a message's subject is the user's or the folder's, and a
// terminal acts on an escape in it: each shows as a text of the report does, on both outputs.
TEST_F(ExplainProcess, ShowsEveryByteOfNamesAndArgumentsSafely) {
  const std::string title = "\x1B]0;owned\a\x1B[2J";
  const std::string shown_title = "\\x1B]0;owned\\x07\\x1B[2J";
  folder.write("DIZUR" + title + ".BAT", "RUN _DATE_=1 _NMBR_= 5\r\n");
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int exit_status;
    std::string output_holds;
    std::string error;
  } cases[] = {
      {{"--node", "."},
       {"TASK=" + title},
       0,
       "step           rename DIZUR" + shown_title + ".BAT to DIZUR" + shown_title + ".BAK\n",
       ""},
      {{"--node", ".", "--task", title},
       {},
       0,
       "batch file     DIZUR" + shown_title + ".BAT\n",
       ""},
      {{"--node", ".", "--task", "a b"}, {}, 0, "batch file     DIZURa·b.BAT\n", ""},
      {{"--batch", title},
       {},
       1,
       "",
       "cidfilter-explain: " + shown_title + ": No such file or directory\n"},
      {{"--node", title + "/"},
       {},
       1,
       "",
       "cidfilter-explain: " + shown_title + "/: No such file or directory\n"},
      {{"--" + title, "RUN"},
       {},
       2,
       "",
       "cidfilter-explain: --" + shown_title +
           ": unknown option\nTry 'cidfilter-explain --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const cid::testing::ProgramRun result =
        cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                   .arguments = c.arguments,
                                   .environment = c.environment,
                                   .folder = folder.path()});
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_TRUE(only_shows(result.standard_output)) << result.standard_output;
    EXPECT_NE(result.standard_output.find(c.output_holds), std::string::npos)
        << result.standard_output;
    EXPECT_EQ(result.standard_error, c.error);
  }
  // JSON keeps each byte exact, and --plain shows the report's texts byte for byte by request.
  const cid::testing::ProgramRun json =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .arguments = {"--json", "--node", ".", "--task", title},
                                 .folder = folder.path()});
  EXPECT_EQ(cid::testing::JsonReader::parse(json.standard_output)["batch_file"]["name"].text,
            "DIZUR" + title + ".BAT");
  const cid::testing::ProgramRun plain =
      cid::testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                 .arguments = {"--plain", "--node", ".", "--task", title},
                                 .folder = folder.path()});
  EXPECT_NE(plain.standard_output.find("batch file     DIZUR" + title + ".BAT\n"),
            std::string::npos);
}

}  // namespace
}  // namespace cid::explain

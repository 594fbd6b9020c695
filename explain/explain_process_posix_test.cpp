// Runs the built cidfilter-explain as an operator's shell does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/testing/scratch_folder.h"

namespace cid::explain {
namespace {

struct ProcessRun {
  int exit_status = -1;  // -1 when the process did not exit normally
  std::string standard_output;
  std::string standard_error;
};

class ExplainProcess : public ::testing::Test {
 protected:
  testing::ScratchFolder folder;

  // Runs the program in the scratch folder with `input` on standard input; its output goes to
  // `output_path`, or is captured when that is "".
  ProcessRun run(std::vector<std::string> arguments, const std::string& input = "",
                 const std::string& output_path = "") {
    folder.write("input", input);
    arguments.insert(arguments.begin(), CIDFILTER_EXPLAIN_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string output_file = output_path.empty() ? "output" : output_path;
    const pid_t child = fork();
    if (child == 0) {
      dup2(open("input", O_RDONLY), 0);
      dup2(open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open("error", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProcessRun result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (output_path.empty()) result.standard_output = folder.read("output");
    result.standard_error = folder.read("error");
    return result;
  }
};

TEST_F(ExplainProcess, ExplainsEachLineOfStandardInput) {
  const ProcessRun result =
      run({"--json"}, "RUN _DATE_=1 _NMBR_= 24\r\n" + std::string("\x82\0\xFF\n", 4));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output,
            R"({"caller_line":"RUN _DATE_=1 _NMBR_= 24","date_pos":5,"line_prefix":"RUN ",)"
            R"("caller_fields":"_DATE_=1 _NMBR_= 24","number_pos":10,"number_end":20,)"
            R"("line_head":"RUN ","caller_tag":"24","output_line":"RUN 24","failed":[]})"
            "\n"
            R"({"caller_line":"\u0082\u0000\u00ff","date_pos":0,"line_prefix":"",)"
            R"("caller_fields":"","number_pos":0,"number_end":0,"line_head":"\u0082\u0000\u00ff",)"
            R"("caller_tag":" PRIVATE","output_line":"\u0082\u0000\u00ff PRIVATE","failed":[]})"
            "\n");
}

TEST_F(ExplainProcess, ReadsTheBatchFileAndShowsTheLineTheFilterWrites) {
  folder.write("DIZUR1.BAT", "CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH\r\nBBS\r\n");
  const ProcessRun result = run({"--plain", "--batch", "DIZUR1.BAT"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.standard_output.find("\noutput_line    CALL NODE 1 5551234 \n"),
            std::string::npos)
      << result.standard_output;
  EXPECT_EQ(folder.read("DIZUR1.BAT"),
            "CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH\r\nBBS\r\n");
}

TEST_F(ExplainProcess, AnswersVersionAndRefusesBadUsageWithStatus2) {
  const ProcessRun version = run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.standard_output, "cidfilter-explain " CIDFILTER_VERSION "\n");
  const ProcessRun refused = run({"--batch"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.standard_output, "");
  EXPECT_TRUE(refused.standard_error.starts_with("cidfilter-explain: --batch needs a file name\n"))
      << refused.standard_error;
}

TEST_F(ExplainProcess, FailsWithStatus1WhenTheOutputCannotBeWritten) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  const ProcessRun result = run({"RUN"}, "", "/dev/full");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "cidfilter-explain: the output could not be written\n");
}

}  // namespace
}  // namespace cid::explain

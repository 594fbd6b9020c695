#include "explain/explain_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "explain/test_json.h"
#include "testing/version_notice.h"

namespace cid::explain {
namespace {

struct Shown {
  int exit_status;
  std::string output;
  std::string error;
};

Shown explain(const std::vector<std::string>& arguments, const std::string& input = "") {
  // The views point into `arguments`, which outlives the call. The environment is just its closing
  // null pointer.
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const char* const no_environment[] = {nullptr};
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int exit_status = run_explain(views, no_environment, in, out, err);
  return {exit_status, out.str(), err.str()};
}

std::vector<testing::Json> records(const std::string& output) {
  std::vector<testing::Json> all;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    all.push_back(testing::JsonReader::parse(line));
  return all;
}

TEST(ExplainProgram, NumbersEachLineOfStandardInputAndKeepsItAsGiven) {
  // `input` goes in and `inputs` are the lines expected back. The case with a NUL byte gives its
  // lengths, 4 in and 3 out, because a plain literal would end at the NUL.
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> inputs;
  } cases[] = {
      {"CR LF, LF and a last line without line end", "A\r\nB\nC", {"A", "B", "C"}},
      {"only one CR before the LF is dropped", "A\r\r\n", {"A\r"}},
      {"a CR elsewhere stays", "A\rB\n", {"A\rB"}},
      {"an empty line is a caller line", "\n\r\n", {"", ""}},
      {"no input, no lines", "", {}},
      {"any byte", std::string("\0\x1A\xFF\n", 4), {std::string("\0\x1A\xFF", 3)}},
      {"ANONYMOUS is given as it was", "X ANONYMOUS\n", {"X ANONYMOUS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown shown = explain({"--json"}, c.input);
    EXPECT_EQ(shown.exit_status, 0);
    const std::vector<testing::Json> all = records(shown.output);
    ASSERT_EQ(all.size(), c.inputs.size());
    for (std::size_t at = 0; at < all.size(); ++at) {
      EXPECT_EQ(all[at]["input"].text, c.inputs[at]);
      EXPECT_EQ(all[at]["input_line"].number, static_cast<long long>(at + 1));
    }
  }
  // Caller lines given as arguments have no place in standard input, so the second one reports
  // null, not 2.
  const std::vector<testing::Json> given = records(explain({"A", "--json", "B"}).output);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[1]["input"].text, "B");
  EXPECT_TRUE(given[1]["input_line"].is_null());
}

TEST(ExplainProgram, RefusesBadUsageWithExitStatus2) {
  // `message` is what stands between the program's name and the hint. The last case is one
  // character over the limit, 16367 against 16366.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--jsn", "A"}, "--jsn: unknown option"},
      {{"-x"}, "-x: unknown option"},
      {{"A", "--batch"}, "--batch: needs a value"},
      {{"--batch", "A.BAT", "--batch=B.BAT"}, "--batch: given more than once"},
      {{"--batch", "A.BAT", "RUN"}, "--batch takes no caller lines besides its file"},
      {{"--json", "--plain", "RUN"}, "--json and --plain exclude each other"},
      {{"--batch=A", "--node", "."}, "--batch and --node exclude each other"},
      {{"--task", "1", "RUN"}, "--task needs --node"},
      {{"--batch", std::string(16367, 'x')}, "--batch: takes at most 16366 characters"},
  };
  for (const auto& c : cases) {
    const Shown shown = explain(c.arguments);
    EXPECT_EQ(shown.exit_status, 2) << c.message;
    EXPECT_EQ(shown.output, "");
    EXPECT_EQ(shown.error, std::string("cidfilter-explain: ") + c.message +
                               "\nTry 'cidfilter-explain --help' for more information.\n");
  }
}

TEST(ExplainProgram, TakesOptionsAnywhereBeforeTheEndOfOptions) {
  const std::vector<testing::Json> all =
      records(explain({"A", "--json", "--", "--help", "-x", "/?"}).output);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["input"].text, "A");
  EXPECT_EQ(all[1]["input"].text, "--help");
  EXPECT_EQ(all[2]["input"].text, "-x");
  EXPECT_EQ(all[3]["input"].text, "/?");
}

TEST(ExplainProgram, AnswersHelpAndVersionInEachSpellingWhateverElseIsGiven) {
  for (const char* help : {"-h", "--help", "/?"}) {
    const Shown shown = explain({"--json", "--unknown", help});
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_TRUE(shown.output.starts_with("Usage: cidfilter-explain")) << shown.output;
    EXPECT_TRUE(shown.output.ends_with("\nReport bugs at the project's issue tracker.\n"))
        << shown.output;
    EXPECT_EQ(shown.error, "");
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  for (const char* version : {"-V", "--version"}) {
    const Shown shown = explain({"RUN", version});
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_TRUE(shown.output.starts_with("cidfilter-explain " CIDFILTER_VERSION "\n"));
    testing::expect_gnu_version_notice(shown.output, "cidfilter-explain");
  }
}

}  // namespace
}  // namespace cid::explain

#include "explain/explain_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cid::explain {
namespace {

const std::string dot = "\xC2\xB7";

// Rows are written with a middle dot for each blank, as the report shows them.
std::string blanks(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, dot.size()) == dot) {
      plain += ' ';
      at += dot.size();
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

struct Shown {
  int exit_status;
  std::string output;
  std::string error;
};

Shown explain(const std::vector<std::string>& arguments, const std::string& input = "") {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int exit_status = run_explain(views, in, out, err);
  return {exit_status, out.str(), err.str()};
}

// A report's lines as (name, value); the value starts after the name's column.
using Report = std::vector<std::pair<std::string, std::string>>;

std::vector<Report> reports(const std::string& output) {
  std::vector<Report> all(1);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      all.emplace_back();
      continue;
    }
    const std::size_t name_end = line.find(' ');
    const std::size_t value_start = line.find_first_not_of(' ', name_end);
    all.back().emplace_back(line.substr(0, name_end),
                            value_start == std::string::npos ? "" : line.substr(value_start));
  }
  return all;
}

std::string value_of(const Report& report, std::string_view name) {
  for (const auto& [field, value] : report) {
    if (field == name) return value;
  }
  return "(missing)";
}

struct WorkedExample {
  const char* caller_line;
  const char* date_pos;
  const char* line_prefix;
  const char* number_pos;
  const char* number_end;
  const char* caller_tag;
  const char* output_line;
};

// The worked examples of the rewrite; a variable the run does not set shows "" or 0.
const WorkedExample worked_examples[] = {
    {"RUN·_DATE_=0612·_NMBR_=·246·_Z_=9", "5", "RUN·", "13", "25", "246·", "RUN·246·"},
    {"RUN·_DATE_=0612·_NMBR_=246·_Z_=9", "5", "RUN·", "13", "24", "46·", "RUN·46·"},
    {"RUN·_DATE_=0612·_NMBR_=·246", "5", "RUN·", "13", "24", "246", "RUN·246"},
    {"RUN·_DATE_=0612·_NMBR_=·P·_Z_=9", "5", "RUN·", "13", "23", "·PRIVATE", "RUN·PRIVATE"},
    {"RUN·_DATE_=0612·_NMBR_=P·_Z_=9", "5", "RUN·", "13", "22", "", "RUN·"},
    {"RUN·_DATE_=0612·_NMBR_=·O·_Z_=9", "5", "RUN·", "13", "23", "·OUT_OF_AREA", "RUN·OUT_OF_AREA"},
    {"RUN·_DATE_=0612·_NMBR_=·p·_Z_=9", "5", "RUN·", "13", "23", "p·", "RUN·p·"},
    {"RUN·_DATE_=0612·_Z_=9", "5", "RUN·", "0", "13", "0612·", "RUN·0612·"},
    {"RUN·_DATE_=0612", "5", "RUN·", "0", "12", "0612", "RUN·0612"},
    {"RUN·_DATE_=0612·_NMBR_=", "5", "RUN·", "13", "20", "", "RUN·"},
    {"RUN·_DATE_=0612·_NMBR_=X", "5", "RUN·", "13", "21", "", "RUN·"},
    {"_DATE_=0612·_NMBR_=·246", "1", "", "13", "24", "246", "246"},
    {"__DATE_=0612·_NMBR_=·246", "2", "_", "12", "23", "246", "_246"},
    {"__DATE_=0612", "2", "_", "0", "11", "612", "_612"},
    {"RUN·ANONYMOUS·_DATE_=0612·_NMBR_=·ANONYMOUS", "13", "RUN·PRIVATE·", "13", "28", "·PRIVATE",
     "RUN·PRIVATE·PRIVATE"},
    {"RUN··/X···_DATE_=0612·_NMBR_=·246", "11", "RUN··/X···", "13", "24", "246", "RUN·/X··246"},
    {"RUN·N/A·N/A", "0", "", "0", "0", "·PRIVATE", "RUN·PRIVATE"},
    {"RUN·N/A··X·N/A", "0", "", "0", "0", "·PRIVATE", "RUN·X·PRIVATE"},
    {"RUN·ANONYMOUS", "0", "", "0", "0", "·PRIVATE", "RUN·PRIVATE·PRIVATE"},
    {"", "0", "", "0", "0", "·PRIVATE", "·PRIVATE"},
    {"RUN·_NMBR_=·246·_DATE_=0612", "17", "RUN·_NMBR_=·246·", "0", "12", "0612",
     "RUN·_NMBR_=·246·0612"},
};

TEST(ExplainProgram, PrintsTheFieldsOfEachWorkedExample) {
  std::vector<std::string> arguments;
  for (const WorkedExample& example : worked_examples)
    arguments.push_back(blanks(example.caller_line));
  const Shown shown = explain(arguments);
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(shown.error, "");
  const std::vector<Report> all = reports(shown.output);
  ASSERT_EQ(all.size(), std::size(worked_examples));
  for (std::size_t at = 0; at < all.size(); ++at) {
    const WorkedExample& example = worked_examples[at];
    const Report& report = all[at];
    SCOPED_TRACE(example.caller_line);
    EXPECT_EQ(value_of(report, "date_pos"), example.date_pos);
    EXPECT_EQ(value_of(report, "line_prefix"), example.line_prefix);
    EXPECT_EQ(value_of(report, "number_pos"), example.number_pos);
    EXPECT_EQ(value_of(report, "number_end"), example.number_end);
    EXPECT_EQ(value_of(report, "caller_tag"), example.caller_tag);
    EXPECT_EQ(value_of(report, "output_line"), example.output_line);
  }
}

TEST(ExplainProgram, PrintsEveryFieldAndTheFailedStatement) {
  const Shown shown = explain({"RUN _DATE_=0612 _NMBR_="});
  EXPECT_EQ(shown.output,
            "caller_line    RUN·_DATE_=0612·_NMBR_=\n"
            "date_pos       5\n"
            "line_prefix    RUN·\n"
            "caller_fields  _DATE_=0612·_NMBR_=\n"
            "number_pos     13\n"
            "number_end     20\n"
            "line_head      RUN·\n"
            "caller_tag     \n"
            "output_line    RUN·\n"
            "failed         statement 23, error 5 (a negative length): caller_tag keeps its value, "
            "the empty text\n");
  EXPECT_EQ(explain({"--plain", "RUN  N/A"}).output,
            "caller_line    RUN  N/A\n"
            "date_pos       0\n"
            "line_prefix    \n"
            "caller_fields  \n"
            "number_pos     0\n"
            "number_end     0\n"
            "line_head      RUN \n"
            "caller_tag      PRIVATE\n"
            "output_line    RUN PRIVATE\n"
            "failed         none\n");
}

TEST(ExplainProgram, TakesEachLineOfStandardInputWithoutItsLineEnd) {
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> caller_lines;
  } cases[] = {
      {"CR LF, LF and a last line without line end", "A\r\nB\nC", {"A", "B", "C"}},
      {"only one CR before the LF is dropped", "A\r\r\n", {"A\\u000d"}},
      {"a CR elsewhere stays", "A\rB\n", {"A\\u000dB"}},
      {"an empty line is a caller line", "\n\r\n", {"", ""}},
      {"no input, no lines", "", {}},
      {"any byte", std::string("\0\x1A\xFF\n", 4), {"\\u0000\\u001a\\u00ff"}},
  };
  for (const auto& c : cases) {
    const Shown shown = explain({"--json"}, c.input);
    EXPECT_EQ(shown.exit_status, 0) << c.what;
    std::vector<std::string> caller_lines;
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t start = line.find("\"caller_line\":\"") + 15;
      caller_lines.push_back(line.substr(start, line.find("\",\"date_pos\"") - start));
    }
    EXPECT_EQ(caller_lines, c.caller_lines) << c.what;
  }
}

TEST(ExplainProgram, RefusesBadUsageWithExitStatus2) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--jsn", "A"}, "unknown option '--jsn'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--batch"}, "--batch needs a file name"},
      {{"--batch", "A.BAT", "--batch", "B.BAT"}, "--batch is given more than once"},
      {{"--batch", "A.BAT", "RUN"}, "--batch takes no caller lines besides its file"},
      {{"--json", "--plain", "RUN"}, "--json and --plain exclude each other"},
      {{"--batch", std::string(16367, 'x')},
       "the file name of --batch is longer than 16366 characters"},
  };
  for (const auto& c : cases) {
    const Shown shown = explain(c.arguments);
    EXPECT_EQ(shown.exit_status, 2) << c.message;
    EXPECT_EQ(shown.output, "");
    EXPECT_EQ(shown.error, std::string("cidfilter-explain: ") + c.message +
                               "\nTry 'cidfilter-explain --help' for more information.\n");
  }
}

TEST(ExplainProgram, TakesArgumentsAfterTheEndOfOptionsAsCallerLines) {
  const Shown shown = explain({"--json", "--", "--help", "-x"});
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_NE(shown.output.find("{\"caller_line\":\"--help\","), std::string::npos);
  EXPECT_NE(shown.output.find("{\"caller_line\":\"-x\","), std::string::npos);
}

TEST(ExplainProgram, AnswersHelpAndVersionOnStandardOutput) {
  const Shown help = explain({"--json", "--help", "--unknown"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: cidfilter-explain")) << help.output;
  EXPECT_EQ(help.error, "");
  const Shown version = explain({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "cidfilter-explain " CIDFILTER_VERSION "\n");
}

}  // namespace
}  // namespace cid::explain

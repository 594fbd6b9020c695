#include "filter/caller_line_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/string_storage.h"
#include "support/testing/fake_process_host.h"

namespace cid {
namespace {

// Rows are written with a middle dot for each blank, as operators write them down.
std::string blanks(std::string_view text) {
  const std::string_view dot = "\xC2\xB7";
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, dot.size()) == dot) {
      plain.push_back(' ');
      at += dot.size();
    } else {
      plain.push_back(text[at++]);
    }
  }
  return plain;
}

std::string str(const Text& text) { return std::string(text.bytes()); }

class CallerLineRewrite : public ::testing::Test {
 protected:
  testing::FakeProcessHost host{{}, ""};
  Runner runner{host};
  Job job;

  void SetUp() override { runner.enable_resume_next(); }

  const ProgramVariables& rewrite(const std::string& line) {
    job.variables.caller_line = Text(line);
    run_statements<Job>(caller_line_rewrite, job, runner);
    return job.variables;
  }
};

struct WorkedExample {
  const char* caller_line;
  Integer date_pos;
  const char* line_prefix;
  Integer number_pos;
  Integer number_end;
  const char* caller_tag;
  const char* output_line;
};

// Positions are in caller_fields except date_pos; a variable the run does not set keeps "" or 0.
const WorkedExample worked_examples[] = {
    {"RUN·_DATE_=0612·_NMBR_=·246·_Z_=9", 5, "RUN·", 13, 25, "246·", "RUN·246·"},
    {"RUN·_DATE_=0612·_NMBR_=246·_Z_=9", 5, "RUN·", 13, 24, "46·", "RUN·46·"},
    {"RUN·_DATE_=0612·_NMBR_=·246", 5, "RUN·", 13, 24, "246", "RUN·246"},
    {"RUN·_DATE_=0612·_NMBR_=·P·_Z_=9", 5, "RUN·", 13, 23, "·PRIVATE", "RUN·PRIVATE"},
    {"RUN·_DATE_=0612·_NMBR_=P·_Z_=9", 5, "RUN·", 13, 22, "", "RUN·"},
    {"RUN·_DATE_=0612·_NMBR_=·O·_Z_=9", 5, "RUN·", 13, 23, "·OUT_OF_AREA", "RUN·OUT_OF_AREA"},
    {"RUN·_DATE_=0612·_NMBR_=·p·_Z_=9", 5, "RUN·", 13, 23, "p·", "RUN·p·"},
    {"RUN·_DATE_=0612·_Z_=9", 5, "RUN·", 0, 13, "0612·", "RUN·0612·"},
    {"RUN·_DATE_=0612", 5, "RUN·", 0, 12, "0612", "RUN·0612"},
    {"RUN·_DATE_=0612·_NMBR_=", 5, "RUN·", 13, 20, "", "RUN·"},  // statement 23 fails with 5
    {"RUN·_DATE_=0612·_NMBR_=X", 5, "RUN·", 13, 21, "", "RUN·"},
    {"_DATE_=0612·_NMBR_=·246", 1, "", 13, 24, "246", "246"},
    {"__DATE_=0612·_NMBR_=·246", 2, "_", 12, 23, "246", "_246"},
    {"__DATE_=0612", 2, "_", 0, 11, "612", "_612"},
    {"RUN·ANONYMOUS·_DATE_=0612·_NMBR_=·ANONYMOUS", 13, "RUN·PRIVATE·", 13, 28, "·PRIVATE",
     "RUN·PRIVATE·PRIVATE"},
    {"RUN··/X···_DATE_=0612·_NMBR_=·246", 11, "RUN··/X···", 13, 24, "246", "RUN·/X··246"},
    {"RUN·N/A·N/A", 0, "", 0, 0, "·PRIVATE", "RUN·PRIVATE"},
    {"RUN·N/A··X·N/A", 0, "", 0, 0, "·PRIVATE", "RUN·X·PRIVATE"},
    {"RUN·ANONYMOUS", 0, "", 0, 0, "·PRIVATE", "RUN·PRIVATE·PRIVATE"},
    {"", 0, "", 0, 0, "·PRIVATE", "·PRIVATE"},
    {"RUN·_NMBR_=·246·_DATE_=0612", 17, "RUN·_NMBR_=·246·", 0, 12, "0612", "RUN·_NMBR_=·246·0612"},
};

TEST_F(CallerLineRewrite, GivesEveryFieldOfTheWorkedExamples) {
  for (const WorkedExample& example : worked_examples) {
    SCOPED_TRACE(example.caller_line);
    job = Job{};
    const ProgramVariables& v = rewrite(blanks(example.caller_line));
    EXPECT_EQ(v.date_pos, example.date_pos);
    EXPECT_EQ(str(v.line_prefix), blanks(example.line_prefix));
    EXPECT_EQ(v.number_pos, example.number_pos);
    EXPECT_EQ(v.number_end, example.number_end);
    EXPECT_EQ(str(v.caller_tag), blanks(example.caller_tag));
    EXPECT_EQ(str(v.output_line), blanks(example.output_line));
  }
}

TEST_F(CallerLineRewrite, KeepsTheWholeLineLessNotAvailableAsHeadWithoutDateMarker) {
  const struct {
    const char* caller_line;
    const char* line_head;
  } rows[] = {{"RUN·N/A·N/A", "RUN"},
              {"RUN·N/A··X·N/A", "RUN··X"},
              {"RUN·ANONYMOUS", "RUN·PRIVATE"},
              {"", ""}};
  for (const auto& row : rows) {
    job = Job{};
    EXPECT_EQ(str(rewrite(blanks(row.caller_line)).line_head), blanks(row.line_head))
        << row.caller_line;
  }
}

TEST_F(CallerLineRewrite, HalvesRunsOfBlanksRoundingUp) {
  const struct {
    const char* caller_line;
    const char* output_line;
  } rows[] = {{"A··B", "A·B·PRIVATE"},
              {"A···B", "A··B·PRIVATE"},
              {"A····B", "A··B·PRIVATE"},
              {"A·····B", "A···B·PRIVATE"},
              {"_date_=1·_NMBR_=·246", "_date_=1·_NMBR_=·246·PRIVATE"}};
  for (const auto& row : rows) {
    job = Job{};
    EXPECT_EQ(str(rewrite(blanks(row.caller_line)).output_line), blanks(row.output_line))
        << row.caller_line;
  }
}

TEST_F(CallerLineRewrite, KeepsAnyByteOfTheLine) {
  const char bytes[] = "R\0\x1A\xFF\x82 _DATE_=1 _NMBR_= \x00\xFF_";
  const std::string line(bytes, sizeof bytes - 1);
  const ProgramVariables& v = rewrite(line);
  EXPECT_EQ(str(v.output_line), std::string("R\0\x1A\xFF\x82 \x00\xFF", 8));
}

TEST_F(CallerLineRewrite, LeavesOutputEmptyWhenHeadAndTagPassTheLongestText) {
  // A line of 16366 characters without date marker: the head alone fills the longest text, so
  // joining " PRIVATE" fails with 15 and the batch file gets an empty line.
  EXPECT_EQ(str(rewrite(std::string(StringStorage::max_text_length, 'x')).output_line), "");
  job = Job{};
  const std::string fits(StringStorage::max_text_length - 8, 'x');
  EXPECT_EQ(str(rewrite(fits).output_line), fits + " PRIVATE");
}

TEST_F(CallerLineRewrite, SurvivesWorstCaseLinesOfTheLongestText) {
  for (const std::string& unit : {std::string(" "), std::string("ANONYMOUS"), std::string("_"),
                                  std::string(" N/A"), std::string("_DATE_=")}) {
    std::string line;
    while (line.size() + unit.size() <= StringStorage::max_text_length) line += unit;
    job = Job{};
    const ProgramVariables& v = rewrite(line);
    EXPECT_LE(v.output_line.bytes().size(), StringStorage::max_text_length) << unit;
  }
}

// Every variable as text, to compare the state before and after an entry.
std::string snapshot(const ProgramVariables& v) {
  std::string all;
  for (const Text* text : {&v.caller_line, &v.line_prefix, &v.caller_fields, &v.line_head,
                           &v.caller_tag, &v.output_line}) {
    all += std::to_string(text->bytes().size()) + ":" + std::string(text->bytes()) + "|";
  }
  for (Integer number : {v.date_pos, v.number_pos, v.number_end}) {
    all += std::to_string(number) + "|";
  }
  return all;
}

// Makes each storage request of the rewrite fail in turn, the way an out-of-memory loop does:
// every run reaches its end, the entry whose request failed changes no variable, and once the
// variables are gone no text is left alive.
TEST(CallerLineRewriteStorage, SurvivesExhaustedStorageAtEveryRequest) {
  StringStorage& storage = string_storage();
  const std::size_t live_before = storage.live_texts();
  for (const char* line : {"RUN·ANONYMOUS·_DATE_=0612·_NMBR_=·246·_Z_=9", "RUN·N/A··X·N/A", ""}) {
    bool request_failed = true;
    for (std::uint64_t k = 1; request_failed; ++k) {
      SCOPED_TRACE(std::string(line) + " request " + std::to_string(k));
      testing::FakeProcessHost host{{}, ""};
      Runner runner{host};
      runner.enable_resume_next();
      {
        Job job;
        job.variables.caller_line = Text(blanks(line));
        const std::uint64_t failing_request = storage.requests() + k;
        storage.fail_request(k);
        request_failed = false;
        StatementList<Job> list = caller_line_rewrite;
        for (std::size_t index = 0; index < list.size();) {
          const std::string before = snapshot(job.variables);
          const std::uint64_t requests_before = storage.requests();
          const std::size_t next = run_statement(list, index, job, runner);
          if (requests_before < failing_request && failing_request <= storage.requests()) {
            request_failed = true;
            EXPECT_EQ(snapshot(job.variables), before) << "statement " << list[index].number;
            EXPECT_EQ(next, index + 1) << "statement " << list[index].number;
          }
          index = next;
        }
        storage.fail_request(0);
        EXPECT_FALSE(runner.handling_failure());
      }
      EXPECT_EQ(storage.live_texts(), live_before);
    }
  }
}

}  // namespace
}  // namespace cid

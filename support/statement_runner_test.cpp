#include "support/statement_runner.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process_host.h"
#include "support/runtime_error.h"
#include "support/testing/fake_process_host.h"

namespace cid {
namespace {

// The program variables of a tiny job, and the statements whose operations ran, in order.
struct TinyJob {
  std::string text;
  int number = 0;
  std::vector<int> ran;
};

using TinyStatement = Statement<TinyJob>;

// A host that ends the run by throwing, so that a test which must not reach the fatal path fails
// there instead of ending the whole test program with status 0.
class ThrowingHost : public ProcessHost {
 public:
  std::span<const std::string_view> environment() override { return {}; }
  std::string command_tail() override { return ""; }
  void write_display(std::string_view message) noexcept override { display_ += message; }
  [[noreturn]] void exit_process(int) override {
    throw std::runtime_error("the run ended with \"" + display_ + "\"");
  }

 private:
  std::string display_;
};

template <int statement>
void step(TinyJob& job) {
  job.ran.push_back(statement);
}

template <int statement, ErrorNumber error_number = error::file_not_found>
void failing_step(TinyJob& job) {
  job.ran.push_back(statement);
  raise(error_number);
}

template <int statement, bool result>
bool condition(TinyJob& job) {
  job.ran.push_back(statement);
  return result;
}

template <int statement>
bool failing_condition(TinyJob& job) {
  job.ran.push_back(statement);
  raise(error::out_of_memory);
}

std::vector<int> statements_run(const std::vector<TinyStatement>& list) {
  ThrowingHost host;
  Runner runner(host);
  runner.enable_resume_next();
  TinyJob job;
  run_statements<TinyJob>(list, job, runner);
  EXPECT_FALSE(runner.handling_failure());
  return job.ran;
}

TEST(RunStatements, GoesOnAfterEachFailureWithTheNextEntry) {
  const struct {
    const char* what;
    std::vector<TinyStatement> list;
    std::vector<int> ran;
  } cases[] = {
      {"a failing one-line condition runs its THEN part",
       {{.number = 1, .starts = Starts::line, .condition = failing_condition<1>, .false_target = 3},
        {.number = 2, .starts = Starts::then_part, .action = step<2>},
        {.number = 3, .starts = Starts::line, .action = step<3>}},
       {1, 2, 3}},
      {"a false one-line condition skips its THEN part",
       {{.number = 1, .starts = Starts::line, .condition = condition<1, false>, .false_target = 3},
        {.number = 2, .starts = Starts::then_part, .action = step<2>},
        {.number = 3, .starts = Starts::line, .action = step<3>}},
       {1, 3}},
      {"a failing THEN part goes on with the next line",
       {{.number = 1, .starts = Starts::line, .condition = condition<1, true>, .false_target = 3},
        {.number = 2, .starts = Starts::then_part, .action = failing_step<2>},
        {.number = 3, .starts = Starts::line, .action = step<3>}},
       {1, 2, 3}},
      {"a failing block condition enters the block",
       {{.number = 1, .starts = Starts::line, .condition = failing_condition<1>, .false_target = 5},
        {.number = 2, .starts = Starts::line, .action = step<2>},
        {.number = 5, .starts = Starts::line, .action = step<5>}},
       {1, 2, 5}},
      {"a failure in the block's last statement goes on after the block",
       {{.number = 1, .starts = Starts::line, .condition = condition<1, true>, .false_target = 5},
        {.number = 2, .starts = Starts::line, .action = step<2>},
        {.number = 3, .starts = Starts::line, .action = failing_step<3>},
        {.number = 5, .starts = Starts::line, .action = step<5>}},
       {1, 2, 3, 5}},
      {"a false condition goes on at the statement it names, not at that position",
       {{.number = 1, .starts = Starts::line, .condition = condition<1, false>, .false_target = 7},
        {.number = 2, .starts = Starts::line, .action = step<2>},
        {.number = 3, .starts = Starts::line, .action = step<3>},
        {.number = 7, .starts = Starts::line, .action = step<7>},
        {.number = 8, .starts = Starts::line, .action = step<8>}},
       {1, 7, 8}},
      {"failures in a row are each handled on their own",
       {{.number = 1, .starts = Starts::line, .action = failing_step<1>},
        {.number = 2, .starts = Starts::line, .action = failing_step<2>},
        {.number = 3, .starts = Starts::line, .condition = failing_condition<3>, .false_target = 5},
        {.number = 4, .starts = Starts::then_part, .action = failing_step<4>},
        {.number = 5, .starts = Starts::line, .action = step<5>}},
       {1, 2, 3, 4, 5}},
      {"240 is the last error number that is trapped",
       {{.number = 1, .starts = Starts::line, .action = failing_step<1, 240>},
        {.number = 2, .starts = Starts::line, .action = step<2>}},
       {1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(statements_run(c.list), c.ran) << c.what;
}

[[noreturn]] std::string failing_text() { raise(error::text_too_long); }
[[noreturn]] int failing_number() { raise(error::bad_argument); }

void assign_failing_text(TinyJob& job) { job.text = failing_text(); }
void assign_failing_number(TinyJob& job) { job.number = failing_number(); }
void assign_old_text(TinyJob& job) { job.text = "old"; }
void assign_old_number(TinyJob& job) { job.number = 7; }

TEST(RunStatements, AFailedAssignmentKeepsTheVariable) {
  const TinyStatement assignments[] = {
      {.number = 1, .starts = Starts::line, .action = assign_old_text},
      {.number = 2, .starts = Starts::line, .action = assign_old_number},
  };
  const TinyStatement failing_assignments[] = {
      {.number = 3, .starts = Starts::line, .action = assign_failing_text},
      {.number = 4, .starts = Starts::line, .action = assign_failing_number},
  };
  ThrowingHost host;
  Runner runner(host);
  runner.enable_resume_next();
  TinyJob job;

  run_statements<TinyJob>(failing_assignments, job, runner);
  EXPECT_EQ(job.text, "") << "never set";
  EXPECT_EQ(job.number, 0) << "never set";

  run_statements<TinyJob>(assignments, job, runner);
  run_statements<TinyJob>(failing_assignments, job, runner);
  EXPECT_EQ(job.text, "old");
  EXPECT_EQ(job.number, 7);
}

TEST(FailureObserver, IsToldOfEachTrappedFailureWithItsPositionAndNumber) {
  const TinyStatement list[] = {
      {.number = 10, .starts = Starts::line, .action = step<10>},
      {.number = 11, .starts = Starts::line, .action = failing_step<11, error::past_end>},
      {.number = 12,
       .starts = Starts::line,
       .condition = failing_condition<12>,
       .false_target = 14},
      {.number = 13, .starts = Starts::then_part, .action = step<13>},
      {.number = 14, .starts = Starts::line, .action = failing_step<14>},
  };
  using Seen = std::vector<std::pair<std::size_t, int>>;
  Seen seen;
  ThrowingHost host;
  Runner runner(host);
  runner.enable_resume_next();
  runner.set_failure_observer(
      [](void* context, std::size_t index, ErrorNumber error_number) {
        static_cast<Seen*>(context)->emplace_back(index, error_number);
      },
      &seen);
  TinyJob job;
  run_statements<TinyJob>(list, job, runner);
  EXPECT_EQ(seen,
            (Seen{{1, error::past_end}, {2, error::out_of_memory}, {4, error::file_not_found}}));
  EXPECT_EQ(job.ran, (std::vector<int>{10, 11, 12, 13, 14}));
}

TEST(CheckNoActiveFailure, PassesOutsideTheHandlingOfAFailure) {
  ThrowingHost host;
  Runner runner(host);
  EXPECT_NO_THROW(runner.check_no_active_failure());
  runner.enable_resume_next();
  EXPECT_EQ(runner.handle_failure(error::file_not_found, 4), 5u);
  EXPECT_FALSE(runner.handling_failure());
  EXPECT_NO_THROW(runner.check_no_active_failure());
}

TEST(FatalMessage, PutsASignPositionBeforeEachNumber) {
  const struct {
    ErrorNumber error_number;
    std::size_t location;
    const char* message;
  } cases[] = {
      {241, 1234, "Error 241 at pgm-ctr: 1234"},
      {19, 40, "Error 19 at pgm-ctr: 40"},
      {255, 1, "Error 255 at pgm-ctr: 1"},
      {53, 0, "Error 53"},
      {0, 0, "Error 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(fatal_message(c.error_number, c.location), c.message);
}

class RunnerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Shows on standard error that the run went past the fatal failure.
void tell_the_run_went_on(TinyJob&) {
  testing::FakeProcessHost({}, "").write_display(" and the run went on");
}

TEST_F(RunnerDeathTest, AnErrorFrom241EndsTheRunAlthoughFailuresAreResumed) {
  const TinyStatement list[] = {
      {.number = 1, .starts = Starts::line, .action = step<1>},
      {.number = 2, .starts = Starts::line, .action = failing_step<2>},
      {.number = 3, .starts = Starts::line, .action = failing_step<3, error::memory_damaged>},
      {.number = 4, .starts = Starts::line, .action = tell_the_run_went_on},
  };
  testing::FakeProcessHost host({}, "");
  Runner runner(host);
  runner.enable_resume_next();
  TinyJob job;
  EXPECT_EXIT(run_statements<TinyJob>(list, job, runner), ::testing::ExitedWithCode(0),
              "^Error 241 at pgm-ctr: 3$");
}

TEST_F(RunnerDeathTest, AFailureBeforeResumeNextIsFatal) {
  const TinyStatement list[] = {
      {.number = 1, .starts = Starts::line, .action = step<1>},
      {.number = 2, .starts = Starts::line, .action = failing_step<2>},
      {.number = 3, .starts = Starts::line, .action = tell_the_run_went_on},
  };
  testing::FakeProcessHost host({}, "");
  Runner runner(host);
  TinyJob job;
  EXPECT_EXIT(run_statements<TinyJob>(list, job, runner), ::testing::ExitedWithCode(0),
              "^Error 53 at pgm-ctr: 2$");
}

TEST_F(RunnerDeathTest, TheFatalPathEndsThroughTheProgramEnd) {
  testing::FakeProcessHost host({}, "");
  Runner runner(host);
  runner.set_program_end(
      [](void* context) { static_cast<ProcessHost*>(context)->write_display(", files closed"); },
      &host);
  EXPECT_EXIT(runner.handle_failure(error::channels_damaged, 9), ::testing::ExitedWithCode(0),
              "^Error 242 at pgm-ctr: 10, files closed$");
}

}  // namespace
}  // namespace cid

#include "runtime/statement_runner.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/integer.h"
#include "runtime/runtime_error.h"
#include "runtime/string_primitives.h"
#include "runtime/text.h"
#include "testing/recording_hooks.h"

namespace cid {
namespace {

// The program variables of a tiny job, and the statements whose operations ran, in order.
struct TinyJob {
  Runner* runner = nullptr;
  Text text{};
  Integer number = 0;
  std::vector<int> ran{};
};

using TinyStatement = Statement<TinyJob>;

// The entries' operations are lambdas held by variable templates, not function templates: the
// sanitizer build cannot tell at compile time that a function template's address is not null,
// and well_formed asks exactly that.
template <int statement>
constexpr Status (*step)(TinyJob&) = [](TinyJob& job) -> Status {
  job.ran.push_back(statement);
  return {};
};

template <int statement, ErrorNumber error_number = error::file_not_found>
constexpr Status (*failing_step)(TinyJob&) = [](TinyJob& job) -> Status {
  job.ran.push_back(statement);
  return RuntimeError{error_number};
};

template <int statement>
constexpr Status (*ending_step)(TinyJob&) = [](TinyJob& job) -> Status {
  job.ran.push_back(statement);
  job.runner->end_run();
  return {};
};

template <int statement, bool result>
constexpr Result<bool> (*condition)(TinyJob&) = [](TinyJob& job) -> Result<bool> {
  job.ran.push_back(statement);
  return result;
};

template <int statement>
constexpr Result<bool> (*failing_condition)(TinyJob&) = [](TinyJob& job) -> Result<bool> {
  job.ran.push_back(statement);
  return RuntimeError{error::out_of_memory};
};

struct Outcome {
  std::vector<int> ran{};
  testing::Failures trapped;
  std::vector<std::string> fatal_messages;
};

Outcome run(StatementList<TinyJob> list, bool resume_next = true) {
  testing::RecordingHooks hooks;
  Runner runner(hooks);
  if (resume_next) runner.enable_resume_next();
  TinyJob job{.runner = &runner};
  run_statements(list, job, runner);
  EXPECT_FALSE(runner.handling_failure());
  return {job.ran, hooks.failures, hooks.fatal_messages};
}

constexpr std::array failing_one_line_condition{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = failing_condition<1>, .false_target = 3},
    TinyStatement{.number = 2, .starts = Starts::then_part, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array false_one_line_condition{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = condition<1, false>, .false_target = 3},
    TinyStatement{.number = 2, .starts = Starts::then_part, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array failing_then_part{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = condition<1, true>, .false_target = 3},
    TinyStatement{.number = 2, .starts = Starts::then_part, .action = failing_step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array failing_block_condition{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = failing_condition<1>, .false_target = 5},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
    TinyStatement{.number = 5, .starts = Starts::line, .action = step<5>},
};
constexpr std::array failing_last_of_block{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = condition<1, true>, .false_target = 5},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = failing_step<3>},
    TinyStatement{.number = 5, .starts = Starts::line, .action = step<5>},
};
constexpr std::array false_target_by_number{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = condition<1, false>, .false_target = 7},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
    TinyStatement{.number = 7, .starts = Starts::line, .action = step<7>},
    TinyStatement{.number = 8, .starts = Starts::line, .action = step<8>},
};
constexpr std::array failures_in_a_row{
    TinyStatement{.number = 1, .starts = Starts::line, .action = failing_step<1>},
    TinyStatement{.number = 2, .starts = Starts::line, .action = failing_step<2>},
    TinyStatement{
        .number = 3, .starts = Starts::line, .condition = failing_condition<3>, .false_target = 5},
    TinyStatement{.number = 4, .starts = Starts::then_part, .action = failing_step<4>},
    TinyStatement{.number = 5, .starts = Starts::line, .action = step<5>},
};
constexpr std::array last_trapped_number{
    TinyStatement{.number = 1, .starts = Starts::line, .action = failing_step<1, 240>},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
};
constexpr std::array ending_program{
    TinyStatement{.number = 1, .starts = Starts::line, .action = ending_step<1>},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
};
static_assert(well_formed(failing_one_line_condition));
static_assert(well_formed(false_one_line_condition));
static_assert(well_formed(failing_then_part));
static_assert(well_formed(failing_block_condition));
static_assert(well_formed(failing_last_of_block));
static_assert(well_formed(false_target_by_number));
static_assert(well_formed(failures_in_a_row));
static_assert(well_formed(last_trapped_number));
static_assert(well_formed(ending_program));

TEST(RunStatements, GoesOnAfterEachFailureWithTheNextEntry) {
  const struct {
    const char* what;
    StatementList<TinyJob> list;
    std::vector<int> ran;
  } cases[] = {
      {"a failing one-line condition runs its THEN part", failing_one_line_condition, {1, 2, 3}},
      {"a false one-line condition skips its THEN part", false_one_line_condition, {1, 3}},
      {"a failing THEN part goes on with the next line", failing_then_part, {1, 2, 3}},
      {"a failing block condition enters the block", failing_block_condition, {1, 2, 5}},
      {"a failure in the block's last statement goes on after the block",
       failing_last_of_block,
       {1, 2, 3, 5}},
      {"a false condition goes on at the statement it names, not at that position",
       false_target_by_number,
       {1, 7, 8}},
      {"failures in a row are each handled on their own", failures_in_a_row, {1, 2, 3, 4, 5}},
      {"240 is the last error number that is trapped", last_trapped_number, {1, 2}},
      {"the program's end stops the run after its statement", ending_program, {1}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.list);
    EXPECT_EQ(outcome.ran, c.ran) << c.what;
    EXPECT_TRUE(outcome.fatal_messages.empty()) << c.what;
  }
}

Status assign_failing_text(TinyJob& job) {
  return assign_text(job.text, Result<Text>(RuntimeError{error::text_too_long}));
}
Status assign_failing_number(TinyJob& job) {
  return assign_integer(job.number, Result<Integer>(RuntimeError{error::bad_argument}));
}
Status assign_old_text(TinyJob& job) { return assign_text(job.text, Text::constant("old")); }
Status assign_old_number(TinyJob& job) { return assign_integer(job.number, Integer{7}); }

constexpr std::array assignments{
    TinyStatement{.number = 1, .starts = Starts::line, .action = assign_old_text},
    TinyStatement{.number = 2, .starts = Starts::line, .action = assign_old_number},
};
constexpr std::array failing_assignments{
    TinyStatement{.number = 3, .starts = Starts::line, .action = assign_failing_text},
    TinyStatement{.number = 4, .starts = Starts::line, .action = assign_failing_number},
};
static_assert(well_formed(assignments));
static_assert(well_formed(failing_assignments));

TEST(RunStatements, AFailedAssignmentKeepsTheVariable) {
  testing::RecordingHooks hooks;
  Runner runner(hooks);
  runner.enable_resume_next();
  TinyJob job{.runner = &runner};

  run_statements<TinyJob>(failing_assignments, job, runner);
  EXPECT_EQ(job.text.bytes(), "") << "never set";
  EXPECT_EQ(job.number, 0) << "never set";

  run_statements<TinyJob>(assignments, job, runner);
  run_statements<TinyJob>(failing_assignments, job, runner);
  EXPECT_EQ(job.text.bytes(), "old");
  EXPECT_EQ(job.number, 7);
  EXPECT_EQ(hooks.failures.size(), 4u);
}

constexpr std::array observed{
    TinyStatement{.number = 10, .starts = Starts::line, .action = step<10>},
    TinyStatement{
        .number = 11, .starts = Starts::line, .action = failing_step<11, error::past_end>},
    TinyStatement{.number = 12,
                  .starts = Starts::line,
                  .condition = failing_condition<12>,
                  .false_target = 14},
    TinyStatement{.number = 13, .starts = Starts::then_part, .action = step<13>},
    TinyStatement{.number = 14, .starts = Starts::line, .action = failing_step<14>},
};
static_assert(well_formed(observed));

TEST(RunnerHooks, AreToldOfEachTrappedFailureWithItsStatementAndNumber) {
  const Outcome outcome = run(observed);
  EXPECT_EQ(outcome.trapped,
            (testing::Failures{
                {11, error::past_end}, {12, error::out_of_memory}, {14, error::file_not_found}}));
  EXPECT_EQ(outcome.ran, (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_TRUE(outcome.fatal_messages.empty());
}

constexpr std::array fatal_from_241{
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
    TinyStatement{.number = 5, .starts = Starts::line, .action = failing_step<5>},
    TinyStatement{
        .number = 9, .starts = Starts::line, .action = failing_step<9, error::memory_damaged>},
    TinyStatement{.number = 12, .starts = Starts::line, .action = step<12>},
};
constexpr std::array fatal_before_resume_next{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
    TinyStatement{.number = 2, .starts = Starts::line, .action = failing_step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array fatal_in_a_condition{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = failing_condition<1>, .false_target = 3},
    TinyStatement{.number = 2, .starts = Starts::then_part, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
static_assert(well_formed(fatal_from_241));
static_assert(well_formed(fatal_before_resume_next));
static_assert(well_formed(fatal_in_a_condition));

// The fatal path ends the run through the hooks; the process goes on, as this test does.
TEST(FatalPath, EndsTheRunThroughTheHooksWithTheStatementNumber) {
  const struct {
    const char* what;
    StatementList<TinyJob> list;
    bool resume_next;
    std::vector<int> ran;
    testing::Failures trapped;
    const char* message;
  } cases[] = {
      {"an error from 241 on, although failures are resumed",
       fatal_from_241,
       true,
       {3, 5, 9},
       {{5, error::file_not_found}},
       "Error 241 at pgm-ctr: 9"},
      {"a failure before resume-next",
       fatal_before_resume_next,
       false,
       {1, 2},
       {},
       "Error 53 at pgm-ctr: 2"},
      {"a failing condition before resume-next",
       fatal_in_a_condition,
       false,
       {1},
       {},
       "Error 7 at pgm-ctr: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run(c.list, c.resume_next);
    EXPECT_EQ(outcome.ran, c.ran);
    EXPECT_EQ(outcome.trapped, c.trapped);
    EXPECT_EQ(outcome.fatal_messages, (std::vector<std::string>{c.message}));
  }
}

TEST(FatalPath, LeavesTheRunEndedSoThatNoFurtherEntryRuns) {
  testing::RecordingHooks hooks;
  Runner runner(hooks);
  runner.enable_resume_next();
  EXPECT_EQ(runner.handle_failure(error::channels_damaged, 9, 1, 4), 4u);
  EXPECT_TRUE(runner.ended());
  EXPECT_EQ(hooks.fatal_messages, (std::vector<std::string>{"Error 242 at pgm-ctr: 9"}));

  TinyJob job{.runner = &runner};
  run_statements<TinyJob>(assignments, job, runner);
  EXPECT_TRUE(job.ran.empty());
  EXPECT_EQ(job.number, 0);
  EXPECT_EQ(hooks.fatal_messages.size(), 1u);
}

TEST(FatalMessage, PutsASignPositionBeforeEachNumber) {
  const struct {
    ErrorNumber error_number;
    int location;
    const char* message;
  } cases[] = {
      {241, 1234, "Error 241 at pgm-ctr: 1234"},
      {19, 40, "Error 19 at pgm-ctr: 40"},
      {255, 1, "Error 255 at pgm-ctr: 1"},
      {255, 32767, "Error 255 at pgm-ctr: 32767"},
      {53, 0, "Error 53"},
      {0, 0, "Error 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FatalMessage(c.error_number, c.location).text(), c.message);
}

// Lists the runner cannot run are refused when the program is compiled.
constexpr std::array neither_action_nor_condition{
    TinyStatement{.number = 1, .starts = Starts::line},
};
constexpr std::array both_action_and_condition{
    TinyStatement{.number = 1,
                  .starts = Starts::line,
                  .action = step<1>,
                  .condition = condition<1, true>,
                  .false_target = 3},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array false_target_missing{
    TinyStatement{
        .number = 1, .starts = Starts::line, .condition = condition<1, true>, .false_target = 4},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array false_target_itself{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
    TinyStatement{
        .number = 2, .starts = Starts::line, .condition = condition<2, true>, .false_target = 2},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array false_target_earlier{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
    TinyStatement{
        .number = 2, .starts = Starts::line, .condition = condition<2, true>, .false_target = 1},
    TinyStatement{.number = 3, .starts = Starts::line, .action = step<3>},
};
constexpr std::array then_part_first{
    TinyStatement{.number = 1, .starts = Starts::then_part, .action = step<1>},
};
constexpr std::array then_part_after_an_action{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
    TinyStatement{.number = 2, .starts = Starts::then_part, .action = step<2>},
};
constexpr std::array numbers_falling{
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
};
constexpr std::array numbers_repeated{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<2>},
};
// Notes of normal failures that could not be true: a failure that ends the run, one without a
// meaning, one listed twice, one after the end of the list.
constexpr std::array one_statement{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
};
template <ErrorNumber first, std::string_view::size_type first_meaning, ErrorNumber second>
constexpr std::array noted{
    StatementNote{.number = 1,
                  .normal_failures = {{{first, std::string_view("no file yet", first_meaning)},
                                       {second, second == 0 ? "" : "no file at all"}}}},
};
static_assert(notes_well_formed(noted<error::file_not_found, 11, 0>, one_statement));
static_assert(notes_well_formed(noted<error::file_not_found, 11, error::not_open>, one_statement));
static_assert(!notes_well_formed(noted<error::first_fatal, 11, 0>, one_statement));
static_assert(!notes_well_formed(noted<error::file_not_found, 0, 0>, one_statement));
static_assert(!notes_well_formed(noted<error::file_not_found, 11, error::file_not_found>,
                                 one_statement));
static_assert(!notes_well_formed(noted<0, 0, error::file_not_found>, one_statement));

// Notes that do not fit their list: one of a statement the list lacks, two out of order, a mended
// statement without a note that says how, and a note that says so of a statement not mended.
constexpr std::array one_mended_statement{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>, .mended = true},
};
constexpr std::array two_statements{
    TinyStatement{.number = 1, .starts = Starts::line, .action = step<1>},
    TinyStatement{.number = 2, .starts = Starts::line, .action = step<2>},
};
constexpr std::array note_of_a_missing_statement{StatementNote{.number = 2, .after_failure = "x"}};
constexpr std::array notes_falling{StatementNote{.number = 2, .after_failure = "x"},
                                   StatementNote{.number = 1, .after_failure = "y"}};
constexpr std::array mend_noted{StatementNote{.number = 1, .mended = "now refuses links"}};
constexpr std::array no_notes = std::array<StatementNote, 0>{};
static_assert(notes_well_formed(mend_noted, one_mended_statement));
static_assert(!notes_well_formed(note_of_a_missing_statement, one_statement));
static_assert(!notes_well_formed(notes_falling, two_statements));
static_assert(!notes_well_formed(no_notes, one_mended_statement));
static_assert(!notes_well_formed(mend_noted, one_statement));

static_assert(!well_formed(neither_action_nor_condition));
static_assert(!well_formed(both_action_and_condition));
static_assert(!well_formed(false_target_missing));
static_assert(!well_formed(false_target_itself));
static_assert(!well_formed(false_target_earlier));
static_assert(!well_formed(then_part_first));
static_assert(!well_formed(then_part_after_an_action));
static_assert(!well_formed(numbers_falling));
static_assert(!well_formed(numbers_repeated));

}  // namespace
}  // namespace cid

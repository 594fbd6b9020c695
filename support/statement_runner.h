#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "support/result.h"

namespace cid {

// Whether an entry opens a line of the job or ends the one-line condition before it. The runner
// treats both alike; well_formed checks that a THEN part follows its condition.
enum class Starts {
  line,       // begins a program line
  then_part,  // the action of the one-line condition in the entry just before it
};

enum class FailureHandler { none, resume_next };

// One entry of a statement list over the program state `State`. An ordinary entry has an `action`;
// a conditional entry has a `condition` and the number of the statement at which the run goes on
// when the condition is false. A statement that behaves otherwise than it did in the job's first
// version says how in `mended`, so that every such change shows in the table where it is made.
template <class State>
struct Statement {
  int number;
  Starts starts;
  Status (*action)(State&) = nullptr;
  Result<bool> (*condition)(State&) = nullptr;
  int false_target = 0;
  std::string_view mended = {};
};

template <class State>
using StatementList = std::span<const Statement<State>>;

// Index of the entry that holds statement `number`; the list's size when there is none.
template <class State>
constexpr std::size_t index_of_statement(StatementList<State> list, int number) noexcept {
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (list[index].number == number) return index;
  }
  return list.size();
}

// The entries of `list` from statement `first` to statement `last`, both included; both must be in
// the list.
template <class State>
constexpr StatementList<State> statements_between(StatementList<State> list, int first,
                                                  int last) noexcept {
  const std::size_t from = index_of_statement(list, first);
  return list.subspan(from, index_of_statement(list, last) - from + 1);
}

// Whether a list is one the runner can run: numbers rising, each entry either an action or a
// condition, each condition's false-target a later entry of the list, each THEN part right after
// a condition. Checked when the program is compiled (static_assert beside each list).
template <class State, std::size_t size>
consteval bool well_formed(const std::array<Statement<State>, size>& list) {
  for (std::size_t index = 0; index < size; ++index) {
    const Statement<State>& entry = list[index];
    if ((entry.action == nullptr) == (entry.condition == nullptr)) return false;
    if (index > 0 && entry.number <= list[index - 1].number) return false;
    if (entry.condition != nullptr) {
      const std::size_t target = index_of_statement(StatementList<State>(list), entry.false_target);
      if (target == size || target <= index + 1) return false;
    }
    if (entry.starts == Starts::then_part && (index == 0 || list[index - 1].condition == nullptr)) {
      return false;
    }
  }
  return true;
}

// The text of the fatal message: "Error" n, then " at pgm-ctr:" p when p is not 0, each number
// with its sign position in front. Made without memory of its own, as memory may be what failed.
class FatalMessage {
 public:
  FatalMessage(ErrorNumber error_number, int location) noexcept;
  std::string_view text() const noexcept { return {bytes_.data(), length_}; }

 private:
  void append(std::string_view part) noexcept;
  void append_with_sign_position(int number) noexcept;

  std::array<char, 40> bytes_{};
  std::size_t length_ = 0;
};

// What the program around the runner does at its two moments: a trapped failure, and the fatal
// path.
class RunnerHooks {
 public:
  virtual ~RunnerHooks() = default;
  // Told of every trapped failure before the run goes on.
  virtual void failure_trapped(int statement, ErrorNumber error_number) noexcept {
    static_cast<void>(statement);
    static_cast<void>(error_number);
  }
  // Shows the fatal message on the display and closes what the program holds open, as its end
  // does; the run ends right after. The message is made of the error number and the failing
  // statement, which come along for a caller that keeps them.
  virtual void end_after_fatal_error(ErrorNumber error_number, int statement,
                                     std::string_view message) noexcept = 0;
};

// The failure model: what happens when an entry fails.
class Runner {
 public:
  explicit Runner(RunnerHooks& hooks) noexcept : hooks_(hooks) {}

  FailureHandler failure_handler() const noexcept { return failure_handler_; }
  bool handling_failure() const noexcept { return handling_failure_; }
  // Whether the run has ended: by the program's end or by the fatal path.
  bool ended() const noexcept { return ended_; }

  void enable_resume_next() noexcept { failure_handler_ = FailureHandler::resume_next; }
  // Fails with 19 when a failure is still being handled.
  Status check_no_active_failure() const noexcept;
  // The program has ended; no entry runs after the current one.
  void end_run() noexcept { ended_ = true; }

  // Writes the fatal message through the hooks and ends the run. `location` identifies the
  // failing statement: its number; 0 = unknown.
  void report_fatal_error(ErrorNumber error_number, int location) noexcept;

  // Dispatches a failure of `statement`, the entry at `index`: gives the index to go on with, or
  // takes the fatal path and gives `list_size`.
  std::size_t handle_failure(ErrorNumber error_number, int statement, std::size_t index,
                             std::size_t list_size) noexcept;

 private:
  RunnerHooks& hooks_;
  FailureHandler failure_handler_ = FailureHandler::none;
  bool handling_failure_ = false;
  bool ended_ = false;
};

// Runs the entry at `index` and gives the index of the entry to run next; the list's size once
// the run has ended.
template <class State>
std::size_t run_statement(StatementList<State> list, std::size_t index, State& state,
                          Runner& runner) noexcept {
  const Statement<State>& entry = list[index];
  Status outcome;
  std::size_t next = index + 1;
  if (entry.condition != nullptr) {
    const Result<bool> holds = entry.condition(state);
    if (holds.ok() && !*holds) next = index_of_statement(list, entry.false_target);
    outcome = holds.status();
  } else {
    outcome = entry.action(state);
  }
  if (!outcome.ok()) {
    return runner.handle_failure(outcome.error_number(), entry.number, index, list.size());
  }
  return runner.ended() ? list.size() : next;
}

// Runs a list from its first entry until the run leaves it or ends.
template <class State>
void run_statements(StatementList<State> list, State& state, Runner& runner) noexcept {
  for (std::size_t index = 0; index < list.size() && !runner.ended();) {
    index = run_statement(list, index, state, runner);
  }
}

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "runtime/result.h"

namespace cid {

// Whether an entry opens a line of the job or ends the one-line condition before it. The runner
// treats both alike; well_formed checks that a THEN part follows its condition.
enum class Starts {
  line,       // begins a program line
  then_part,  // the action of the one-line condition in the entry just before it
};

enum class FailureHandler { none, resume_next };

// A failure a run meets in the ordinary course of things (no backup yet), with what it means for
// the run. Error number 0 ends a statement's list of them.
struct NormalFailure {
  ErrorNumber error_number = 0;
  std::string_view meaning = {};
};

// A statement that failed, and the error number it failed with.
struct StatementFailure {
  int statement = 0;
  ErrorNumber error_number = 0;
  friend bool operator==(const StatementFailure&, const StatementFailure&) = default;
};

// One entry of a statement list over the program state `State`. An ordinary entry has an `action`;
// a conditional entry has a `condition` and the number of the statement at which the run goes on
// when the condition is false. A statement that behaves otherwise than it did in the job's first
// version is `mended`, and its note (below) says how.
template <class State>
struct Statement {
  int number;
  Starts starts;
  Status (*action)(State&) = nullptr;
  Result<bool> (*condition)(State&) = nullptr;
  int false_target = 0;
  bool mended = false;
};

// What a job knows of one of its statements beyond what the statement does, for the explain tool:
// a statement that behaves otherwise than it did in the job's first version says how in `mended`,
// so that every such change shows beside the statement where it is made; what a failure leaves
// behind; and which failures are a normal outcome of a run. The notes are a table of their own
// beside the statements' list, so that a program that runs the list holds none of their texts.
struct StatementNote {
  int number;
  std::string_view mended = {};
  std::string_view after_failure = {};
  std::array<NormalFailure, 2> normal_failures = {};
};

template <class State>
using StatementList = std::span<const Statement<State>>;

// The normal failures a note lists, up to the first error number 0.
constexpr std::span<const NormalFailure> listed_normal_failures(
    const StatementNote& entry) noexcept {
  std::size_t count = 0;
  while (count < entry.normal_failures.size() && entry.normal_failures[count].error_number != 0) {
    ++count;
  }
  return std::span<const NormalFailure>(entry.normal_failures).first(count);
}

// Index of the entry that holds statement `number`; the list's size when there is none.
template <class State>
constexpr std::size_t index_of_statement(StatementList<State> list, int number) noexcept {
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (list[index].number == number) return index;
  }
  return list.size();
}

// Not constexpr: a list misused while the program is compiled stops the build in this call.
inline void statement_missing_from_the_list() noexcept {}

// The entries of `list` from statement `first` to statement `last`, both included. Made when the
// program is compiled: a number that is not in the list, or a `last` before `first`, does not
// compile.
template <class State, std::size_t size>
consteval StatementList<State> statements_between(const std::array<Statement<State>, size>& list,
                                                  int first, int last) {
  const StatementList<State> all(list);
  const std::size_t from = index_of_statement(all, first);
  const std::size_t to = index_of_statement(all, last);
  if (from == size || to == size || to < from) statement_missing_from_the_list();
  return all.subspan(from, to - from + 1);
}

// The entry of `list` that holds statement `number`, when the program is compiled: a number that
// is not in the list does not compile.
template <class State, std::size_t size>
consteval const Statement<State>& statement_numbered(const std::array<Statement<State>, size>& list,
                                                     int number) {
  const std::size_t index = index_of_statement(StatementList<State>(list), number);
  if (index == size) statement_missing_from_the_list();
  return list[index];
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

// Whether the notes of a list are sound: each of a statement of `list`, in rising order; a note
// that says how for each statement that is mended, and for no other; and each normal failure one
// that can be trapped, with a meaning, and listed at most once. Checked when
// the program is compiled, beside the notes.
template <class State, std::size_t size, std::size_t note_count>
consteval bool notes_well_formed(const std::array<StatementNote, note_count>& notes,
                                 const std::array<Statement<State>, size>& list) {
  for (std::size_t index = 0; index < note_count; ++index) {
    const StatementNote& note = notes[index];
    const std::size_t statement = index_of_statement(StatementList<State>(list), note.number);
    if (statement == size || list[statement].mended == note.mended.empty()) return false;
    if (index > 0 && note.number <= notes[index - 1].number) return false;
    const std::span<const NormalFailure> normal = listed_normal_failures(note);
    for (std::size_t at = 0; at < normal.size(); ++at) {
      if (normal[at].error_number >= error::first_fatal || normal[at].meaning.empty()) return false;
      for (std::size_t other = 0; other < at; ++other) {
        if (normal[other].error_number == normal[at].error_number) return false;
      }
    }
    for (std::size_t at = normal.size(); at < note.normal_failures.size(); ++at) {
      const NormalFailure& unlisted = note.normal_failures[at];
      if (unlisted.error_number != 0 || !unlisted.meaning.empty()) return false;
    }
  }
  for (const Statement<State>& entry : list) {
    if (!entry.mended) continue;
    bool noted = false;
    for (const StatementNote& note : notes) noted = noted || note.number == entry.number;
    if (!noted) return false;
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

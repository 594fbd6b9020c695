#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "support/runtime_error.h"

namespace cid {

class ProcessHost;

// How an entry came to be in the list. The runner treats every kind alike; the kind documents the
// list so that it can be laid beside the program's lines.
enum class Starts {
  line,       // begins a program line
  then_part,  // the action of the one-line condition in the entry just before it
};

enum class FailureHandler { none, resume_next };

// One entry of a statement list over the program state `State`. An ordinary entry has an `action`;
// a conditional entry has a `condition` and the statement number at which the run goes on when the
// condition is false.
template <class State>
struct Statement {
  int number;
  Starts starts;
  void (*action)(State&) = nullptr;
  bool (*condition)(State&) = nullptr;
  int false_target = 0;
};

template <class State>
using StatementList = std::span<const Statement<State>>;

// Builds the text of the fatal message: "Error" n, then " at pgm-ctr:" p when p is not 0, each number
// with its sign position in front.
std::string fatal_message(ErrorNumber error_number, std::size_t location);

// The failure model: what happens when an entry raises a RuntimeError.
class Runner {
 public:
  explicit Runner(ProcessHost& host) noexcept : host_(host) {}

  // Closes the files still open and ends the process; set by whoever owns the files, so that the
  // fatal path ends the run as a normal end does.
  void set_program_end(void (*program_end)(void* context), void* context) noexcept {
    program_end_ = program_end;
    program_end_context_ = context;
  }

  // Told of every trapped failure before the run goes on: the failing entry's position in its
  // list (from 0) and the error number. Lets a caller see what a run left out.
  void set_failure_observer(void (*observer)(void* context, std::size_t index,
                                             ErrorNumber error_number),
                            void* context) noexcept {
    failure_observer_ = observer;
    failure_observer_context_ = context;
  }

  FailureHandler failure_handler() const noexcept { return failure_handler_; }
  bool handling_failure() const noexcept { return handling_failure_; }

  void enable_resume_next() noexcept { failure_handler_ = FailureHandler::resume_next; }
  // Raises 19 when a failure is still being handled.
  void check_no_active_failure() const;

  // Writes the fatal message on the display and ends the run through the program end, with exit
  // status 0. `location` is the failing entry's position in its list, counted from 1; 0 = unknown.
  [[noreturn]] void report_fatal_error(ErrorNumber error_number, std::size_t location);

  // Dispatches a failure of the entry at `index`: returns the index to go on with, or takes the
  // fatal path.
  std::size_t handle_failure(ErrorNumber error_number, std::size_t index);

 private:
  ProcessHost& host_;
  FailureHandler failure_handler_ = FailureHandler::none;
  bool handling_failure_ = false;
  void (*program_end_)(void* context) = nullptr;
  void* program_end_context_ = nullptr;
  void (*failure_observer_)(void* context, std::size_t index, ErrorNumber error_number) = nullptr;
  void* failure_observer_context_ = nullptr;
};

// Index of the entry that holds statement `number`; the list's size when there is none.
template <class State>
std::size_t index_of_statement(StatementList<State> list, int number) noexcept {
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (list[index].number == number) return index;
  }
  return list.size();
}

// Runs the entry at `index` and returns the index of the entry to run next.
template <class State>
std::size_t run_statement(StatementList<State> list, std::size_t index, State& state,
                          Runner& runner) {
  const Statement<State>& entry = list[index];
  try {
    if (entry.condition != nullptr) {
      if (!entry.condition(state)) return index_of_statement(list, entry.false_target);
    } else {
      entry.action(state);
    }
  } catch (const RuntimeError& failure) {
    return runner.handle_failure(failure.error_number, index);
  }
  return index + 1;
}

// Runs a list from its first entry until the run leaves it.
template <class State>
void run_statements(StatementList<State> list, State& state, Runner& runner) {
  for (std::size_t index = 0; index < list.size();) index = run_statement(list, index, state, runner);
}

}  // namespace cid

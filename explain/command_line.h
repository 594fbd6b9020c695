#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace cid::explain {

enum class Request { explain, help, version };

// What the arguments after the program name ask for. Every text is a view of an argument.
struct CommandLine {
  Request request = Request::explain;
  bool json = false;
  bool plain = false;
  std::optional<std::string_view> batch_file;
  std::optional<std::string_view> node_folder;
  std::optional<std::string_view> task;  // with --node: TASK for the run
  // The caller lines (none: they come from standard input), or with --node the command tail's
  // arguments.
  std::vector<std::string_view> operands;
  std::string_view usage_error;    // "" when the arguments are fine
  std::string_view usage_subject;  // the argument the error is about, or ""
};

// Options may stand anywhere before "--"; every argument after it, and every other argument that
// does not begin with "-", is an operand. A value is the next argument or follows "=". "-h",
// "--help" and "/?" (as cidfilter takes it), "-V" and "--version" answer at once, whatever else is
// given.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

}  // namespace cid::explain

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cid::explain {

enum class Request { explain, help, version };

// What the arguments after the program name ask for.
struct CommandLine {
  Request request = Request::explain;
  bool json = false;
  bool plain = false;
  std::optional<std::string> batch_file;
  std::vector<std::string> caller_lines;  // none: the lines come from standard input
  std::string usage_error;                // "" when the arguments are fine
};

// Options come first; "--" ends them, and every argument after it, or from the first one that
// does not begin with "-", is a caller line. "--help" and "--version" answer at once.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

}  // namespace cid::explain

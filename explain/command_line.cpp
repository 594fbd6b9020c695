#include "explain/command_line.h"

#include <cstddef>
#include <utility>

#include "support/string_storage.h"

namespace cid::explain {

namespace {
CommandLine refused(std::string message) {
  CommandLine refusal;
  refusal.usage_error = std::move(message);
  return refusal;
}
}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine command_line;
  std::size_t at = 0;
  for (; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (argument == "--") {
      ++at;
      break;
    }
    if (!argument.starts_with("-")) break;
    if (argument == "--help") {
      command_line.request = Request::help;
      return command_line;
    }
    if (argument == "--version") {
      command_line.request = Request::version;
      return command_line;
    }
    if (argument == "--json") {
      command_line.json = true;
    } else if (argument == "--plain") {
      command_line.plain = true;
    } else if (argument == "--batch") {
      if (command_line.batch_file) return refused("--batch is given more than once");
      if (++at == arguments.size()) return refused("--batch needs a file name");
      if (arguments[at].size() > StringStorage::max_text_length) {
        return refused("the file name of --batch is longer than 16366 characters");
      }
      command_line.batch_file = std::string(arguments[at]);
    } else {
      return refused("unknown option '" + std::string(argument) + "'");
    }
  }
  command_line.caller_lines.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at),
                                   arguments.end());
  if (command_line.json && command_line.plain)
    return refused("--json and --plain exclude each other");
  if (command_line.batch_file && !command_line.caller_lines.empty()) {
    return refused("--batch takes no caller lines besides its file");
  }
  return command_line;
}

}  // namespace cid::explain

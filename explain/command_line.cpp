#include "explain/command_line.h"

#include <cstddef>

#include "runtime/string_storage.h"

namespace cid::explain {

namespace {

// Starts from an empty CommandLine, so a refusal carries nothing of what was parsed. Both texts
// are kept as views and must outlive it.
CommandLine refused(std::string_view message, std::string_view subject = {}) {
  CommandLine refusal;
  refusal.usage_error = message;
  refusal.usage_subject = subject;
  return refusal;
}

struct ValueOption {
  std::string_view name;
  std::optional<std::string_view> CommandLine::*value;
};

// A new option with a value needs only a row here and its member; the parser finds both through
// this table.
constexpr ValueOption value_options[] = {
    {"--batch", &CommandLine::batch_file},
    {"--node", &CommandLine::node_folder},
    {"--task", &CommandLine::task},
};

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine command_line;
  // The first bad argument; help and the version are answered all the same.
  std::optional<CommandLine> refusal;
  const auto refuse = [&](std::string_view message, std::string_view subject) {
    if (!refusal) refusal = refused(message, subject);
  };
  bool options_ended = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (options_ended || argument == "-" || (!argument.starts_with("-") && argument != "/?")) {
      command_line.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help" || argument == "/?") {
      command_line.request = Request::help;
    } else if (argument == "-V" || argument == "--version") {
      if (command_line.request != Request::help) command_line.request = Request::version;
    } else if (argument == "--json") {
      command_line.json = true;
    } else if (argument == "--plain") {
      command_line.plain = true;
    } else {
      const std::string_view name = argument.substr(0, argument.find('='));
      const ValueOption* option = nullptr;
      for (const ValueOption& candidate : value_options) {
        if (candidate.name == name) option = &candidate;
      }
      if (option == nullptr) {
        refuse("unknown option", argument);
        continue;
      }
      std::optional<std::string_view>& value = command_line.*(option->value);
      if (value) refuse("given more than once", option->name);
      if (name.size() < argument.size()) {
        value = argument.substr(name.size() + 1);
      } else if (++at < arguments.size()) {
        value = arguments[at];
      } else {
        refuse("needs a value", option->name);
      }
      if (value && value->size() > StringStorage::max_text_length) {
        refuse("takes at most 16366 characters", option->name);
      }
    }
  }
  if (command_line.request != Request::explain) return command_line;
  if (refusal) return *refusal;
  if (command_line.json && command_line.plain)
    return refused("--json and --plain exclude each other");
  if (command_line.batch_file && command_line.node_folder) {
    return refused("--batch and --node exclude each other");
  }
  if (command_line.batch_file && !command_line.operands.empty()) {
    return refused("--batch takes no caller lines besides its file");
  }
  if (command_line.task && !command_line.node_folder) return refused("--task needs --node");
  return command_line;
}

}  // namespace cid::explain

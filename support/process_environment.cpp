#include "support/process_environment.h"

#include <string_view>

#include "support/runtime_error.h"
#include "support/text_files.h"

namespace cid {

namespace {
constexpr std::size_t name_characters_used = 256;

std::string_view lookup_name(const Text& name) {
  const std::string_view used = name.bytes().substr(0, name_characters_used);
  return used.substr(0, used.find_first_of(std::string_view("= \0", 3)));
}
}  // namespace

Text get_environment(ProcessHost& host, const Text& name) {
  const std::string_view wanted = lookup_name(name);
  if (wanted.empty()) return Text();
  for (const std::string_view entry : host.environment()) {
    if (!entry.starts_with(wanted)) continue;
    if (entry.size() == wanted.size()) return Text();
    // The one character after the name ("=" or a blank) is not part of the value.
    const char after_name = entry[wanted.size()];
    if (after_name == '=' || after_name == ' ') return Text(entry.substr(wanted.size() + 1));
  }
  return Text();
}

Text get_command_tail(ProcessHost& host) {
  const std::string tail = host.command_tail();
  const std::size_t first_kept = tail.find_first_not_of(' ');
  if (first_kept == std::string::npos) return Text();
  return Text(std::string_view(tail).substr(first_kept));
}

void program_start(ProcessHost& host) noexcept { host.never_prompt_on_device_errors(); }

void program_end(TextFiles& files, ProcessHost& host) {
  try {
    files.close_all_files();
  } catch (const RuntimeError&) {
    // A file that cannot be closed at the end changes nothing about how the run ends.
  }
  host.exit_process(0);
}

}  // namespace cid

#include "explain/node_process_host.h"

#include <cstdlib>

namespace cid::explain {

namespace {

constexpr std::string_view task_prefix = "TASK=";

// Appends as much of `bytes` as there is room for.
template <std::size_t size>
void append(std::array<char, size>& buffer, std::size_t& length, std::string_view bytes) noexcept {
  // Bytes past the end are dropped without a sign: with 120 of 127 used, a piece of 10 adds 7, and
  // later pieces add none.
  length += bytes.substr(0, size - length).copy(buffer.data() + length, size - length);
}

}  // namespace

NodeProcessHost::NodeProcessHost(const char* const* environment,
                                 std::optional<std::string_view> task,
                                 std::span<const std::string_view> tail_arguments) noexcept
    : environment_(environment) {
  // An empty task still stores "TASK=", whose length of 5 marks it as given and hides the
  // environment's own.
  if (task) {
    append(task_entry_, task_entry_length_, task_prefix);
    append(task_entry_, task_entry_length_, *task);
  }
  for (std::size_t index = 0; index < tail_arguments.size(); ++index) {
    if (index > 0) append(tail_, tail_length_, " ");
    append(tail_, tail_length_, tail_arguments[index]);
  }
}

std::optional<std::string_view> NodeProcessHost::environment_entry(std::size_t index) noexcept {
  // A given TASK comes first, and the environment's own TASK entries are left out.
  const bool task_given = task_entry_length_ > 0;
  if (task_given && index == 0) return std::string_view(task_entry_.data(), task_entry_length_);
  // With a task given, index 1 is the environment's first entry that does not start with TASK=.
  std::size_t seen = task_given ? 1 : 0;
  for (const char* const* entry = environment_; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (task_given && text.starts_with(task_prefix)) continue;
    if (seen++ == index) return text;
  }
  return std::nullopt;
}

void NodeProcessHost::write_display(std::string_view message) noexcept {
  append(display_, display_length_, message);
}

void NodeProcessHost::write_standard_output(std::string_view bytes) noexcept {
  append(output_, output_length_, bytes);
}

std::chrono::sys_seconds NodeProcessHost::now() noexcept {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

void NodeProcessHost::exit_process(int status) noexcept { std::_Exit(status); }

}  // namespace cid::explain

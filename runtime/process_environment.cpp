#include "runtime/process_environment.h"

#include <algorithm>
#include <cstddef>

#include "runtime/byte_views.h"

namespace cid {

namespace {
constexpr std::size_t name_characters_used = 256;

std::string_view lookup_name(std::string_view name) noexcept {
  const std::string_view used = first_bytes(name, name_characters_used);
  const auto end = std::find_if(used.begin(), used.end(),
                                [](char c) { return c == '=' || c == ' ' || c == '\0'; });
  return first_bytes(used, static_cast<std::size_t>(end - used.begin()));
}
}  // namespace

Result<Text> get_environment(StringStorage& storage, ProcessHost& host,
                             std::string_view name) noexcept {
  const std::string_view wanted = lookup_name(name);
  if (wanted.empty()) return Text();
  for (std::size_t index = 0;; ++index) {
    const std::optional<std::string_view> entry = host.environment_entry(index);
    if (!entry) return Text();
    if (!entry->starts_with(wanted)) continue;
    if (entry->size() == wanted.size()) return Text();
    // The one character after the name ("=" or a blank) is not part of the value.
    const char after_name = (*entry)[wanted.size()];
    if (after_name == '=' || after_name == ' ') {
      return storage.make_text(bytes_from(*entry, wanted.size() + 1));
    }
  }
}

Result<Text> get_command_tail(StringStorage& storage, ProcessHost& host) noexcept {
  const std::string_view tail = host.command_tail();
  const std::size_t first_kept = tail.find_first_not_of(' ');
  if (first_kept == std::string_view::npos) return Text();
  return storage.make_text(bytes_from(tail, first_kept));
}

void program_start(ProcessHost& host) noexcept { host.never_stop_midway(); }

void program_end(TextFiles& files) noexcept {
  // A file that cannot be closed at the end changes nothing about how the run ends.
  static_cast<void>(files.close_all_files());
}

}  // namespace cid

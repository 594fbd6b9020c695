// Looks up any name in any environment, and takes the tail of any command line, against plain
// readings of the rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.h"
#include "runtime/process_environment.h"
#include "runtime/runtime_error.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"
#include "testing/test_process_host.h"

namespace {

using cid::testing::require;

using cid::StringStorage;

// A value, or the error number given instead.
struct Lookup {
  std::string value;
  int error_number = 0;
  bool operator==(const Lookup&) const = default;
};

Lookup lookup_of(const cid::Result<cid::Text>& result) {
  if (!result.ok()) return {.value = "", .error_number = result.error_number()};
  return {.value = std::string(result->bytes())};
}

Lookup as_text(std::string_view value) {
  if (value.size() > StringStorage::max_text_length) {
    return {.value = "", .error_number = cid::error::text_too_long};
  }
  return {.value = std::string(value)};
}

// The first entry that holds the name followed by "=", a blank or nothing gives what follows
// that one character. The name is its first 256 characters up to a "=", blank or NUL.
Lookup reference_lookup(const std::vector<std::string>& environment, std::string_view name) {
  name = name.substr(0, 256);
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] == '=' || name[at] == ' ' || name[at] == '\0') {
      name = name.substr(0, at);
      break;
    }
  }
  if (name.empty()) return {};
  for (const std::string_view entry : environment) {
    if (entry.substr(0, name.size()) != name) continue;
    if (entry.size() == name.size()) return {};
    if (entry[name.size()] == '=' || entry[name.size()] == ' ') {
      return as_text(entry.substr(name.size() + 1));
    }
  }
  return {};
}

Lookup reference_tail(std::string_view tail) {
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  return as_text(tail);
}

}  // namespace

// A name, a command tail, then the environment's entries, each as the provider's strings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string name = provider.ConsumeRandomLengthString();
  const std::string tail = provider.ConsumeRandomLengthString();
  std::vector<std::string> entries;
  while (provider.remaining_bytes() > 0) entries.push_back(provider.ConsumeRandomLengthString());
  if (name.size() + 2 > StringStorage::max_text_length) return -1;
  cid::testing::TestProcessHost host(entries, tail);
  cid::ProgramMemory memory;
  StringStorage storage(memory);

  const auto lookup = [&](const std::string& wanted) {
    return lookup_of(cid::get_environment(storage, host, wanted));
  };
  const Lookup found = lookup(name);
  require(found == reference_lookup(entries, name));
  // Whatever follows a "=" or a blank in the name takes no part.
  require(lookup(name + "=") == found);
  require(lookup(name + " X") == found);
  require(lookup(name) == found);

  require(lookup_of(cid::get_command_tail(storage, host)) == reference_tail(tail));
  require(storage.live_texts() == 0);
  return 0;
}

// Matches any name against any pattern and compares names in any letter case, checking what
// holds for every name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "runtime/name_pattern.h"

namespace {

using cid::testing::require;

using cid::matches_name_pattern;
using cid::same_name_ignoring_case;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text with the ASCII letters at the positions that `mask` picks in the other case.
std::string case_flipped(std::string text, std::uint64_t mask) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (is_ascii_letter(text[at]) && (mask >> (at % 64) & 1) != 0) text[at] ^= 0x20;
  }
  return text;
}

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The name with the characters that `mask` picks, other than ".", as "?".
std::string with_question_marks(std::string name, std::uint64_t mask) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '.' && (mask >> (at % 64) & 1) != 0) name[at] = '?';
  }
  return name;
}

// The name with its base cut after `keep` characters and ended by "*".
std::string with_star(std::string_view name, std::size_t keep) {
  const std::size_t dot = name.rfind('.');
  const std::string_view base = name.substr(0, dot);
  std::string pattern(base.substr(0, keep % (base.size() + 1)));
  pattern += '*';
  if (dot != std::string_view::npos) pattern += name.substr(dot);
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::uint64_t mask = provider.ConsumeIntegral<std::uint64_t>();
  const std::uint64_t other_mask = provider.ConsumeIntegral<std::uint64_t>();
  const std::string pattern = provider.ConsumeRandomLengthString();
  const std::string name = provider.ConsumeRemainingBytesAsString();
  const bool has_dot = name.find('.') != std::string::npos;
  const bool matches = matches_name_pattern(pattern, name);

  require(matches_name_pattern("*.*", name));
  require(matches_name_pattern("*", name) == !has_dot);

  // A name matches itself, also with some of its characters as "?" or its base's end as "*".
  require(matches_name_pattern(name, name));
  require(matches_name_pattern(with_question_marks(name, mask), name));
  require(matches_name_pattern(with_star(name, other_mask), name));

  // Without wildcards a pattern is a name: it matches the names equal to it in any letter case,
  // and a pattern that ends in "." also the same name without extension.
  if (!cid::has_wildcards(pattern)) {
    const bool same_without_final_dot =
        pattern.ends_with('.') && !has_dot &&
        same_name_ignoring_case(std::string_view(pattern).substr(0, pattern.size() - 1), name);
    require(matches == (same_name_ignoring_case(pattern, name) || same_without_final_dot));
  }

  // Letter case never counts, in the pattern or in the name.
  require(matches_name_pattern(case_flipped(pattern, mask), case_flipped(name, other_mask)) ==
          matches);
  require(same_name_ignoring_case(name, case_flipped(name, mask)));
  require(same_name_ignoring_case(pattern, name) == same_name_ignoring_case(name, pattern));
  require(same_name_ignoring_case(pattern, name) == (ascii_upper(pattern) == ascii_upper(name)));
  return 0;
}

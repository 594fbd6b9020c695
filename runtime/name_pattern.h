#pragma once

#include <string_view>

namespace cid {

// File names as the system above sees them: letter case does not count, and "*" and "?" select
// names as on the home platform.

// Whether the two names are equal when ASCII letters are compared without regard to case. Other
// bytes compare exactly.
bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept;

// Whether the name holds "*" or "?".
bool has_wildcards(std::string_view name) noexcept;

// Whether `name` (no folder part) matches `pattern`. Both are split at their last "." into a base
// and an extension (a name without "." has an empty extension), and the two fields are matched
// separately, without regard to ASCII letter case and with no limit on their length:
// - "*" matches whatever is left of its field; pattern characters after it in the field are
//   ignored, so "A*B" selects what "A*" selects;
// - "?" matches any one character, or nothing once the name's field has ended, so "A??" matches
//   "A", "AB" and "ABC" but not "ABCD";
// - every other character matches itself.
// So "*.*" matches every name, and a pattern without "." matches only names without ".".
bool matches_name_pattern(std::string_view pattern, std::string_view name) noexcept;

}  // namespace cid

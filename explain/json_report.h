#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "explain/explanation.h"

namespace cid::explain {

// The bytes as a JSON string in which each byte stands for the character of the same number:
// bytes below 0x20 and from 0x7F up as \u00XX, the quote and the backslash escaped, the rest as
// they are. Decoding the string and taking each character's number gives the bytes back.
std::string json_string(std::string_view bytes);

// One line holding a JSON object keyed by the variables' names, plus "failed": the failed
// statements as objects with "statement" and "error_number".
void write_json_report(std::ostream& output, const Explanation& explanation);

}  // namespace cid::explain

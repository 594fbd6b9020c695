#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "explain/dry_run.h"
#include "explain/explanation.h"

namespace cid::explain {

// Writes the bytes as a JSON string in which each character stands for the byte of the same
// number: bytes below 0x20 and from 0x7F up as \u00XX, the quote and the backslash escaped, the
// rest as they are. Decoding the string and taking each character's number gives the bytes back.
void write_json_string(std::ostream& output, std::string_view bytes);

// One line holding a JSON object: "input" (the line as given), "input_line" (its number on
// standard input, or null), the variables keyed by their names, and "failed": the failed
// statements as objects with "statement", "error_number" and "message".
void write_json_report(std::ostream& output, const Explanation& explanation,
                       std::optional<std::size_t> input_line);

// One line holding the dry run as a JSON object: "batch_file" and "backup" with their "name" and
// whole content "before" and "after" (null for no file), "steps", "failed", and "standard_output"
// (what the filter would print, or null).
void write_json_report(std::ostream& output, const DryRun& dry_run);

}  // namespace cid::explain

#pragma once

#include <ostream>
#include <string_view>

#include "explain/dry_run.h"
#include "explain/explanation.h"

namespace cid::explain {

enum class TextView {
  visible,  // a blank as a middle dot, other bytes that do not show as \xNN
  plain,    // the bytes as they are
};

// Writes a text as the report shows it.
void write_shown_text(std::ostream& output, std::string_view bytes, TextView view);

// One field a line, name and value, then one line for each failed statement (its number, the
// error number and its message), or "failed none".
void write_text_report(std::ostream& output, const Explanation& explanation, TextView view);

// The node files and their content before and after, each step that changes the folder, each
// failed statement with its message, and the line the new batch file gets.
void write_text_report(std::ostream& output, const DryRun& dry_run, TextView view);

}  // namespace cid::explain

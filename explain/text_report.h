#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "explain/explanation.h"

namespace cid::explain {

enum class TextView {
  visible,  // a blank as a middle dot, other bytes that do not show as \xNN
  plain,    // the bytes as they are
};

// A text as the report shows it.
std::string shown_text(std::string_view bytes, TextView view);

// One field a line, name and value, then one line for each failed statement (its number, the
// error number and what the failure left behind), or "failed none".
void write_text_report(std::ostream& output, const Explanation& explanation, TextView view);

}  // namespace cid::explain

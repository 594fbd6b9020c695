#pragma once

#include <string_view>

#include "support/runtime_error.h"

namespace cid::explain {

// What a failed statement leaves behind, in an operator's words; "" for a statement that cannot
// fail.
std::string_view left_behind(int statement) noexcept;

// A short meaning of an error number the reading or the rewrite can meet; "" for any other.
std::string_view error_meaning(ErrorNumber error_number) noexcept;

}  // namespace cid::explain

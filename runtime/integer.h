#pragma once

#include <cstdint>

#include "runtime/result.h"

namespace cid {

// Positions, starts, counts and lengths are 16-bit signed, as in the job's own arithmetic. Texts
// are bounded by 16366 characters, so that arithmetic never wraps.
using Integer = std::int16_t;

// The variable takes the value; when the value is a failure, the variable keeps its own.
inline Status assign_integer(Integer& variable, Result<Integer> value) noexcept {
  if (!value.ok()) return value.status();
  variable = *value;
  return {};
}

}  // namespace cid

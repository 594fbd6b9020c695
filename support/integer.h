#pragma once

#include <cstdint>

namespace cid {

// Positions, starts, counts and lengths are 16-bit signed, as in the job's own arithmetic. Texts are
// bounded by 16366 characters, so that arithmetic never wraps.
using Integer = std::int16_t;

}  // namespace cid

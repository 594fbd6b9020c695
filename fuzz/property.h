#pragma once

#include <cstdio>
#include <cstdlib>

namespace cid::testing {

// A property that does not hold is a finding: the fuzzer stops on the abort and keeps the input.
// The line tells which property it was.
inline void require(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "the property of line %d does not hold\n", line);
  std::abort();
}

}  // namespace cid::testing

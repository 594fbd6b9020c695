#pragma once

#include "support/runtime_error.h"

namespace cid::testing {

// The error number that `operation` raises, or 0 when it completes.
template <class Operation>
int error_raised_by(Operation&& operation) {
  try {
    operation();
  } catch (const RuntimeError& failure) {
    return failure.error_number;
  }
  return 0;
}

}  // namespace cid::testing

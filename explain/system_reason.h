#pragma once

#include <string>

namespace cid::explain {

// The system's own words for its error number `system_error`, as a platform call met it (errno
// on POSIX, the error code on Windows): "Permission denied". "" for 0.
std::string system_reason(int system_error);

}  // namespace cid::explain

#pragma once

#include "support/platform.h"

namespace cid {

// The home platform's code for the reason `error` (an errno value) of a failed call. EINTR never
// gets here (interrupted calls are made again), nor do a write's ENOSPC, EDQUOT and EFBIG (a write
// that meets a full medium reports success with the bytes it wrote).
OsCode os_code_from_errno(int error) noexcept;

// The system platform keeps the names of the current directory once it has had to list them, and
// keeps them exact through its own creates, deletes and renames; nothing else is expected to change
// the directory meanwhile. A process that changes its current directory, or changes the directory
// by other means, makes the platform forget them with this call.
void forget_cached_folders() noexcept;

}  // namespace cid

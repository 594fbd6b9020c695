#pragma once

#include <string_view>

#include "platform/dos/services.h"

namespace cid::dos {

// Appends `record` whole to the call log `name` on `machine`, as SystemAppendSink does on DOS: a
// file, never a device, under a lock where the system keeps locks, and a record the medium took
// only part of cut back. A name that is a path not found to the DOS platform gets no record.
bool append_record(Services& machine, std::string_view name, std::string_view record) noexcept;

}  // namespace cid::dos

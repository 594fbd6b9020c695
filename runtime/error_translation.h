#pragma once

#include "platform/platform.h"
#include "runtime/result.h"
#include "runtime/runtime_error.h"

namespace cid {

// The home platform's OS error code of a failed call as an error number: 0 to 33 by table, every
// code above 33 gives 75.
ErrorNumber translate_os_error(OsCode code) noexcept;
// A recorded device error code (0 to 15) as an error number.
ErrorNumber translate_device_error(DeviceCode code) noexcept;

// Whether the code stands for a refused access, which the home platform gives a rename whose new
// name exists: the codes that translate to 75.
bool is_access_refusal(OsCode code) noexcept;

// A call's outcome as the operations raise it, translated once: success, or the device error
// recorded during the call, which takes precedence over the call's own result, else the call's
// code.
Status translated(const OsOutcome& outcome) noexcept;

}  // namespace cid

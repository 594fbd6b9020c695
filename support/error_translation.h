#pragma once

#include "support/platform.h"
#include "support/result.h"
#include "support/runtime_error.h"

namespace cid {

// The home platform's OS error code of a failed call as an error number: 0 to 33 by table, every
// code above 33 gives 75.
ErrorNumber translate_os_error(OsCode code) noexcept;
// A recorded device error code (0 to 15) as an error number.
ErrorNumber translate_device_error(DeviceCode code) noexcept;

// The common system-call path: clears the recorded device error, makes the call, and gives
// success or the failure, a device error recorded meanwhile taking precedence over the call's own
// result.
template <class Call>
Status system_call(Platform& platform, Call&& call) noexcept {
  platform.clear_device_error();
  const OsCode code = call();
  if (const auto device_error = platform.recorded_device_error()) {
    return RuntimeError{translate_device_error(*device_error)};
  }
  if (code == os_code::success) return {};
  return RuntimeError{translate_os_error(code)};
}

}  // namespace cid

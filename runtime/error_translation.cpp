#include "runtime/error_translation.h"

#include <array>
#include <cstddef>

namespace cid {

namespace {
// Indexed by the OS error code.
constexpr std::array<ErrorNumber, 34> os_error_numbers = {
    error::device_failure,      // 0 no error recorded
    error::access_error,        // 1 invalid function
    error::file_not_found,      // 2 file not found
    error::path_not_found,      // 3 path not found
    error::too_many_files,      // 4 too many open files
    error::access_error,        // 5 access denied
    error::device_failure,      // 6 invalid handle
    error::memory_damaged,      // 7 memory control blocks destroyed
    error::out_of_memory,       // 8 insufficient memory
    error::memory_damaged,      // 9 invalid memory block address
    error::memory_damaged,      // 10 invalid environment
    error::device_failure,      // 11 invalid format
    error::device_failure,      // 12 invalid access code
    error::device_failure,      // 13 invalid data
    error::device_unavailable,  // 14 (reserved code)
    error::device_unavailable,  // 15 invalid drive
    error::access_error,        // 16 attempt to remove the current directory
    error::across_drives,       // 17 not the same device
    error::file_not_found,      // 18 no more files
    error::permission_denied,   // 19 disk write-protected
    error::device_unavailable,  // 20 unknown unit
    error::drive_not_ready,     // 21 drive not ready
    error::device_failure,      // 22 unknown command
    error::media_error,         // 23 data error (CRC)
    error::device_failure,      // 24 bad request structure length
    error::media_error,         // 25 seek error
    error::media_error,         // 26 unknown media type
    error::media_error,         // 27 sector not found
    error::out_of_paper,        // 28 printer out of paper
    error::media_error,         // 29 write fault
    error::media_error,         // 30 read fault
    error::io_failure,          // 31 general failure
    error::permission_denied,   // 32 sharing violation
    error::permission_denied,   // 33 lock violation
};
constexpr ErrorNumber other_os_error = error::access_error;

// A device error is the home code 19 (write-protected) to 31 (general failure) less 19, as the
// critical-error handler is told it; the codes past general failure have no meaning of their own.
constexpr auto first_device_os_code = static_cast<DeviceCode>(OsCode::write_protected);
constexpr auto last_named_device_error = static_cast<DeviceCode>(
    static_cast<DeviceCode>(OsCode::general_failure) - first_device_os_code);
constexpr ErrorNumber other_device_error = error::device_failure;  // 13 to 15
}  // namespace

ErrorNumber translate_os_error(OsCode code) noexcept {
  const auto index = static_cast<std::size_t>(code);
  return index < os_error_numbers.size() ? os_error_numbers[index] : other_os_error;
}

ErrorNumber translate_device_error(DeviceCode code) noexcept {
  if (code > last_named_device_error) return other_device_error;
  return translate_os_error(static_cast<OsCode>(first_device_os_code + code));
}

bool is_access_refusal(OsCode code) noexcept {
  return translate_os_error(code) == error::access_error;
}

Status translated(const OsOutcome& outcome) noexcept {
  if (const auto device_error = outcome.device_error()) {
    return RuntimeError{translate_device_error(*device_error)};
  }
  if (outcome.ok()) return {};
  return RuntimeError{translate_os_error(outcome.code())};
}

}  // namespace cid

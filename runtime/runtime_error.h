#pragma once

#include <cstdint>

namespace cid {

// The numbers the system fails with. 1 to 240 can be trapped; 241 to 255 always end the run.
using ErrorNumber = std::uint8_t;

namespace error {
inline constexpr ErrorNumber bad_argument = 5;
inline constexpr ErrorNumber out_of_memory = 7;
inline constexpr ErrorNumber too_many_texts = 14;
inline constexpr ErrorNumber text_too_long = 15;
inline constexpr ErrorNumber ending_while_handling = 19;
inline constexpr ErrorNumber out_of_paper = 27;
inline constexpr ErrorNumber device_failure = 51;
inline constexpr ErrorNumber not_open = 52;
inline constexpr ErrorNumber file_not_found = 53;
inline constexpr ErrorNumber wrong_direction = 54;
inline constexpr ErrorNumber already_open = 55;
inline constexpr ErrorNumber io_failure = 57;
inline constexpr ErrorNumber name_exists = 58;
inline constexpr ErrorNumber disk_full = 61;
inline constexpr ErrorNumber past_end = 62;
inline constexpr ErrorNumber bad_file_name = 64;
inline constexpr ErrorNumber too_many_files = 67;
inline constexpr ErrorNumber device_unavailable = 68;
inline constexpr ErrorNumber permission_denied = 70;
inline constexpr ErrorNumber drive_not_ready = 71;
inline constexpr ErrorNumber media_error = 72;
inline constexpr ErrorNumber across_drives = 74;
inline constexpr ErrorNumber access_error = 75;
inline constexpr ErrorNumber path_not_found = 76;
inline constexpr ErrorNumber memory_damaged = 241;
inline constexpr ErrorNumber channels_damaged = 242;
inline constexpr ErrorNumber foreign_operation = 244;

inline constexpr ErrorNumber first_fatal = 241;
}  // namespace error

// The failure signal: what an operation that cannot do its work gives back instead of its result.
struct RuntimeError {
  ErrorNumber error_number;
};

}  // namespace cid

#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace cid {

inline constexpr std::size_t not_found = std::string_view::npos;

// Offset of the first occurrence of `pattern` (not empty) in `text` at or after offset `from`, or
// not_found. Costs a bounded amount per byte of `text` whatever bytes it holds: a line without the
// pattern's first byte is skipped by memchr, and a line dense with it is filtered a block at a
// time on the pattern's first and last byte together.
std::size_t find_bytes(std::string_view text, std::string_view pattern, std::size_t from) noexcept;

// How many of the `length` bytes at `bytes` come before the first `one` or `other`: all of them
// when neither is there. Two memchr scans, the second only over the bytes before the first hit.
inline std::size_t bytes_before_either(const char* bytes, std::size_t length, char one,
                                       char other) noexcept {
  if (length == 0) return 0;
  const void* const first_one = std::memchr(bytes, one, length);
  const std::size_t before_one =
      first_one == nullptr ? length
                           : static_cast<std::size_t>(static_cast<const char*>(first_one) - bytes);
  if (before_one == 0) return 0;
  const void* const first_other = std::memchr(bytes, other, before_one);
  return first_other == nullptr
             ? before_one
             : static_cast<std::size_t>(static_cast<const char*>(first_other) - bytes);
}

}  // namespace cid

#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace cid {

inline constexpr std::size_t not_found = std::string_view::npos;

// Offset of the first occurrence of `pattern` (not empty) in `text` at or after offset `from`, or
// not_found. A run of the pattern's first byte is checked in place and memchr skips to the next
// one; a candidate whose last byte differs is dropped before the bytes between are compared, so
// that both lines dense with near matches and lines without any cost little per byte.
inline std::size_t find_bytes(std::string_view text, std::string_view pattern,
                              std::size_t from) noexcept {
  if (from > text.size() || pattern.size() > text.size() - from) return not_found;
  const char* const bytes = text.data();
  const char first = pattern.front();
  const std::size_t last = pattern.size() - 1;
  const char last_byte = pattern[last];
  const std::size_t last_start = text.size() - pattern.size();
  for (std::size_t at = from; at <= last_start; ++at) {
    if (bytes[at] != first) {
      const void* const hit = std::memchr(bytes + at, first, last_start - at + 1);
      if (hit == nullptr) return not_found;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    }
    if (bytes[at + last] != last_byte) continue;
    std::size_t same = 1;
    while (same < last && bytes[at + same] == pattern[same]) ++same;
    if (same >= last) return at;
  }
  return not_found;
}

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

#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace cid {

inline constexpr std::size_t not_found = std::string_view::npos;

// Offset of the first occurrence of `pattern` (not empty) in `text` at or after offset `from`, or
// not_found. A run of the pattern's first byte is checked in place and memchr skips to the next
// one, so that both lines dense with near matches and lines without any cost little per byte.
inline std::size_t find_bytes(std::string_view text, std::string_view pattern,
                              std::size_t from) noexcept {
  if (from > text.size() || pattern.size() > text.size() - from) return not_found;
  const char* const bytes = text.data();
  const char first = pattern.front();
  const std::size_t rest = pattern.size() - 1;
  const std::size_t last_start = text.size() - pattern.size();
  for (std::size_t at = from; at <= last_start; ++at) {
    if (bytes[at] != first) {
      const void* const hit = std::memchr(bytes + at, first, last_start - at + 1);
      if (hit == nullptr) return not_found;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    }
    std::size_t same = 0;
    while (same < rest && bytes[at + 1 + same] == pattern[1 + same]) ++same;
    if (same == rest) return at;
  }
  return not_found;
}

}  // namespace cid

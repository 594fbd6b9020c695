#include "runtime/text_search.h"

#include <algorithm>

namespace cid {
namespace {

// The dense part of the search looks at blocks of this many starting offsets at once.
constexpr std::size_t block_size = 64;
// After memchr found a candidate that did not match, the first byte is likely to occur again a few
// bytes on: this many blocks are filtered before memchr is asked again, for the last byte first.
constexpr std::size_t dense_blocks = 4;

class Search {
 public:
  Search(std::string_view text, std::string_view pattern) noexcept
      : bytes_(reinterpret_cast<const unsigned char*>(text.data())),
        pattern_(reinterpret_cast<const unsigned char*>(pattern.data())),
        last_(pattern.size() - 1),
        last_start_(text.size() - pattern.size()) {}

  std::size_t from(std::size_t at) const noexcept {
    while (at <= last_start_) {
      const void* const hit = std::memchr(bytes_ + at, pattern_[0], last_start_ - at + 1);
      if (hit == nullptr) return not_found;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes_);
      if (matches_at(at)) return at;
      ++at;
      for (std::size_t block = 0; block < dense_blocks && at <= last_start_; ++block) {
        const std::size_t end = std::min(at + block_size, last_start_ + 1);
        if (end - at < block_size || any_candidate_in_block(at)) {
          for (; at < end; ++at) {
            if (bytes_[at] == pattern_[0] && matches_at(at)) return at;
          }
        }
        at = end;
      }
      // The first byte is dense here: where the last byte is another, it may be the rare one, and
      // no pattern starts before its next occurrence.
      if (at <= last_start_ && pattern_[last_] != pattern_[0]) {
        const void* const last =
            std::memchr(bytes_ + at + last_, pattern_[last_], last_start_ - at + 1);
        if (last == nullptr) return not_found;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(last) - bytes_) - last_;
      }
    }
    return not_found;
  }

 private:
  bool matches_at(std::size_t at) const noexcept {
    return bytes_[at + last_] == pattern_[last_] && std::memcmp(bytes_ + at, pattern_, last_) == 0;
  }

  // Whether a pattern may start in the block at `at`: its first and its last byte both stand
  // where they would. The loop has no early exit, so that the compiler makes it vector code.
  bool any_candidate_in_block(std::size_t at) const noexcept {
    const unsigned char* const starts = bytes_ + at;
    const unsigned char* const ends = starts + last_;
    const unsigned char first = pattern_[0];
    const unsigned char last = pattern_[last_];
    unsigned char any = 0;
    for (std::size_t offset = 0; offset < block_size; ++offset) {
      any |= static_cast<unsigned char>((starts[offset] == first) & (ends[offset] == last));
    }
    return any != 0;
  }

  const unsigned char* bytes_;
  const unsigned char* pattern_;
  std::size_t last_;
  std::size_t last_start_;
};

}  // namespace

std::size_t find_bytes(std::string_view text, std::string_view pattern, std::size_t from) noexcept {
  if (from > text.size() || pattern.size() > text.size() - from) return not_found;
  return Search(text, pattern).from(from);
}

}  // namespace cid

#pragma once

#include <cstddef>

namespace cid::dos {

// The DOS program's heap over one stretch of its data segment: blocks taken first fit from a chain
// of block headers, given back by merging with the free blocks that follow. A request that finds
// no room gets null.
class Heap {
 public:
  Heap(char* start, char* end) noexcept : start_(start), end_(end) {
    *first_block() = static_cast<Header>(end - start) & ~(alignment - 1);
  }

  void* take(std::size_t size) noexcept {
    if (size > static_cast<std::size_t>(end_ - start_)) return nullptr;
    const std::size_t needed = (size + sizeof(Header) + alignment - 1) & ~(alignment - 1);
    for (Header* block = first_block(); !is_end(block); block = next_block(block)) {
      if ((*block & taken) != 0) continue;
      merge_following(block);
      if (*block < needed) continue;
      if (*block - needed >= 2 * sizeof(Header)) {
        Header* const rest = reinterpret_cast<Header*>(reinterpret_cast<char*>(block) + needed);
        *rest = *block - needed;
        *block = needed;
      }
      *block |= taken;
      return block + 1;
    }
    return nullptr;
  }

  void give_back(void* memory) noexcept {
    if (memory == nullptr) return;
    Header* const block = static_cast<Header*>(memory) - 1;
    *block &= ~taken;
    merge_following(block);
  }

 private:
  // Each block starts with its length, header included, in bytes; the lowest bit marks it taken.
  using Header = std::size_t;
  static constexpr std::size_t alignment = sizeof(Header);
  static constexpr Header taken = 1;

  Header* first_block() const noexcept { return reinterpret_cast<Header*>(start_); }
  static Header* next_block(Header* block) noexcept {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(block) + (*block & ~taken));
  }
  bool is_end(const Header* block) const noexcept {
    return reinterpret_cast<const char*>(block) + sizeof(Header) > end_;
  }
  void merge_following(Header* block) const noexcept {
    for (Header* next = next_block(block); !is_end(next) && (*next & taken) == 0;
         next = next_block(block)) {
      *block += *next;
    }
  }

  char* start_;
  char* end_;
};

}  // namespace cid::dos

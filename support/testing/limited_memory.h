#pragma once

#include <cstddef>
#include <cstdlib>

#include "support/string_storage.h"

namespace cid::testing {

// Memory that gives text storage at most `blocks` blocks at a time, as a program's memory that
// runs out; it counts what it gives.
class LimitedMemory final : public BlockSource {
 public:
  explicit LimitedMemory(std::size_t blocks) noexcept : limit_(blocks) {}

  void* take_block(std::size_t size) noexcept override {
    ++asked_;
    if (held_ >= limit_) return nullptr;
    ++held_;
    return std::malloc(size);
  }
  void give_back(void* block) noexcept override {
    --held_;
    std::free(block);
  }

  void set_limit(std::size_t blocks) noexcept { limit_ = blocks; }
  std::size_t held() const noexcept { return held_; }
  std::size_t asked() const noexcept { return asked_; }

 private:
  std::size_t limit_;
  std::size_t held_ = 0;
  std::size_t asked_ = 0;
};

}  // namespace cid::testing

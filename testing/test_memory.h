#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "runtime/string_storage.h"

namespace cid::testing {

// Memory for text storage as a program's memory that runs out: blocks from the heap, at most
// `blocks` of them at a time, and chosen requests for a place refused. It counts what it is asked.
class TestMemory final : public BlockSource {
 public:
  explicit TestMemory(std::size_t blocks = std::numeric_limits<std::size_t>::max()) noexcept
      : limit_(blocks) {}

  bool admits_request() noexcept override {
    ++requests_;
    return fail_at_ == 0 || requests_ < fail_at_ || (requests_ > fail_at_ && !fail_later_too_);
  }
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

  // The k-th request from now is refused (k counts from 1; 0 refuses none), and with
  // `and_every_later_one` every request after it too.
  void fail_request(std::uint64_t k, bool and_every_later_one = false) noexcept {
    fail_at_ = k == 0 ? 0 : requests_ + k;
    fail_later_too_ = k != 0 && and_every_later_one;
  }
  void set_limit(std::size_t blocks) noexcept { limit_ = blocks; }

  // Requests for a place so far, refused ones included.
  std::uint64_t requests() const noexcept { return requests_; }
  std::size_t held() const noexcept { return held_; }
  std::size_t asked() const noexcept { return asked_; }

 private:
  std::size_t limit_;
  std::size_t held_ = 0;
  std::size_t asked_ = 0;
  std::uint64_t requests_ = 0;
  std::uint64_t fail_at_ = 0;  // the request that is refused; 0 = none
  bool fail_later_too_ = false;
};

}  // namespace cid::testing

#pragma once

#include <cstddef>
#include <cstdint>

namespace cid {

// Keeps the binding limits of text storage: the longest text, how many texts may live at once,
// and memory that runs out. Every non-empty text, every copy of a literal and every file channel
// record asks it for room; the empty text asks nothing. One thread runs everything, so one
// instance serves.
class StringStorage {
 public:
  static constexpr std::size_t max_text_length = 16366;
  static constexpr std::size_t max_live_texts = 32767;

  // Checks a request for a text of `length` bytes and counts it as alive. Raises 15 when the text
  // would be too long, 14 when too many texts are alive, 7 when memory is exhausted (a fault armed
  // by a test counts as exhausted memory).
  void acquire(std::size_t length);
  // Counts one text as no longer alive.
  void release() noexcept;

  std::size_t live_texts() const noexcept { return live_texts_; }
  // Requests made since the start (or since the counter was reset), failed ones included.
  std::uint64_t requests() const noexcept { return requests_; }

  // Test hooks: make the k-th request from now fail with 7 (k counts from 1; 0 disarms), or make
  // every request from the k-th on fail.
  void fail_request(std::uint64_t k, bool and_every_later_one = false) noexcept;
  // Restarts the request count and disarms the fault; the live texts stay counted.
  void reset_counters() noexcept;

 private:
  std::size_t live_texts_ = 0;
  std::uint64_t requests_ = 0;
  std::uint64_t fail_at_ = 0;  // absolute request number that fails; 0 = none
  bool fail_later_too_ = false;
};

StringStorage& string_storage() noexcept;

}  // namespace cid

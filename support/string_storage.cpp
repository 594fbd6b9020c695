#include "support/string_storage.h"

#include <cassert>

#include "support/runtime_error.h"

namespace cid {

// The checks run from the request itself outwards: a text that can never fit is refused first (15),
// then a request that finds every place taken (14), and only then is memory asked for (7). A fault
// armed for a request number is spent by that request even when it fails for another reason.
void StringStorage::acquire(std::size_t length) {
  ++requests_;
  if (length > max_text_length) raise(error::text_too_long);
  if (live_texts_ >= max_live_texts) raise(error::too_many_texts);
  const bool fault_hits =
      fail_at_ != 0 && (requests_ == fail_at_ || (fail_later_too_ && requests_ > fail_at_));
  if (fault_hits) raise(error::out_of_memory);
  ++live_texts_;
}

void StringStorage::release() noexcept {
  // Texts release exactly the places they took, so the count cannot go below zero.
  assert(live_texts_ > 0);
  --live_texts_;
}

void StringStorage::fail_request(std::uint64_t k, bool and_every_later_one) noexcept {
  fail_at_ = k == 0 ? 0 : requests_ + k;
  fail_later_too_ = k != 0 && and_every_later_one;
}

void StringStorage::reset_counters() noexcept {
  requests_ = 0;
  fail_at_ = 0;
  fail_later_too_ = false;
}

StringStorage& string_storage() noexcept {
  static StringStorage storage;
  return storage;
}

}  // namespace cid

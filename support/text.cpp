#include "support/text.h"

#include <new>
#include <utility>

#include "support/runtime_error.h"
#include "support/string_storage.h"

namespace cid {

Text::Text(std::string_view bytes) {
  if (bytes.empty()) return;
  string_storage().acquire(bytes.size());
  try {
    bytes_.assign(bytes);
  } catch (const std::bad_alloc&) {
    string_storage().release();
    raise(error::out_of_memory);
  }
}

Text::Text(const Text& other) : Text(other.bytes()) {}

// The moved-from string is cleared explicitly: a move does not promise to empty it, and a
// non-empty leftover would release the place a second time.
Text::Text(Text&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

// The copy is made before anything changes, so a failed copy leaves this text as it was.
Text& Text::operator=(const Text& other) {
  Text copy(other);
  return *this = std::move(copy);
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  release();
  bytes_ = std::move(other.bytes_);
  other.bytes_.clear();
  return *this;
}

Text::~Text() { release(); }

void Text::release() noexcept {
  if (bytes_.empty()) return;
  string_storage().release();
  bytes_.clear();
}

}  // namespace cid

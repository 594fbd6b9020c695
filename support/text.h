#pragma once

#include <string>
#include <string_view>

#include "support/integer.h"

namespace cid {

// A text: 0 to 16366 bytes of any value, with no terminator and no conversion. Positions are
// 1-based. Every non-empty text holds a place in string storage from its construction to its
// destruction; a copy takes a place of its own, a move hands the place over.
class Text {
 public:
  Text() noexcept = default;
  // Copies `bytes` into storage; raises 15, 14 or 7 (see StringStorage::acquire).
  explicit Text(std::string_view bytes);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::string_view bytes() const noexcept { return bytes_; }
  Integer length() const noexcept { return static_cast<Integer>(bytes_.size()); }
  bool empty() const noexcept { return bytes_.empty(); }
  // The byte at 1-based `position`, which must lie inside the text.
  unsigned char at(Integer position) const noexcept {
    return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(position - 1)]);
  }

 private:
  void release() noexcept;

  std::string bytes_;
};

}  // namespace cid

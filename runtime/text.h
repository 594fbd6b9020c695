#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/integer.h"

namespace cid {

struct StorageBlock;
class Text;
// Gives back the place of a stored text, and what else its release asks (string_storage.cpp).
void release_stored(Text& text) noexcept;
// Tells the storage that a text that shares another's bytes has moved to `to`.
void move_shared(const Text& from, Text& to) noexcept;

// A text: 0 to 16366 bytes of any value, with no terminator and no conversion. Positions are
// 1-based. A text made by StringStorage holds its place there until it is destroyed; a move hands
// the place over, and a copy is made only by asking the storage (copy_text), which can fail. A
// constant text (a literal of the program) and the empty text take no storage. A long copy, or a
// long part of a stored text, may read the bytes of the text it came from while its own place
// stays unwritten; the storage writes them there before those bytes change or go.
class Text {
 public:
  constexpr Text() noexcept = default;
  // A text over bytes that outlive it and never change, such as a string literal.
  static constexpr Text constant(std::string_view bytes) noexcept {
    return Text(bytes.data(), bytes.size(), nullptr);
  }

  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  constexpr Text(Text&& other) noexcept
      : data_(other.data_), place_(other.place_), block_(other.block_), length_(other.length_) {
    if (shares_bytes()) move_shared(other, *this);
    other.forget();
  }
  constexpr Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      // Releasing the old text may write out `other`'s bytes, when it shared them: read it after.
      release();
      data_ = other.data_;
      place_ = other.place_;
      block_ = other.block_;
      length_ = other.length_;
      if (shares_bytes()) move_shared(other, *this);
      other.forget();
    }
    return *this;
  }
  constexpr ~Text() { release(); }

  constexpr std::string_view bytes() const noexcept { return {data_, length_}; }
  // Texts are read wherever bytes are: searches and comparisons take views.
  constexpr operator std::string_view() const noexcept { return bytes(); }
  constexpr Integer length() const noexcept { return static_cast<Integer>(length_); }
  constexpr bool empty() const noexcept { return length_ == 0; }
  // The byte at 1-based `position`, which must lie inside the text.
  constexpr unsigned char at(Integer position) const noexcept {
    return static_cast<unsigned char>(data_[position - 1]);
  }

 private:
  friend class StringStorage;
  constexpr Text(const char* data, std::size_t length, StorageBlock* block) noexcept
      : data_(data), place_(data), block_(block), length_(static_cast<std::uint16_t>(length)) {}

  // Whether the bytes read are another stored text's, not those of the text's own place.
  constexpr bool shares_bytes() const noexcept { return data_ != place_; }
  constexpr void forget() noexcept {
    data_ = nullptr;
    place_ = nullptr;
    block_ = nullptr;
    length_ = 0;
  }
  constexpr void release() noexcept {
    if (block_ != nullptr) release_stored(*this);
    forget();
  }

  const char* data_ = nullptr;
  const char* place_ = nullptr;    // the text's own place in its block; data_ but while shared
  StorageBlock* block_ = nullptr;  // null for the empty and the constant texts
  std::uint16_t length_ = 0;
};

}  // namespace cid

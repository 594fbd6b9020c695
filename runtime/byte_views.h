#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace cid {

// Parts of a view and copies out of it where the caller knows the bounds hold. Unlike substr and
// copy of std::string_view they check nothing, so that no code path can reach an exception: the
// product is built without them, and the DOS build has no library to throw from.

// The bytes from `offset` on; `offset` at most the view's size.
constexpr std::string_view bytes_from(std::string_view view, std::size_t offset) noexcept {
  return {view.data() + offset, view.size() - offset};
}

// The first `count` bytes, or the whole view when it is shorter.
constexpr std::string_view first_bytes(std::string_view view, std::size_t count) noexcept {
  return {view.data(), std::min(count, view.size())};
}

// Up to `count` bytes from `offset` on; `offset` at most the view's size.
constexpr std::string_view bytes_at(std::string_view view, std::size_t offset,
                                    std::size_t count) noexcept {
  return first_bytes(bytes_from(view, offset), count);
}

// Copies the whole view to `to` and gives its length.
inline std::size_t copy_bytes(std::string_view view, char* to) noexcept {
  if (!view.empty()) std::memcpy(to, view.data(), view.size());
  return view.size();
}

}  // namespace cid

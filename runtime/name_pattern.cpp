#include "runtime/name_pattern.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "runtime/byte_views.h"

namespace cid {

namespace {

char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

struct Fields {
  std::string_view base;
  std::string_view extension;
};

Fields split_at_last_dot(std::string_view name) noexcept {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {first_bytes(name, dot), bytes_from(name, dot + 1)};
}

bool field_matches(std::string_view pattern, std::string_view field) noexcept {
  std::size_t at = 0;
  for (const char p : pattern) {
    if (p == '*') return true;
    if (at == field.size()) {
      if (p == '?') continue;
      return false;
    }
    if (p != '?' && ascii_upper(p) != ascii_upper(field[at])) return false;
    ++at;
  }
  return at == field.size();
}

}  // namespace

// Most bytes of two names asked about are equal as they stand, so they are compared a machine word
// at a time first; only where they differ is the letter's case folded, and bytes that differ by the
// case bit alone are one letter only when they fold to one of 'a' to 'z'.
bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  std::size_t at = 0;
  for (; at + sizeof(std::size_t) <= a.size(); at += sizeof(std::size_t)) {
    std::size_t x = 0;
    std::size_t y = 0;
    std::memcpy(&x, a.data() + at, sizeof x);
    std::memcpy(&y, b.data() + at, sizeof y);
    if (x != y) break;
  }
  for (; at < a.size(); ++at) {
    const auto x = static_cast<unsigned char>(a[at]);
    const auto y = static_cast<unsigned char>(b[at]);
    if (x == y) continue;
    const unsigned folded = x | 0x20U;
    if (folded != (y | 0x20U) || folded < 'a' || folded > 'z') return false;
  }
  return true;
}

bool has_wildcards(std::string_view name) noexcept {
  // A look at each byte for either one, where a search for a set would search the set at each.
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

bool matches_name_pattern(std::string_view pattern, std::string_view name) noexcept {
  // A name that ends in "." has an extension, if an empty one: a pattern without "." is not for it.
  if (pattern.find('.') == std::string_view::npos && name.find('.') != std::string_view::npos) {
    return false;
  }
  const Fields wanted = split_at_last_dot(pattern);
  const Fields given = split_at_last_dot(name);
  return field_matches(wanted.base, given.base) && field_matches(wanted.extension, given.extension);
}

}  // namespace cid

#include "runtime/string_primitives.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "runtime/byte_views.h"
#include "runtime/text_search.h"

namespace cid {
namespace {

// Each byte's upper-case form in code page 437: a to z, and only those accented letters whose
// capital exists in that page.
constexpr std::array<unsigned char, 256> upper_case_table = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<unsigned char>(byte);
  }
  for (unsigned char letter = 'a'; letter <= 'z'; ++letter) {
    table[letter] = static_cast<unsigned char>(letter - 'a' + 'A');
  }
  table[0x81] = 0x9A;  // ü
  table[0x82] = 0x90;  // é
  table[0x84] = 0x8E;  // ä
  table[0x86] = 0x8F;  // å
  table[0x87] = 0x80;  // ç
  table[0x94] = 0x99;  // ö
  table[0xA4] = 0xA5;  // ñ
  return table;
}();

// An empty view may have no bytes at all (a null pointer), which memcpy must not see.
std::size_t copy_bytes(std::span<char> room, std::string_view bytes) noexcept {
  if (!bytes.empty()) std::memcpy(room.data(), bytes.data(), bytes.size());
  return bytes.size();
}

// Appends `length` bytes at `from`; the short pieces of a line dense with occurrences (none or
// one byte) are copied in place rather than through a call. The bytes may lie over the room they
// go to, when a text is rewritten over itself.
char* append(char* out, const char* from, std::size_t length) noexcept {
  if (length == 1) {
    *out = *from;
  } else if (length > 1) {
    std::memmove(out, from, length);
  }
  return out + length;
}

// The replacement of every occurrence, the first one at `first`, written into `room` in one pass;
// gives the length written. `room` may be the bytes themselves when the replacement is no longer
// than the search: what is written then never passes what is still to be read.
std::size_t write_replaced(std::span<char> room, std::string_view bytes, std::string_view search,
                           std::string_view replacement, std::size_t first) noexcept {
  char* out = room.data();
  std::size_t copied = 0;
  // The scan goes on after each occurrence in the old value, so a replacement is never searched.
  for (std::size_t at = first; at != not_found; at = find_bytes(bytes, search, copied)) {
    out = append(out, bytes.data() + copied, at - copied);
    out = append(out, replacement.data(), replacement.size());
    copied = at + search.size();
  }
  out = append(out, bytes.data() + copied, bytes.size() - copied);
  return static_cast<std::size_t>(out - room.data());
}

}  // namespace

Result<Integer> find_text(Integer start, std::string_view text, std::string_view pattern) noexcept {
  if (start < 1) return RuntimeError{error::bad_argument};
  if (text.empty() || start > static_cast<Integer>(text.size())) return Integer{0};
  if (pattern.empty()) return start;
  const std::size_t found = find_bytes(text, pattern, static_cast<std::size_t>(start - 1));
  return found == not_found ? Integer{0} : static_cast<Integer>(found + 1);
}

namespace {

// A result that is a part of its argument: copied from a view, shared with a stored text.
Result<Text> part_of(StringStorage& storage, std::string_view, std::string_view part) noexcept {
  return storage.make_text(part);
}
Result<Text> part_of(StringStorage& storage, const Text& source, std::string_view part) noexcept {
  return storage.part_of(source, part);
}

template <class Source>
Result<Text> left_of(StringStorage& storage, const Source& text, Integer count) noexcept {
  if (count < 0) return RuntimeError{error::bad_argument};
  return part_of(storage, text, first_bytes(text, static_cast<std::size_t>(count)));
}

template <class Source>
Result<Text> middle_of(StringStorage& storage, const Source& text, Integer start,
                       Integer count) noexcept {
  if (count < 0 || start < 1) return RuntimeError{error::bad_argument};
  const std::string_view bytes = text;
  if (static_cast<std::size_t>(start) > bytes.size()) return Text();
  return part_of(
      storage, text,
      bytes_at(bytes, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

template <class Source>
Result<Text> without_leading_blanks(StringStorage& storage, const Source& text) noexcept {
  const std::string_view bytes = text;
  const std::size_t first_kept = bytes.find_first_not_of(' ');
  if (first_kept == std::string_view::npos) return Text();
  return part_of(storage, text, bytes_from(bytes, first_kept));
}

template <class Source>
Result<Text> without_leading_copies(StringStorage& storage, const Source& text,
                                    std::string_view pattern) noexcept {
  const std::string_view bytes = text;
  std::size_t rest = 0;
  if (pattern.size() == 1) {
    while (rest < bytes.size() && bytes[rest] == pattern.front()) ++rest;
  } else if (!pattern.empty()) {
    // A rest shorter than the pattern stays, even when it begins like a further copy.
    while (bytes.size() - rest >= pattern.size() &&
           std::memcmp(bytes.data() + rest, pattern.data(), pattern.size()) == 0) {
      rest += pattern.size();
    }
  }
  return part_of(storage, text, bytes_from(bytes, rest));
}

}  // namespace

Result<Text> left_text(StringStorage& storage, std::string_view text, Integer count) noexcept {
  return left_of(storage, text, count);
}

Result<Text> left_text(StringStorage& storage, const Text& text, Integer count) noexcept {
  return left_of(storage, text, count);
}

Result<Text> mid_text(StringStorage& storage, std::string_view text, Integer start,
                      Integer count) noexcept {
  return middle_of(storage, text, start, count);
}

Result<Text> mid_text(StringStorage& storage, const Text& text, Integer start,
                      Integer count) noexcept {
  return middle_of(storage, text, start, count);
}

Integer text_length(std::string_view text) noexcept { return static_cast<Integer>(text.size()); }

Result<Text> trim_leading_blanks(StringStorage& storage, std::string_view text) noexcept {
  return without_leading_blanks(storage, text);
}

Result<Text> trim_leading_blanks(StringStorage& storage, const Text& text) noexcept {
  return without_leading_blanks(storage, text);
}

Result<Text> trim_leading_copies(StringStorage& storage, std::string_view text,
                                 std::string_view pattern) noexcept {
  return without_leading_copies(storage, text, pattern);
}

Result<Text> trim_leading_copies(StringStorage& storage, const Text& text,
                                 std::string_view pattern) noexcept {
  return without_leading_copies(storage, text, pattern);
}

Result<Text> upper_text(StringStorage& storage, std::string_view text) noexcept {
  return storage.build_text(text.size(), [&](std::span<char> room) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      room[at] = static_cast<char>(upper_case_table[static_cast<unsigned char>(text[at])]);
    }
    return text.size();
  });
}

Status replace_all(StringStorage& storage, Text& target, std::string_view search,
                   std::string_view replacement) noexcept {
  const std::string_view bytes = target.bytes();
  if (search.empty() || search.size() > bytes.size()) return {};
  const std::size_t first = find_bytes(bytes, search, 0);
  if (first == not_found) return {};

  const auto replace = [&](std::span<char> out) {
    return write_replaced(out, bytes, search, replacement, first);
  };
  // A replacement no longer than the search is written over the old value, which needs no memory.
  if (replacement.size() <= search.size() && storage.rewrite_in_place(target, replace)) return {};

  std::size_t room = bytes.size();
  if (replacement.size() > search.size()) {
    // Only a longer replacement can make the text too long: count first, and refuse before any
    // storage is asked. Occurrences never overlap, so each one adds the same growth.
    std::size_t count = 0;
    for (std::size_t at = first; at != not_found;
         at = find_bytes(bytes, search, at + search.size())) {
      ++count;
    }
    room += count * (replacement.size() - search.size());
    if (room > StringStorage::max_text_length) return RuntimeError{error::text_too_long};
  }
  return assign_text(target, storage.build_text(room, replace));
}

Result<Text> concat_text(StringStorage& storage, std::string_view first,
                         std::string_view second) noexcept {
  const std::size_t length = first.size() + second.size();
  if (length > StringStorage::max_text_length) return RuntimeError{error::text_too_long};
  return storage.build_text(length, [&](std::span<char> room) {
    copy_bytes(room, first);
    return first.size() + copy_bytes(room.subspan(first.size()), second);
  });
}

// char_traits<char> compares as unsigned char, so a byte 0x80 orders after 0x41.
std::strong_ordering compare_text(std::string_view first, std::string_view second) noexcept {
  return first.compare(second) <=> 0;
}

bool text_equal(std::string_view first, std::string_view second) noexcept {
  return first == second;
}

Status assign_text(Text& variable, Result<Text> value) noexcept {
  if (!value.ok()) return value.status();
  variable = std::move(*value);
  return {};
}

}  // namespace cid

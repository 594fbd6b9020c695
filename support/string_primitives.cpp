#include "support/string_primitives.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/runtime_error.h"
#include "support/string_storage.h"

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

}  // namespace

Integer find_text(Integer start, const Text& text, const Text& pattern) {
  if (start < 1) raise(error::bad_argument);
  if (text.empty() || start > text.length()) return 0;
  if (pattern.empty()) return start;
  const std::size_t found = text.bytes().find(pattern.bytes(), static_cast<std::size_t>(start - 1));
  return found == std::string_view::npos ? 0 : static_cast<Integer>(found + 1);
}

Text left_text(const Text& text, Integer count) {
  if (count < 0) raise(error::bad_argument);
  return Text(text.bytes().substr(0, static_cast<std::size_t>(count)));
}

Text mid_text(const Text& text, Integer start, Integer count) {
  if (count < 0 || start < 1) raise(error::bad_argument);
  if (start > text.length()) return Text();
  return Text(
      text.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

Integer text_length(const Text& text) noexcept { return text.length(); }

Text trim_leading_blanks(const Text& text) {
  const std::size_t first_kept = text.bytes().find_first_not_of(' ');
  if (first_kept == std::string_view::npos) return Text();
  return Text(text.bytes().substr(first_kept));
}

Text trim_leading_copies(const Text& text, const Text& pattern) {
  const std::string_view bytes = text.bytes();
  const std::string_view copy = pattern.bytes();
  std::size_t rest = 0;
  if (!copy.empty()) {
    // A rest shorter than the pattern stays, even when it begins like a further copy.
    while (bytes.substr(rest).starts_with(copy)) rest += copy.size();
  }
  return Text(bytes.substr(rest));
}

Text upper_text(const Text& text) {
  std::string upper(text.bytes());
  for (char& byte : upper) {
    byte = static_cast<char>(upper_case_table[static_cast<unsigned char>(byte)]);
  }
  return Text(upper);
}

void replace_all(Text& target, const Text& search, const Text& replacement) {
  const std::string_view bytes = target.bytes();
  const std::string_view old_part = search.bytes();
  const std::string_view new_part = replacement.bytes();
  if (old_part.empty() || old_part.size() > bytes.size()) return;

  std::int64_t count = 0;
  for (std::size_t at = bytes.find(old_part); at != std::string_view::npos;
       at = bytes.find(old_part, at + old_part.size())) {
    ++count;
  }
  if (count == 0) return;

  // Occurrences never overlap, so deletions can at most empty the text: the new length is never
  // negative, and every overflow of the job's 16-bit arithmetic lies beyond the limit as well.
  const std::int64_t growth =
      static_cast<std::int64_t>(new_part.size()) - static_cast<std::int64_t>(old_part.size());
  const std::int64_t new_length = static_cast<std::int64_t>(bytes.size()) + count * growth;
  if (new_length > static_cast<std::int64_t>(StringStorage::max_text_length)) {
    raise(error::text_too_long);
  }

  // The scan goes on after each occurrence in the old value, so a replacement is never searched.
  std::string result;
  result.reserve(static_cast<std::size_t>(new_length));
  std::size_t copied = 0;
  for (std::size_t at = bytes.find(old_part); at != std::string_view::npos;
       at = bytes.find(old_part, copied)) {
    result.append(bytes, copied, at - copied);
    result.append(new_part);
    copied = at + old_part.size();
  }
  result.append(bytes, copied);
  assign_text(target, Text(result));
}

Text concat_text(const Text& first, const Text& second) {
  const std::size_t length = first.bytes().size() + second.bytes().size();
  if (length > StringStorage::max_text_length) raise(error::text_too_long);
  std::string joined;
  joined.reserve(length);
  joined.append(first.bytes());
  joined.append(second.bytes());
  return Text(joined);
}

// char_traits<char> compares as unsigned char, so a byte 0x80 orders after 0x41.
std::strong_ordering compare_text(const Text& first, const Text& second) noexcept {
  return first.bytes().compare(second.bytes()) <=> 0;
}

bool text_equal(const Text& first, const Text& second) noexcept {
  return first.bytes() == second.bytes();
}

void assign_text(Text& variable, Text value) noexcept { variable = std::move(value); }

}  // namespace cid

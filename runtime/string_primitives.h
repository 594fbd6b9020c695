#pragma once

#include <compare>
#include <string_view>

#include "runtime/integer.h"
#include "runtime/result.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"

namespace cid {

// The operations the statements use on texts. Each reads its texts as views and gives a new text
// (made in `storage`) or an integer, or fails with a RuntimeError; none changes an argument. Only
// replace_all and assign_text write a variable, and only once the new value is complete. Every
// one that makes a text can also fail with the storage's 7 and 14.

// First occurrence of `pattern` at or after `start`, 0 when none; 5 when start < 1.
Result<Integer> find_text(Integer start, std::string_view text, std::string_view pattern) noexcept;
// The first min(count, length) characters; 5 when count < 0.
Result<Text> left_text(StringStorage& storage, std::string_view text, Integer count) noexcept;
// At most `count` characters from `start` on; 5 when count < 0 or start < 1.
Result<Text> mid_text(StringStorage& storage, std::string_view text, Integer start,
                      Integer count) noexcept;
Integer text_length(std::string_view text) noexcept;
// Removes leading blanks (code 32 only).
Result<Text> trim_leading_blanks(StringStorage& storage, std::string_view text) noexcept;
// Removes every leading copy of `pattern` that lies wholly inside the text.
Result<Text> trim_leading_copies(StringStorage& storage, std::string_view text,
                                 std::string_view pattern) noexcept;
// The same four over a stored text: a long result reads the text's bytes until they change
// (StringStorage::part_of), and fails as the copy it stands for.
Result<Text> left_text(StringStorage& storage, const Text& text, Integer count) noexcept;
Result<Text> mid_text(StringStorage& storage, const Text& text, Integer start,
                      Integer count) noexcept;
Result<Text> trim_leading_blanks(StringStorage& storage, const Text& text) noexcept;
Result<Text> trim_leading_copies(StringStorage& storage, const Text& text,
                                 std::string_view pattern) noexcept;
// Upper-cases a to z and the code page 437 letters that have a capital in that page.
Result<Text> upper_text(StringStorage& storage, std::string_view text) noexcept;
// Replaces every occurrence of `search` in `target`, left to right without overlap; 15 when the
// result would pass 16366 characters. On any failure `target` keeps its value. A replacement no
// longer than `search` in a stored text is made over the text itself and cannot fail.
Status replace_all(StringStorage& storage, Text& target, std::string_view search,
                   std::string_view replacement) noexcept;
// `first` followed by `second`; 15 when longer than 16366 characters.
Result<Text> concat_text(StringStorage& storage, std::string_view first,
                         std::string_view second) noexcept;
// Byte-wise unsigned comparison; a text that is a beginning of the other is the lesser.
std::strong_ordering compare_text(std::string_view first, std::string_view second) noexcept;
bool text_equal(std::string_view first, std::string_view second) noexcept;
// The variable takes the value, which is a new text (a primitive's result, or a variable's text
// copied with StringStorage::copy_text). When the value is a failure, the variable keeps its text
// and the failure is given back. The previous text is released afterwards.
Status assign_text(Text& variable, Result<Text> value) noexcept;

}  // namespace cid

#pragma once

#include <compare>

#include "support/integer.h"
#include "support/text.h"

namespace cid {

// The operations the statements use on texts. Each takes its texts as values and gives a new text
// or an integer, or raises a RuntimeError; none changes an argument. Only replace_all and
// assign_text write a variable, and only once the new value is complete.

// First occurrence of `pattern` at or after `start`, 0 when none; 5 when start < 1.
Integer find_text(Integer start, const Text& text, const Text& pattern);
// The first min(count, length) characters; 5 when count < 0.
Text left_text(const Text& text, Integer count);
// At most `count` characters from `start` on; 5 when count < 0 or start < 1.
Text mid_text(const Text& text, Integer start, Integer count);
Integer text_length(const Text& text) noexcept;
// Removes leading blanks (code 32 only).
Text trim_leading_blanks(const Text& text);
// Removes every leading copy of `pattern` that lies wholly inside the text.
Text trim_leading_copies(const Text& text, const Text& pattern);
// Upper-cases a to z and the code page 437 letters that have a capital in that page.
Text upper_text(const Text& text);
// Replaces every occurrence of `search` in `target`, left to right without overlap; 15 when the
// result would pass 16366 characters, and then `target` keeps its value.
void replace_all(Text& target, const Text& search, const Text& replacement);
// `first` followed by `second`; 15 when longer than 16366 characters.
Text concat_text(const Text& first, const Text& second);
// Byte-wise unsigned comparison; a text that is a beginning of the other is the lesser.
std::strong_ordering compare_text(const Text& first, const Text& second) noexcept;
bool text_equal(const Text& first, const Text& second) noexcept;
// The variable takes `value`: an intermediate result is moved in, a variable's text is copied
// (taking storage) before the call. The previous text is released afterwards.
void assign_text(Text& variable, Text value) noexcept;

}  // namespace cid

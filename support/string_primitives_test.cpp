#include "support/string_primitives.h"

#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "support/runtime_error.h"
#include "support/string_storage.h"
#include "support/testing/error_raised_by.h"

namespace cid {
namespace {

using namespace std::string_view_literals;

Text text(std::string_view bytes) { return Text(bytes); }
std::string str(const Text& value) { return std::string(value.bytes()); }

using testing::error_raised_by;

// Storage is shared by the whole process: every test measures from where it starts and leaves
// no fault armed behind it.
class StringPrimitives : public ::testing::Test {
 protected:
  void TearDown() override { storage.fail_request(0); }

  std::int64_t live_added() const {
    return static_cast<std::int64_t>(storage.live_texts()) - static_cast<std::int64_t>(live_before);
  }
  std::uint64_t requests_added() const { return storage.requests() - requests_before; }
  void restart_measuring() {
    live_before = storage.live_texts();
    requests_before = storage.requests();
  }

  StringStorage& storage = string_storage();
  std::size_t live_before = storage.live_texts();
  std::uint64_t requests_before = storage.requests();
};

TEST_F(StringPrimitives, FindTextTakesTheFirstOccurrenceAtOrAfterStart) {
  const struct {
    Integer start;
    std::string_view text, pattern;
    Integer position;
  } table[] = {
      {1, "", "", 0},         {1, "", "a", 0},        {3, "abcde", "", 3},
      {5, "abcde", "", 5},    {6, "abcde", "", 0},    {6, "abcde", "e", 0},
      {1, "abcabc", "bc", 2}, {3, "abcabc", "bc", 5}, {5, "abcabc", "bc", 5},
      {6, "abcabc", "bc", 0}, {1, "aab", "ab", 2},    {1, "abc", "abcd", 0},
      {3, "abcab", "abc", 0}, {1, "abc", "B", 0},     {1, "a\0\x1A\xFF"sv, "\x1A\xFF", 3},
      {1, "abc", "abc", 1},   {2, "abc", "c", 3},
  };
  for (const auto& row : table) {
    EXPECT_EQ(find_text(row.start, text(row.text), text(row.pattern)), row.position)
        << row.start << " '" << row.text << "' '" << row.pattern << "'";
  }
}

TEST_F(StringPrimitives, FindTextRefusesAStartBelowOneBeforeLookingAtTheText) {
  for (Integer start : {0, -1, -32768}) {
    EXPECT_EQ(error_raised_by([&] { find_text(start, text("abc"), text("a")); }), error::bad_argument);
    EXPECT_EQ(error_raised_by([&] { find_text(start, Text(), Text()); }), error::bad_argument);
  }
}

TEST_F(StringPrimitives, LeftTextTakesAtMostCountCharacters) {
  const struct {
    std::string_view text;
    Integer count;
    std::string_view left;
  } table[] = {
      {"abcde", 0, ""},        {"abcde", 2, "ab"}, {"abcde", 5, "abcde"},
      {"abcde", 100, "abcde"}, {"", 3, ""},
  };
  for (const auto& row : table) {
    EXPECT_EQ(str(left_text(text(row.text), row.count)), row.left) << row.text << " " << row.count;
  }
  EXPECT_EQ(error_raised_by([] { left_text(text("abc"), -1); }), error::bad_argument);
  EXPECT_EQ(error_raised_by([] { left_text(Text(), -1); }), error::bad_argument);
}

TEST_F(StringPrimitives, MidTextTakesAtMostCountCharactersFromStart) {
  const struct {
    std::string_view text;
    Integer start, count;
    std::string_view middle;
  } table[] = {
      {"abcde", 1, 5, "abcde"}, {"abcde", 2, 3, "bcd"}, {"abcde", 4, 10, "de"},
      {"abcde", 5, 1, "e"},     {"abcde", 2, 0, ""},    {"abcde", 6, 1, ""},
      {"abcde", 9, 1, ""},      {"", 1, 1, ""},         {"abcde", 32767, 32767, ""},
  };
  for (const auto& row : table) {
    EXPECT_EQ(str(mid_text(text(row.text), row.start, row.count)), row.middle)
        << row.text << " " << row.start << " " << row.count;
  }
}

TEST_F(StringPrimitives, MidTextRefusesANegativeCountOrAStartBelowOne) {
  const struct { Integer start, count; } table[] = {{0, 1}, {-1, 1}, {1, -1}, {0, -1}, {9, -1}};
  for (const auto& row : table) {
    EXPECT_EQ(error_raised_by([&] { mid_text(text("abcde"), row.start, row.count); }), error::bad_argument)
        << row.start << " " << row.count;
  }
}

TEST_F(StringPrimitives, TrimLeadingBlanksRemovesOnlyCode32) {
  const struct {
    std::string_view text, trimmed;
  } table[] = {
      {"  ab ", "ab "}, {"\tab", "\tab"}, {" \t a", "\t a"},   {"   ", ""},
      {"", ""},         {"ab", "ab"},     {" \0a"sv, "\0a"sv},
  };
  for (const auto& row : table) {
    EXPECT_EQ(str(trim_leading_blanks(text(row.text))), row.trimmed) << "'" << row.text << "'";
  }
}

TEST_F(StringPrimitives, TrimLeadingCopiesSkipsWholeCopiesOnly) {
  const struct {
    std::string_view text, pattern, trimmed;
  } table[] = {
      {"ababx", "ab", "x"}, {"ababa", "ab", "a"}, {"abab", "ab", ""}, {"xab", "ab", "xab"},
      {"abc", "", "abc"},   {"", "ab", ""},       {"a", "ab", "a"},   {"aaa", "aa", "a"},
      {"ab", "ab", ""},     {"  x", " ", "x"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(str(trim_leading_copies(text(row.text), text(row.pattern))), row.trimmed)
        << "'" << row.text << "' '" << row.pattern << "'";
  }
}

TEST_F(StringPrimitives, UpperTextMapsAToZAndTheCodePage437LettersWithACapital) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  std::string expected = every_byte;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    expected[static_cast<unsigned char>(letter)] = static_cast<char>(letter - 'a' + 'A');
  }
  const std::pair<int, int> accented[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                          {0x87, 0x80}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (const auto& [lower, upper] : accented) expected[lower] = static_cast<char>(upper);

  const std::string upper = str(upper_text(text(every_byte)));
  ASSERT_EQ(upper.size(), expected.size());
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(static_cast<unsigned char>(upper[byte]), static_cast<unsigned char>(expected[byte]))
        << "byte 0x" << std::hex << byte;
  }
}

TEST_F(StringPrimitives, ReplaceAllReplacesLeftToRightWithoutOverlapOrRescan) {
  const struct {
    std::string_view target, search, replacement, result;
  } table[] = {
      {"a   b", "  ", " ", "a  b"},   // 3 blanks become 2
      {"a    b", "  ", " ", "a  b"},  // 4 blanks become 2
      {"aaa", "aa", "b", "ba"},       // the leftmost of an overlapping chain wins
      {"xaxbx", "x", "", "ab"},       // deleting every occurrence
      {"aXa", "a", "aa", "aaXaa"},    // the replacement is never searched
      {"abab", "ab", "", ""},         // deleting everything
      {"abc", "abc", "xyz", "xyz"},   // the whole text
      {"\0\x1A\xFF"sv, "\x1A"sv, "\0"sv, "\0\0\xFF"sv},  // any byte value
      {"abc", "", "x", "abc"},                           // empty search
      {"", "a", "x", ""},                                // empty target
      {"ab", "abc", "x", "ab"},                          // search longer than target
      {"abc", "B", "x", "abc"},                          // no occurrence (case-sensitive)
  };
  for (const auto& row : table) {
    Text target = text(row.target);
    replace_all(target, text(row.search), text(row.replacement));
    EXPECT_EQ(str(target), row.result)
        << "'" << row.target << "' '" << row.search << "' '" << row.replacement << "'";
  }
}

TEST_F(StringPrimitives, ReplaceAllLeavesTheTargetAloneWhenNothingIsReplaced) {
  Text target = text("abc");
  const Text search = text("x");
  const Text replacement = text("y");
  restart_measuring();
  replace_all(target, search, replacement);
  replace_all(target, search, Text());
  replace_all(target, Text(), replacement);
  EXPECT_EQ(str(target), "abc");
  EXPECT_EQ(requests_added(), 0u);
  EXPECT_EQ(live_added(), 0);
}

TEST_F(StringPrimitives, ReplaceAllMakesOneRequestAndReleasesTheOldValue) {
  Text target = text("a-b-c-d");
  const Text search = text("-");
  const Text replacement = text("+");
  restart_measuring();
  replace_all(target, search, replacement);
  EXPECT_EQ(str(target), "a+b+c+d");
  EXPECT_EQ(requests_added(), 1u);
  EXPECT_EQ(live_added(), 0);
}

TEST_F(StringPrimitives, ReplaceAllAcceptsResultsUpTo16366Characters) {
  const std::size_t limit = StringStorage::max_text_length;
  const struct {
    std::size_t dots;  // the target is this many dots followed by one "x"
    std::string_view replacement;
    int error_number;
  } table[] = {
      {limit - 2, "yz", 0},
      {limit - 2, "yzw", error::text_too_long},
      {limit - 1, "y", 0},
      {limit - 1, "yz", error::text_too_long},
  };
  for (const auto& row : table) {
    const std::string before = std::string(row.dots, '.') + "x";
    Text target = text(before);
    restart_measuring();
    EXPECT_EQ(error_raised_by([&] { replace_all(target, text("x"), text(row.replacement)); }),
              row.error_number)
        << row.dots << " " << row.replacement;
    if (row.error_number == 0) {
      EXPECT_EQ(str(target), std::string(row.dots, '.') + std::string(row.replacement));
    } else {
      EXPECT_EQ(str(target), before);
    }
    EXPECT_EQ(live_added(), 0);
  }
}

TEST_F(StringPrimitives, ReplaceAllCountsEveryOccurrenceAgainstTheLimit) {
  const struct {
    std::size_t length;  // of a target of only "a"
    std::string_view replacement;
    int error_number;
  } table[] = {
      {8183, "aa", 0},
      {8184, "aa", error::text_too_long},
      {16366, "aaa", error::text_too_long},  // the growth alone passes 32767
      {16366, "", 0},
  };
  for (const auto& row : table) {
    const std::string before(row.length, 'a');
    Text target = text(before);
    EXPECT_EQ(error_raised_by([&] { replace_all(target, text("a"), text(row.replacement)); }),
              row.error_number)
        << row.length << " " << row.replacement;
    const std::size_t expected_length =
        row.error_number == 0 ? row.length * row.replacement.size() : row.length;
    EXPECT_EQ(target.bytes().size(), expected_length);
  }
}

TEST_F(StringPrimitives, ConcatTextJoinsUpTo16366Characters) {
  const Text half = text(std::string(8183, 'a'));
  const Text more = text(std::string(8184, 'b'));
  const Text joined = concat_text(half, half);
  EXPECT_EQ(joined.length(), 16366);

  restart_measuring();
  EXPECT_EQ(error_raised_by([&] { concat_text(half, more); }), error::text_too_long);
  EXPECT_EQ(live_added(), 0);

  EXPECT_EQ(str(concat_text(text("ab\0"sv), text("\x1A\xFF"))), "ab\0\x1A\xFF"sv);
  EXPECT_EQ(str(concat_text(Text(), text("b"))), "b");
  EXPECT_EQ(str(concat_text(text("a"), Text())), "a");
}

TEST_F(StringPrimitives, CompareTextOrdersUnsignedBytesAndShorterPrefixFirst) {
  const struct {
    std::string_view first, second;
    std::strong_ordering order;
  } table[] = {
      {"ABC", "ABD", std::strong_ordering::less},
      {"AB", "ABC", std::strong_ordering::less},
      {"\x80", "A", std::strong_ordering::greater},
      {"\xFF", "\x7F", std::strong_ordering::greater},
      {"b", "abc", std::strong_ordering::greater},
      {"", "a", std::strong_ordering::less},
      {"", "", std::strong_ordering::equal},
      {"a\0b"sv, "a\0b"sv, std::strong_ordering::equal},
      {"a\0"sv, "a"sv, std::strong_ordering::greater},
      {"abc", "ABC", std::strong_ordering::greater},
  };
  for (const auto& row : table) {
    const Text first = text(row.first);
    const Text second = text(row.second);
    EXPECT_TRUE(compare_text(first, second) == row.order) << row.first << " " << row.second;
    EXPECT_TRUE(compare_text(second, first) == 0 <=> row.order) << row.second << " " << row.first;
    EXPECT_EQ(text_equal(first, second), row.order == std::strong_ordering::equal)
        << row.first << " " << row.second;
  }
}

TEST_F(StringPrimitives, BuildersMakeOneRequestForTheirResultAndFailCleanly) {
  const Text word = text("  abab  word");
  const Text pattern = text("ab");
  const Text blanks = text("  ");
  const struct {
    const char* name;
    std::function<Text()> build;
  } builders[] = {
      {"left_text", [&] { return left_text(word, 4); }},
      {"mid_text", [&] { return mid_text(word, 3, 2); }},
      {"trim_leading_blanks", [&] { return trim_leading_blanks(word); }},
      {"trim_leading_copies", [&] { return trim_leading_copies(word, blanks); }},
      {"upper_text", [&] { return upper_text(word); }},
      {"concat_text", [&] { return concat_text(word, pattern); }},
  };
  for (const auto& builder : builders) {
    SCOPED_TRACE(builder.name);
    restart_measuring();
    {
      const Text result = builder.build();
      EXPECT_FALSE(result.empty());
      EXPECT_EQ(live_added(), 1);
    }
    EXPECT_EQ(requests_added(), 1u);

    // Failing the result's request leaves nothing behind.
    restart_measuring();
    storage.fail_request(1);
    EXPECT_EQ(error_raised_by([&] { builder.build(); }), error::out_of_memory);
    storage.fail_request(0);
    EXPECT_EQ(live_added(), 0);
    EXPECT_EQ(str(word), "  abab  word");
  }
}

TEST_F(StringPrimitives, ReplaceAllThatCannotStoreItsResultKeepsTheTarget) {
  Text target = text("a-b");
  const Text search = text("-");
  const Text replacement = text("+");
  restart_measuring();
  storage.fail_request(1);
  EXPECT_EQ(error_raised_by([&] { replace_all(target, search, replacement); }), error::out_of_memory);
  EXPECT_EQ(str(target), "a-b");
  EXPECT_EQ(live_added(), 0);
}

TEST_F(StringPrimitives, ReadingPrimitivesMakeNoRequest) {
  const Text first = text("abc");
  const Text second = text("abd");
  restart_measuring();
  EXPECT_EQ(text_length(first), 3);
  EXPECT_EQ(text_length(Text()), 0);
  EXPECT_TRUE(compare_text(first, second) < 0);
  EXPECT_FALSE(text_equal(first, second));
  EXPECT_EQ(find_text(1, first, second), 0);
  EXPECT_EQ(requests_added(), 0u);
}

TEST_F(StringPrimitives, AssignTextTakesAResultOverAndCopiesAVariable) {
  Text variable = text("old");
  Text other = text("other");
  restart_measuring();

  assign_text(variable, concat_text(other, text("!")));
  EXPECT_EQ(str(variable), "other!");
  EXPECT_EQ(requests_added(), 2u) << "the literal and the result, no copy of the result";
  EXPECT_EQ(live_added(), 0) << "the old value is released";

  restart_measuring();
  assign_text(variable, other);
  EXPECT_EQ(str(variable), "other");
  EXPECT_EQ(requests_added(), 1u);
  EXPECT_EQ(live_added(), 0);

  assign_text(variable, variable);
  EXPECT_EQ(str(variable), "other");
  EXPECT_EQ(live_added(), 0);

  storage.fail_request(1);
  EXPECT_EQ(error_raised_by([&] { assign_text(variable, text("new")); }), error::out_of_memory);
  EXPECT_EQ(str(variable), "other");
  EXPECT_EQ(live_added(), 0);
}

}  // namespace
}  // namespace cid

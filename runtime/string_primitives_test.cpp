#include "runtime/string_primitives.h"

#include <gtest/gtest.h>

#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/runtime_error.h"
#include "runtime/string_storage.h"
#include "testing/test_memory.h"

namespace cid {
namespace {

using namespace std::string_view_literals;

// The bytes of a primitive's result; "error N" when it failed.
std::string str(const Result<Text>& value) {
  if (!value.ok()) return "error " + std::to_string(value.error_number());
  return std::string(value->bytes());
}

class StringPrimitives : public ::testing::Test {
 protected:
  // A variable's value, held in storage as a program's variable is.
  Text variable(std::string_view bytes) { return std::move(*storage.make_text(bytes)); }

  testing::TestMemory memory;
  StringStorage storage{memory};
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
    const Result<Integer> found = find_text(row.start, row.text, row.pattern);
    EXPECT_TRUE(found.ok());
    EXPECT_EQ(*found, row.position) << row.start << " '" << row.text << "' '" << row.pattern << "'";
  }
}

TEST_F(StringPrimitives, FindTextRefusesAStartBelowOneBeforeLookingAtTheText) {
  for (Integer start : {0, -1, -32768}) {
    EXPECT_EQ(find_text(start, "abc", "a").error_number(), error::bad_argument);
    EXPECT_EQ(find_text(start, "", "").error_number(), error::bad_argument);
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
    EXPECT_EQ(str(left_text(storage, row.text, row.count)), row.left)
        << row.text << " " << row.count;
  }
  EXPECT_EQ(left_text(storage, "abc", -1).error_number(), error::bad_argument);
  EXPECT_EQ(left_text(storage, "", -1).error_number(), error::bad_argument);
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
    EXPECT_EQ(str(mid_text(storage, row.text, row.start, row.count)), row.middle)
        << row.text << " " << row.start << " " << row.count;
  }
}

TEST_F(StringPrimitives, MidTextRefusesANegativeCountOrAStartBelowOne) {
  const struct { Integer start, count; } table[] = {{0, 1}, {-1, 1}, {1, -1}, {0, -1}, {9, -1}};
  for (const auto& row : table) {
    EXPECT_EQ(mid_text(storage, "abcde", row.start, row.count).error_number(), error::bad_argument)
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
    EXPECT_EQ(str(trim_leading_blanks(storage, row.text)), row.trimmed) << "'" << row.text << "'";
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
    EXPECT_EQ(str(trim_leading_copies(storage, row.text, row.pattern)), row.trimmed)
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

  const std::string upper = str(upper_text(storage, every_byte));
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
    Text target = variable(row.target);
    EXPECT_TRUE(replace_all(storage, target, row.search, row.replacement).ok());
    EXPECT_EQ(target.bytes(), row.result)
        << "'" << row.target << "' '" << row.search << "' '" << row.replacement << "'";
  }
  EXPECT_EQ(storage.live_texts(), 0u);
}

TEST_F(StringPrimitives, ReplaceAllReleasesTheOldValue) {
  Text target = variable("a-b-c-d");
  EXPECT_TRUE(replace_all(storage, target, "-", "+").ok());
  EXPECT_EQ(target.bytes(), "a+b+c+d");
  EXPECT_EQ(storage.live_texts(), 1u);
  EXPECT_TRUE(replace_all(storage, target, "x", "y").ok());
  EXPECT_EQ(target.bytes(), "a+b+c+d");
  EXPECT_EQ(storage.live_texts(), 1u);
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
    Text target = variable(before);
    EXPECT_EQ(replace_all(storage, target, "x", row.replacement).error_number(), row.error_number)
        << row.dots << " " << row.replacement;
    if (row.error_number == 0) {
      EXPECT_EQ(target.bytes(), std::string(row.dots, '.') + std::string(row.replacement));
    } else {
      EXPECT_EQ(target.bytes(), before);
    }
    EXPECT_EQ(storage.live_texts(), 1u);
  }
}

// Occurrences are counted as they are replaced, without overlap: "aa" occurs 5455 times in 10911
// "a", not 10910 times, so its growing replacement still fits.
TEST_F(StringPrimitives, ReplaceAllCountsEveryOccurrenceAgainstTheLimit) {
  const struct {
    std::size_t length;  // of a target of only "a"
    std::string_view search, replacement;
    int error_number;
  } table[] = {
      {8183, "a", "aa", 0},
      {8184, "a", "aa", error::text_too_long},
      {16366, "a", "aaa", error::text_too_long},  // the growth alone passes 32767
      {16366, "a", "", 0},
      {10911, "aa", "aaa", 0},  // 16366 characters
      {10912, "aa", "aaa", error::text_too_long},
  };
  for (const auto& row : table) {
    Text target = variable(std::string(row.length, 'a'));
    EXPECT_EQ(replace_all(storage, target, row.search, row.replacement).error_number(),
              row.error_number)
        << row.length << " '" << row.search << "' '" << row.replacement << "'";
    const std::size_t occurrences = row.length / row.search.size();
    const std::size_t expected_length =
        row.error_number == 0
            ? row.length + occurrences * row.replacement.size() - occurrences * row.search.size()
            : row.length;
    EXPECT_EQ(target.bytes().size(), expected_length);
  }
}

TEST_F(StringPrimitives, ConcatTextJoinsUpTo16366Characters) {
  const std::string half(8183, 'a');
  const std::string more(8184, 'b');
  EXPECT_EQ(concat_text(storage, half, half)->length(), 16366);
  EXPECT_EQ(concat_text(storage, half, more).error_number(), error::text_too_long);
  EXPECT_EQ(storage.live_texts(), 0u);

  EXPECT_EQ(str(concat_text(storage, "ab\0"sv, "\x1A\xFF")), "ab\0\x1A\xFF"sv);
  EXPECT_EQ(str(concat_text(storage, "", "b")), "b");
  EXPECT_EQ(str(concat_text(storage, "a", "")), "a");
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
    EXPECT_TRUE(compare_text(row.first, row.second) == row.order) << row.first << " " << row.second;
    EXPECT_TRUE(compare_text(row.second, row.first) == 0 <=> row.order)
        << row.second << " " << row.first;
    EXPECT_EQ(text_equal(row.first, row.second), row.order == std::strong_ordering::equal)
        << row.first << " " << row.second;
  }
  EXPECT_EQ(text_length(""), 0);
  EXPECT_EQ(text_length(std::string(16366, 'x')), 16366);
}

TEST_F(StringPrimitives, BuildersThatCannotStoreTheirResultFailCleanly) {
  const Text word = variable("  abab  word");
  const struct {
    const char* name;
    std::function<Result<Text>()> build;
  } builders[] = {
      {"left_text", [&] { return left_text(storage, word, 4); }},
      {"mid_text", [&] { return mid_text(storage, word, 3, 2); }},
      {"trim_leading_blanks", [&] { return trim_leading_blanks(storage, word); }},
      {"trim_leading_copies", [&] { return trim_leading_copies(storage, word, "  "); }},
      {"upper_text", [&] { return upper_text(storage, word); }},
      {"concat_text", [&] { return concat_text(storage, word, "ab"); }},
  };
  for (const auto& builder : builders) {
    SCOPED_TRACE(builder.name);
    {
      const Result<Text> result = builder.build();
      EXPECT_FALSE(result->empty());
      EXPECT_EQ(storage.live_texts(), 2u);
    }
    memory.fail_request(1, true);
    EXPECT_EQ(builder.build().error_number(), error::out_of_memory);
    memory.fail_request(0);
    EXPECT_EQ(storage.live_texts(), 1u);
    EXPECT_EQ(word.bytes(), "  abab  word");
  }
}

TEST_F(StringPrimitives, ReplaceAllThatCannotStoreItsResultKeepsTheTarget) {
  Text target = variable("a-b");
  memory.fail_request(1, true);
  EXPECT_EQ(replace_all(storage, target, "-", "++").error_number(), error::out_of_memory);
  EXPECT_EQ(target.bytes(), "a-b");
  EXPECT_EQ(storage.live_texts(), 1u);
}

// A replacement no longer than the search is made over the stored text itself: it needs no memory,
// and the room it gives up at the end of its block comes back. A constant text is never written.
TEST_F(StringPrimitives, ReplaceAllThatShrinksATextNeedsNoMemory) {
  Text target = variable("a  b  c");
  memory.fail_request(1, true);
  EXPECT_TRUE(replace_all(storage, target, "  ", " ").ok());
  EXPECT_EQ(target.bytes(), "a b c");
  EXPECT_TRUE(replace_all(storage, target, " ", "").ok());
  EXPECT_EQ(target.bytes(), "abc");
  EXPECT_TRUE(replace_all(storage, target, "abc", "").ok());
  EXPECT_EQ(target.bytes(), "");
  EXPECT_EQ(storage.live_texts(), 0u);
  memory.fail_request(0);

  // The shortened text's room follows it at once: the next text lies right after its 3 bytes.
  Text shortened = variable("x--y");
  EXPECT_TRUE(replace_all(storage, shortened, "--", "-").ok());
  const Text next = variable("z");
  EXPECT_EQ(next.bytes().data(), shortened.bytes().data() + 3);

  Text constant = Text::constant("a--b");
  EXPECT_TRUE(replace_all(storage, constant, "--", "-").ok());
  EXPECT_EQ(constant.bytes(), "a-b");
  EXPECT_EQ(storage.live_texts(), 3u) << "a constant's replacement is a stored text";
}

TEST_F(StringPrimitives, AssignTextTakesAResultOverOrKeepsTheVariable) {
  Text variable_text = variable("old");
  const Text other = variable("other");

  EXPECT_TRUE(assign_text(variable_text, concat_text(storage, other, "!")).ok());
  EXPECT_EQ(variable_text.bytes(), "other!");
  EXPECT_EQ(storage.live_texts(), 2u) << "the old value is released";

  EXPECT_TRUE(assign_text(variable_text, storage.copy_text(other)).ok());
  EXPECT_EQ(variable_text.bytes(), "other");
  EXPECT_EQ(storage.live_texts(), 2u);

  EXPECT_TRUE(assign_text(variable_text, storage.copy_text(variable_text)).ok());
  EXPECT_EQ(variable_text.bytes(), "other");
  EXPECT_EQ(storage.live_texts(), 2u);

  memory.fail_request(1, true);
  EXPECT_EQ(assign_text(variable_text, storage.make_text("new")).error_number(),
            error::out_of_memory);
  EXPECT_EQ(variable_text.bytes(), "other");
  EXPECT_EQ(storage.live_texts(), 2u);
}

}  // namespace
}  // namespace cid

#include "runtime/string_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/runtime_error.h"
#include "runtime/text.h"
#include "testing/test_memory.h"

namespace cid {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t longest = StringStorage::max_text_length;

// Text storage over memory that gives it a few blocks at most.
class TextStorage : public ::testing::Test {
 protected:
  // A text that the test needs in order to go on.
  Text make(std::string_view bytes) {
    Result<Text> made = storage.make_text(bytes);
    EXPECT_TRUE(made.ok()) << "error " << +made.error_number();
    return std::move(*made);
  }

  testing::TestMemory memory{4};
  StringStorage storage{memory};
};

TEST_F(TextStorage, ConstantAndEmptyTextsTakeNoStorage) {
  const Text none;
  const Text literal = Text::constant("a literal");
  Result<Text> from_empty = storage.make_text("");
  Result<Text> built_empty = storage.build_text(0, [](std::span<char>) { return std::size_t{0}; });
  Result<Text> literal_copy = storage.copy_text(literal);
  Result<Text> empty_copy = storage.copy_text(none);
  for (const Result<Text>* made : {&from_empty, &built_empty, &literal_copy, &empty_copy}) {
    EXPECT_TRUE(made->ok());
    EXPECT_EQ((*made)->bytes().empty(), made != &literal_copy);
  }
  EXPECT_EQ(literal_copy->bytes(), "a literal");
  EXPECT_EQ(literal_copy->bytes().data(), literal.bytes().data()) << "a constant is not copied";
  EXPECT_EQ(storage.live_texts(), 0u);
  EXPECT_EQ(memory.asked(), 0u);

  // Even when every request fails, they still come.
  memory.fail_request(1, true);
  EXPECT_TRUE(storage.make_text("").ok());
  EXPECT_TRUE(storage.copy_text(literal).ok());
}

TEST_F(TextStorage, ABuiltTextThatTakesNothingOfItsRoomIsTheEmptyText) {
  const Result<Text> built = storage.build_text(5, [](std::span<char>) { return std::size_t{0}; });
  ASSERT_TRUE(built.ok());
  EXPECT_TRUE(built->empty());
  EXPECT_EQ(storage.live_texts(), 0u);
}

TEST_F(TextStorage, EachTextHoldsOnePlaceUntilItIsDestroyed) {
  {
    const Text first = make("abc");
    const Text second = make("de");
    EXPECT_EQ(storage.live_texts(), 2u);
    EXPECT_EQ(first.bytes(), "abc");
    EXPECT_EQ(second.bytes(), "de");
  }
  EXPECT_EQ(storage.live_texts(), 0u);
}

TEST_F(TextStorage, CopyTakesAPlaceOfItsOwnAndMoveHandsThePlaceOver) {
  Text copy;
  {
    const Text original = make("abc");
    copy = std::move(*storage.copy_text(original));
    EXPECT_NE(copy.bytes().data(), original.bytes().data());
    EXPECT_EQ(storage.live_texts(), 2u);
  }
  EXPECT_EQ(copy.bytes(), "abc") << "the copy outlives its original";
  EXPECT_EQ(storage.live_texts(), 1u);

  Text moved(std::move(copy));
  EXPECT_EQ(moved.bytes(), "abc");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the hand-over is under test
  EXPECT_EQ(storage.live_texts(), 1u);

  Text target = make("xyz");
  target = std::move(moved);  // the target's old place is released
  EXPECT_EQ(target.bytes(), "abc");
  EXPECT_EQ(storage.live_texts(), 1u);

  Text& same = target;
  target = std::move(same);
  EXPECT_EQ(target.bytes(), "abc");
  EXPECT_EQ(storage.live_texts(), 1u);
}

TEST_F(TextStorage, KeepsEveryByteValue) {
  const std::string_view bytes = "\0\x1A\xFF\r\n "sv;
  const Text text = make(bytes);
  EXPECT_EQ(text.bytes(), bytes);
  EXPECT_EQ(text.length(), 6);
  EXPECT_EQ(text.at(1), 0x00);
  EXPECT_EQ(text.at(2), 0x1A);
  EXPECT_EQ(text.at(3), 0xFF);
}

TEST_F(TextStorage, RefusesATextLongerThan16366) {
  const Text longest_text = make(std::string(longest, 'x'));
  EXPECT_EQ(longest_text.length(), 16366);
  EXPECT_EQ(storage.make_text(std::string(longest + 1, 'x')).error_number(), error::text_too_long);
  bool filled = false;
  EXPECT_EQ(storage
                .build_text(longest + 1,
                            [&](std::span<char>) {
                              filled = true;
                              return std::size_t{0};
                            })
                .error_number(),
            error::text_too_long);
  EXPECT_FALSE(filled) << "refused before the room is written";
  EXPECT_EQ(storage.live_texts(), 1u);
}

TEST_F(TextStorage, Refuses32768thLiveTextUntilOneIsReleased) {
  std::vector<Text> texts;
  texts.reserve(StringStorage::max_live_texts);
  while (storage.live_texts() < StringStorage::max_live_texts) texts.push_back(make("x"));

  EXPECT_EQ(storage.make_text("y").error_number(), error::too_many_texts);
  EXPECT_EQ(storage.take_place(1).error_number(), error::too_many_texts);
  EXPECT_TRUE(storage.make_text("").ok()) << "the empty text needs no place";
  EXPECT_EQ(storage.live_texts(), StringStorage::max_live_texts);

  texts.pop_back();
  EXPECT_TRUE(storage.make_text("y").ok());
}

TEST_F(TextStorage, ChecksLengthThenLiveCountThenMemory) {
  memory.fail_request(1);
  EXPECT_EQ(storage.take_place(longest + 1).error_number(), error::text_too_long);
  EXPECT_TRUE(storage.make_text("y").ok()) << "the fault was spent by the refused request";

  std::vector<Text> texts;
  texts.reserve(StringStorage::max_live_texts);
  while (storage.live_texts() < StringStorage::max_live_texts) texts.push_back(make("x"));
  memory.fail_request(1, true);
  EXPECT_EQ(storage.take_place(longest + 1).error_number(), error::text_too_long);
  EXPECT_EQ(storage.make_text("y").error_number(), error::too_many_texts);
}

TEST_F(TextStorage, ArmedFaultHitsOnlyTheKthRequest) {
  memory.fail_request(3);
  std::vector<int> outcomes;
  for (int request = 1; request <= 5; ++request) {
    outcomes.push_back(storage.make_text("x").error_number());
  }
  EXPECT_EQ(outcomes, (std::vector<int>{0, 0, 7, 0, 0}));
  EXPECT_EQ(storage.live_texts(), 0u);
}

TEST_F(TextStorage, ArmedFaultCanHitEveryLaterRequestUntilDisarmed) {
  memory.fail_request(2, true);
  std::vector<int> outcomes;
  for (int request = 1; request <= 4; ++request) {
    outcomes.push_back(storage.make_text("x").error_number());
  }
  EXPECT_EQ(outcomes, (std::vector<int>{0, 7, 7, 7}));

  memory.fail_request(0);
  EXPECT_TRUE(storage.make_text("x").ok());
}

TEST_F(TextStorage, TakesItsBlocksFromItsSourceAndARefusedBlockIsError7) {
  memory.set_limit(1);
  const Text first = make(std::string(longest - 1, 'a'));
  const Text last = make("b");  // the block is full now
  EXPECT_EQ(memory.held(), 1u);

  bool filled = false;
  const Result<Text> refused = storage.build_text(1, [&](std::span<char>) {
    filled = true;
    return std::size_t{1};
  });
  EXPECT_EQ(refused.error_number(), error::out_of_memory);
  EXPECT_FALSE(filled);
  EXPECT_EQ(storage.copy_text(first).error_number(), error::out_of_memory);
  EXPECT_EQ(storage.take_place(1).error_number(), error::out_of_memory);
  EXPECT_EQ(first.bytes(), std::string(longest - 1, 'a')) << "the texts held stay";
  EXPECT_EQ(last.bytes(), "b");
  EXPECT_EQ(storage.live_texts(), 2u);

  memory.set_limit(2);
  const Text in_a_new_block = make("c");
  EXPECT_EQ(memory.held(), 2u);
  EXPECT_EQ(in_a_new_block.bytes(), "c");
}

TEST_F(TextStorage, RoomAtTheEndOfABlockComesBackWhenTheTextThereIsReleased) {
  memory.set_limit(1);
  const Text first = make(std::string(longest - 10, 'a'));
  {
    const Text at_the_end = make(std::string(10, 'b'));
    EXPECT_EQ(storage.make_text("c").error_number(), error::out_of_memory);
  }
  const Text again = make(std::string(10, 'c'));
  EXPECT_EQ(first.bytes(), std::string(longest - 10, 'a'));
  EXPECT_EQ(again.bytes(), std::string(10, 'c'));
  EXPECT_EQ(memory.asked(), 2u);
}

TEST_F(TextStorage, WhatABuiltTextLeavesOfItsRoomComesBackAtOnce) {
  memory.set_limit(1);
  const Result<Text> built = storage.build_text(longest, [](std::span<char> room) {
    "abc"sv.copy(room.data(), 3);
    return std::size_t{3};
  });
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->bytes(), "abc");
  const Text rest = make(std::string(longest - 3, 'r'));
  EXPECT_EQ(built->bytes(), "abc");
  EXPECT_EQ(memory.held(), 1u);
}

TEST_F(TextStorage, ABlockWhoseTextsAreAllGoneIsUsedAgainBeforeMemoryIsAsked) {
  memory.set_limit(2);
  std::vector<Text> filling_the_first_block;
  filling_the_first_block.push_back(make(std::string(8000, 'a')));
  filling_the_first_block.push_back(make(std::string(longest - 8000, 'b')));
  const Text in_the_second_block = make("c");
  EXPECT_EQ(memory.held(), 2u);

  // The first text released does not lie at the block's end: the block comes back with the last.
  filling_the_first_block.erase(filling_the_first_block.begin());
  filling_the_first_block.clear();
  const Text whole_block = make(std::string(longest, 'd'));
  EXPECT_EQ(memory.asked(), 2u);
  EXPECT_EQ(whole_block.bytes(), std::string(longest, 'd'));
  EXPECT_EQ(in_the_second_block.bytes(), "c");
}

// A long copy or part reads the bytes of the text it came from until they change or go; whatever
// becomes of that text, each keeps its own value, also once moved, and also past the number of
// such texts the storage keeps track of, beyond which it copies.
TEST(TextStorageSharing, ALongCopyOrPartKeepsItsValueWhateverBecomesOfItsSource) {
  const std::string line = std::string(5000, 'a') + std::string(5000, 'b');
  using Change = void (*)(StringStorage&, Text&, std::vector<Text>&);
  const struct {
    const char* change;
    Change apply;
  } changes[] = {
      {"released", [](StringStorage&, Text& source, std::vector<Text>&) { source = Text(); }},
      {"released and its room taken",
       [](StringStorage& storage, Text& source, std::vector<Text>& others) {
         source = Text();
         others.push_back(std::move(*storage.make_text(std::string(10000, 'z'))));
       }},
      {"rewritten in place",
       [](StringStorage& storage, Text& source, std::vector<Text>&) {
         storage.rewrite_in_place(source, [](std::span<char> room) {
           std::fill(room.begin(), room.end(), 'z');
           return room.size();
         });
       }},
      {"cut short in place and its room taken",
       [](StringStorage& storage, Text& source, std::vector<Text>& others) {
         storage.rewrite_in_place(source, [](std::span<char> room) {
           std::fill(room.begin(), room.end(), 'z');
           return std::size_t{10};
         });
         others.push_back(std::move(*storage.make_text(std::string(9990, 'z'))));
       }},
  };
  for (const auto& each : changes) {
    SCOPED_TRACE(each.change);
    testing::TestMemory memory;
    StringStorage storage(memory);
    Text source = std::move(*storage.make_text(line));
    std::vector<Text> readers;
    std::vector<std::string> values;
    const auto add = [&](Result<Text> made, std::string_view value) {
      ASSERT_TRUE(made.ok());
      readers.push_back(std::move(*made));
      values.emplace_back(value);
    };
    add(storage.copy_text(source), line);
    add(storage.part_of(source, std::string_view(line).substr(5000)), line.substr(5000));
    add(storage.part_of(source, source.bytes().substr(1000, 8000)), line.substr(1000, 8000));
    EXPECT_EQ(readers[0].bytes().data(), source.bytes().data()) << "the copy reads the source";
    add(storage.copy_text(readers[1]), line.substr(5000));
    for (int more = 0; more < 8; ++more) add(storage.copy_text(source), line);
    readers.reserve(readers.capacity() * 2);  // every reader moves

    std::vector<Text> others;
    each.apply(storage, source, others);
    for (std::size_t at = 0; at < readers.size(); ++at) {
      EXPECT_EQ(readers[at].bytes(), values[at]) << "reader " << at;
    }
    EXPECT_EQ(storage.live_texts(), readers.size() + others.size() + (source.empty() ? 0 : 1));
  }
}

TEST(TextStorageSharing, ASharedCopyRewrittenInPlaceLeavesItsSourceAndTheOtherCopies) {
  testing::TestMemory memory;
  StringStorage storage(memory);
  const std::string line(6000, 'a');
  const Text source = std::move(*storage.make_text(line));
  Text rewritten = std::move(*storage.copy_text(source));
  const Text other = std::move(*storage.copy_text(source));
  ASSERT_TRUE(storage.rewrite_in_place(rewritten, [](std::span<char> room) {
    EXPECT_EQ(std::string_view(room.data(), room.size()), std::string(6000, 'a'));
    room[0] = 'z';
    return std::size_t{5000};
  }));
  std::string kept(5000, 'a');
  kept[0] = 'z';
  EXPECT_EQ(rewritten.bytes(), kept);
  EXPECT_EQ(source.bytes(), line);
  EXPECT_EQ(other.bytes(), line);
}

// A shared text stands for a copy: it needs the room the copy would, and fails where it would.
TEST(TextStorageSharing, ALongCopyTakesTheRoomOfACopy) {
  testing::TestMemory memory(1);
  StringStorage storage(memory);
  const Text source = std::move(*storage.make_text(std::string(10000, 'a')));
  EXPECT_EQ(storage.copy_text(source).error_number(), error::out_of_memory);
  EXPECT_EQ(storage.part_of(source, source.bytes().substr(0, 7000)).error_number(),
            error::out_of_memory);
  const Result<Text> fits = storage.part_of(source, source.bytes().substr(0, 6366));
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(storage.make_text("b").error_number(), error::out_of_memory) << "the block is full";
  EXPECT_EQ(storage.live_texts(), 2u);
}

TEST(TextStorageEnd, GivesEveryBlockBackToItsSource) {
  testing::TestMemory memory(3);
  {
    StringStorage storage(memory);
    std::vector<Text> texts;
    for (const std::size_t length : {longest, longest, std::size_t{1}}) {
      texts.push_back(std::move(*storage.make_text(std::string(length, 'x'))));
    }
    EXPECT_EQ(memory.held(), 3u);
    texts.clear();
  }
  EXPECT_EQ(memory.held(), 0u);
}

}  // namespace
}  // namespace cid

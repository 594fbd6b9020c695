/*
 * Checks how Text takes and releases places in the process-wide StringStorage, and how the storage
 * refuses requests. The tests follow two figures: the live texts, which rise and fall, and the
 * requests, which count refused attempts too. Faults are armed by request number, counted from the
 * moment of arming, to make a chosen request fail. Together they show which operations make a
 * request, which hand a place over, and what a failure leaves unchanged.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/runtime_error.h"
#include "support/string_storage.h"
#include "support/testing/error_raised_by.h"

namespace cid {
namespace {

using namespace std::string_view_literals;

using testing::error_raised_by;

// Storage is shared by the whole process: every test measures from where it starts and leaves
// no fault armed behind it.
class TextStorage : public ::testing::Test {
 protected:
  // Arming request 0 means no fault; without this, a fault left over would hit the next test.
  void TearDown() override { storage.fail_request(0); }

  // The differences are unsigned, so a count below the start would show up as a huge number.
  std::size_t live_added() const { return storage.live_texts() - live_before; }
  std::uint64_t requests_added() const { return storage.requests() - requests_before; }

  // Must be declared before the two members below, which are initialised from it in the order of
  // declaration.
  StringStorage& storage = string_storage();
  const std::size_t live_before = storage.live_texts();
  const std::uint64_t requests_before = storage.requests();
};

TEST_F(TextStorage, EmptyTextTakesNoStorageAndMakesNoRequest) {
  Text none;
  Text from_empty_view(""sv);
  Text copy(from_empty_view);
  // Assigning one empty text to another makes no request either.
  copy = none;
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(live_added(), 0u);
  EXPECT_EQ(requests_added(), 0u);
}

TEST_F(TextStorage, EachTextHoldsOnePlaceUntilItIsDestroyed) {
  {
    Text first("abc"sv);
    Text second("de"sv);
    EXPECT_EQ(live_added(), 2u);
    EXPECT_EQ(requests_added(), 2u);
  }
  EXPECT_EQ(live_added(), 0u);
}

TEST_F(TextStorage, CopyTakesAPlaceOfItsOwnAndMoveHandsThePlaceOver) {
  Text original("abc"sv);
  Text copy(original);
  EXPECT_EQ(copy.bytes(), "abc");
  EXPECT_EQ(live_added(), 2u);
  EXPECT_EQ(requests_added(), 2u);

  Text moved(std::move(copy));
  EXPECT_EQ(moved.bytes(), "abc");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the hand-over is under test
  EXPECT_EQ(live_added(), 2u);
  EXPECT_EQ(requests_added(), 2u);

  Text target("xyz"sv);
  // The third request was the one for "xyz". The move makes none, and with the place of "xyz"
  // released, `original` and `target` remain as the two live texts.
  target = std::move(moved);  // the target's old place is released
  EXPECT_EQ(target.bytes(), "abc");
  EXPECT_EQ(live_added(), 2u);
  EXPECT_EQ(requests_added(), 3u);

  target = original;  // a new place for the copy, the old one released
  EXPECT_EQ(live_added(), 2u);
  EXPECT_EQ(requests_added(), 4u);

  // Moving a text onto itself must keep both its bytes and its place.
  Text& same = target;
  target = std::move(same);
  EXPECT_EQ(target.bytes(), "abc");
  EXPECT_EQ(live_added(), 2u);
}

TEST_F(TextStorage, FailedCopyAssignmentLeavesTheTargetAsItWas) {
  const Text source("new"sv);
  Text target("old"sv);
  // Armed after both texts exist, so that it hits the request made by the assignment. The target
  // must not lose its old bytes when the new place is refused.
  storage.fail_request(1);
  EXPECT_EQ(error_raised_by([&] { target = source; }), error::out_of_memory);
  EXPECT_EQ(target.bytes(), "old");
  EXPECT_EQ(live_added(), 2u);
}

TEST_F(TextStorage, KeepsEveryByteValue) {
  // The sv suffix keeps the bytes from the leading NUL on; a plain literal would end there.
  const std::string_view bytes = "\0\x1A\xFF\r\n "sv;
  const Text text(bytes);
  EXPECT_EQ(text.bytes(), bytes);
  EXPECT_EQ(text.length(), 6);
  // Positions count from 1, and bytes come back unsigned: 0xFF is 255 and not -1.
  EXPECT_EQ(text.at(1), 0x00);
  EXPECT_EQ(text.at(2), 0x1A);
  EXPECT_EQ(text.at(3), 0xFF);
}

TEST_F(TextStorage, RefusesATextLongerThan16366AndCountsTheRequest) {
  const Text longest(std::string(StringStorage::max_text_length, 'x'));
  EXPECT_EQ(longest.length(), 16366);
  EXPECT_EQ(error_raised_by([] { Text(std::string(StringStorage::max_text_length + 1, 'x')); }),
            error::text_too_long);
  EXPECT_EQ(live_added(), 1u);
  // The refused text is counted as a request but takes no place.
  EXPECT_EQ(requests_added(), 2u);
}

TEST_F(TextStorage, Refuses32768thLiveTextUntilOneIsReleased) {
  std::vector<Text> texts;
  texts.reserve(StringStorage::max_live_texts);
  while (storage.live_texts() < StringStorage::max_live_texts) texts.emplace_back("x"sv);

  EXPECT_EQ(error_raised_by([] { Text("y"sv); }), error::too_many_texts);
  EXPECT_EQ(error_raised_by([] { Text(""sv); }), 0) << "the empty text needs no place";
  EXPECT_EQ(storage.live_texts(), StringStorage::max_live_texts);

  // Giving back a single place is enough for the next text to be accepted.
  texts.pop_back();
  EXPECT_EQ(error_raised_by([] { Text("y"sv); }), 0);
}

TEST_F(TextStorage, ChecksLengthThenLiveCountThenMemory) {
  const std::size_t too_long = StringStorage::max_text_length + 1;
  // The length is checked before the armed fault, so the error is text_too_long. The request still
  // counts as the first one, and the next text is no longer hit.
  storage.fail_request(1);
  EXPECT_EQ(error_raised_by([&] { storage.acquire(too_long); }), error::text_too_long);
  EXPECT_EQ(error_raised_by([] { Text("y"sv); }), 0) << "the fault was spent by the refused request";

  std::vector<Text> texts;
  texts.reserve(StringStorage::max_live_texts);
  while (storage.live_texts() < StringStorage::max_live_texts) texts.emplace_back("x"sv);
  // The fault now hits every request while the count of live texts is full. A text that is too
  // long is still refused for its length, and a short one for the count rather than for memory.
  storage.fail_request(1, true);
  EXPECT_EQ(error_raised_by([&] { storage.acquire(too_long); }), error::text_too_long);
  EXPECT_EQ(error_raised_by([] { Text("y"sv); }), error::too_many_texts);
}

TEST_F(TextStorage, ArmedFaultHitsOnlyTheKthRequest) {
  storage.fail_request(3);
  std::vector<int> outcomes;
  for (int request = 1; request <= 5; ++request) {
    outcomes.push_back(error_raised_by([] { Text("x"sv); }));
  }
  // A 0 stands for no error raised and 7 for the armed fault. Each temporary text is gone before
  // the next request, so none is live at the end.
  EXPECT_EQ(outcomes, (std::vector<int>{0, 0, 7, 0, 0}));
  EXPECT_EQ(requests_added(), 5u);
  EXPECT_EQ(live_added(), 0u);
}

TEST_F(TextStorage, ArmedFaultCanHitEveryLaterRequestUntilDisarmed) {
  // With true as the second argument the fault stays armed from the second request on, instead of
  // being spent by it.
  storage.fail_request(2, true);
  std::vector<int> outcomes;
  for (int request = 1; request <= 4; ++request) {
    outcomes.push_back(error_raised_by([] { Text("x"sv); }));
  }
  EXPECT_EQ(outcomes, (std::vector<int>{0, 7, 7, 7}));

  storage.fail_request(0);
  EXPECT_EQ(error_raised_by([] { Text("x"sv); }), 0);
}

TEST_F(TextStorage, ResetCountersRestartsTheCountAndDisarms) {
  const Text kept("x"sv);
  storage.fail_request(1, true);
  storage.reset_counters();
  // Read directly and not through requests_added, as requests_before was taken before the reset
  // and no longer fits the counter.
  EXPECT_EQ(storage.requests(), 0u);
  EXPECT_EQ(error_raised_by([] { Text("x"sv); }), 0);
  EXPECT_EQ(storage.requests(), 1u);
  EXPECT_EQ(storage.live_texts(), live_before + 1) << "live texts are not a counter to reset";
}

}  // namespace
}  // namespace cid

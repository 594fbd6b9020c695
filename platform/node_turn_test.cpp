// The turn protocol over a lock in memory, by a clock that moves only when the run pauses,
// and other runs that act while it pauses.
#include "platform/node_turn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace cid {
namespace {

struct LockInMemory {
  bool exists = false;
  bool regular = true;
  std::string content;
  std::uint64_t version = 0;  // every change makes a new one

  void make(std::string_view bytes) {
    exists = true;
    content = bytes;
    ++version;
  }
};

class FakeNodeLock final : public NodeLock {
 public:
  explicit FakeNodeLock(LockInMemory& lock) : lock_(lock) {}

  Made refusal = Made::made;  // what a create meets besides a taken name
  // What other runs do while this one pauses, at each millisecond of the pause.
  std::function<void(std::int64_t now)> others = [](std::int64_t) {};
  std::int64_t now = 0;
  int claims_written = 0;

  Made make() noexcept override {
    if (refusal != Made::made) return refusal;
    if (lock_.exists) return Made::taken;
    lock_.make("");
    return Made::made;
  }
  Seen look(LockLook& look) noexcept override {
    if (!lock_.exists) return Seen::absent;
    if (!lock_.regular) return Seen::not_a_lock;
    look.parts[0] = lock_.version;
    return Seen::present;
  }
  bool write_claim(const LockLook& expected, const TurnClaim& claim) noexcept override {
    if (!lock_.exists || lock_.version != expected.parts[0]) return false;
    ++claims_written;
    lock_.make(claim.view());
    return true;
  }
  bool holds_claim(const TurnClaim* claim) noexcept override {
    return lock_.exists && lock_.content == (claim != nullptr ? claim->view() : std::string_view());
  }
  void remove() noexcept override {
    lock_.exists = false;
    ++lock_.version;
  }
  TurnClaim new_claim() noexcept override { return claim_of("this run"); }
  std::int64_t now_ms() noexcept override { return now; }
  void pause_ms(std::int64_t milliseconds) noexcept override {
    for (std::int64_t i = 0; i < milliseconds; ++i) others(++now);
  }

  static TurnClaim claim_of(std::string_view who) {
    TurnClaim claim;
    who.copy(claim.bytes.data(), claim.bytes.size());
    return claim;
  }

 private:
  LockInMemory& lock_;
};

constexpr TurnTimes times{};

TEST(NodeTurn, AFreeTurnIsHadAtOnce) {
  LockInMemory lock;
  FakeNodeLock file(lock);
  const Turn turn = take_turn(file, times);
  EXPECT_EQ(turn.outcome, TurnOutcome::held);
  EXPECT_EQ(file.now, 0) << "it paused";
  EXPECT_TRUE(lock.exists);
}

// Where no lock can be made at all the run works without a turn; where the create fails for
// another reason, or something else stands under the name, it has none.
TEST(NodeTurn, WithoutALockTheRunGoesUnlockedOrIsRefused) {
  const struct {
    const char* what;
    NodeLock::Made refusal;
    bool regular;
    TurnOutcome outcome;
  } cases[] = {
      {"no file can be made", NodeLock::Made::impossible, true, TurnOutcome::unlocked},
      {"the create failed", NodeLock::Made::failed, true, TurnOutcome::refused},
      {"a link under the name", NodeLock::Made::made, false, TurnOutcome::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LockInMemory lock;
    lock.exists = !c.regular;
    lock.regular = c.regular;
    FakeNodeLock file(lock);
    file.refusal = c.refusal;
    EXPECT_EQ(take_turn(file, times).outcome, c.outcome);
    EXPECT_EQ(file.now, 0) << "it waited";
    EXPECT_EQ(file.claims_written, 0);
  }
}

TEST(NodeTurn, ATurnGivenBackIsHadThen) {
  LockInMemory lock;
  lock.make("");
  FakeNodeLock file(lock);
  file.others = [&](std::int64_t now) {
    if (now == 40) lock.exists = false;
  };
  const Turn turn = take_turn(file, times);
  EXPECT_EQ(turn.outcome, TurnOutcome::held);
  EXPECT_GE(turn.since_ms, 40);
  EXPECT_LE(turn.since_ms, 40 + times.longest_pause_ms);
}

// Runs that follow each other make the lock anew each time: never stale.
TEST(NodeTurn, ALockThatKeepsChangingIsWaitedForAndPastTheWaitRefused) {
  LockInMemory lock;
  lock.make("");
  FakeNodeLock file(lock);
  file.others = [&](std::int64_t now) {
    if (now % 100 == 0) lock.make("");
  };
  const Turn turn = take_turn(file, times);
  EXPECT_EQ(turn.outcome, TurnOutcome::refused);
  EXPECT_GE(file.now, times.wait_ms);
  EXPECT_LT(file.now, times.wait_ms + times.longest_pause_ms);
  EXPECT_EQ(file.claims_written, 0);
}

TEST(NodeTurn, AStaleTurnIsClaimedAndHeldOnceTheClaimHasSettled) {
  LockInMemory lock;
  lock.make("");
  FakeNodeLock file(lock);
  const Turn turn = take_turn(file, times);
  EXPECT_EQ(turn.outcome, TurnOutcome::held);
  EXPECT_GE(turn.since_ms, times.stale_after_ms + times.settle_ms);
  EXPECT_LT(turn.since_ms, times.wait_ms);
  EXPECT_EQ(lock.content, FakeNodeLock::claim_of("this run").view());
}

// Two runs found the turn stale: the one that wrote its claim last holds it, and the other, seeing
// that claim, does not; nor does a run whose claim comes after another has changed the lock.
TEST(NodeTurn, OfRunsThatClaimAStaleTurnTogetherOnlyTheLastClaimHoldsIt) {
  for (const bool rival_writes_first : {false, true}) {
    SCOPED_TRACE(rival_writes_first ? "the rival's claim came first" : "the rival's came last");
    LockInMemory lock;
    lock.make("");
    FakeNodeLock file(lock);
    const TurnClaim rival = FakeNodeLock::claim_of("rival");
    bool rival_wrote = false;
    // Just before this run claims it, or while its claim settles.
    file.others = [&](std::int64_t now) {
      const bool due =
          rival_writes_first ? now == times.stale_after_ms - 1 : file.claims_written == 1;
      if (due && !rival_wrote) lock.make(rival.view());
      rival_wrote = rival_wrote || due;
    };
    const Turn turn = take_turn(file, times);
    EXPECT_EQ(turn.outcome, TurnOutcome::refused) << "both held the turn";
    EXPECT_EQ(lock.content, rival.view());
  }
}

// A run acts in its turn at once while the turn is fresh; past that it renews the turn first, as a
// waiting run would claim it, unless another run has claimed it meanwhile.
TEST(NodeTurn, AStandingTurnIsRenewedBeforeTheRunActsAgainUnlessAnotherRunClaimedIt) {
  for (const bool claimed_by_another : {false, true}) {
    SCOPED_TRACE(claimed_by_another ? "claimed by another run" : "left as it was made");
    LockInMemory lock;
    FakeNodeLock file(lock);
    Turn turn = take_turn(file, times);
    ASSERT_EQ(turn.outcome, TurnOutcome::held);
    file.now = turn.since_ms + times.renew_after_ms - 1;
    EXPECT_TRUE(acts_in_turn(file, turn, times));
    EXPECT_EQ(file.claims_written, 0) << "renewed a fresh turn";
    if (claimed_by_another) lock.make(FakeNodeLock::claim_of("another run").view());
    file.now = turn.since_ms + times.renew_after_ms;
    EXPECT_EQ(acts_in_turn(file, turn, times), !claimed_by_another);
    EXPECT_EQ(file.claims_written, claimed_by_another ? 0 : 1);
    if (!claimed_by_another) {
      EXPECT_EQ(lock.content, FakeNodeLock::claim_of("this run").view());
      EXPECT_GE(turn.since_ms, file.now - 1) << "the renewal counts from when it settled";
    }
    EXPECT_EQ(acts_in_turn(file, turn, times), !claimed_by_another) << "a lost turn stays lost";
  }
  LockInMemory lock;
  FakeNodeLock file(lock);
  Turn unlocked{TurnOutcome::unlocked, 0};
  file.now = 1'000'000;
  EXPECT_TRUE(acts_in_turn(file, unlocked, times));
  Turn refused{TurnOutcome::refused, 0};
  EXPECT_FALSE(acts_in_turn(file, refused, times));
}

// A turn is given back by deleting the lock, unless it has stood so long unchanged that a
// waiting run may be claiming it.
TEST(NodeTurn, ATurnIsGivenBackUnlessAWaitingRunMayBeClaimingIt) {
  for (const bool standing_long : {false, true}) {
    SCOPED_TRACE(standing_long ? "unchanged for long" : "fresh");
    LockInMemory lock;
    FakeNodeLock file(lock);
    Turn turn = take_turn(file, times);
    file.now = turn.since_ms + (standing_long ? times.stale_after_ms - times.settle_ms : 10);
    give_back_turn(file, turn, times);
    EXPECT_EQ(lock.exists, standing_long);
    EXPECT_FALSE(acts_in_turn(file, turn, times));
  }
}

TEST(NodeTurn, ALockIsNamedByTheBaseInCapitals) {
  const struct {
    std::string_view file;
    std::string_view lock;
  } cases[] = {
      {"DIZUR1.BAT", "DIZUR1.LCK"},
      {"dizur1.bak", "DIZUR1.LCK"},
      {"Dizur", "DIZUR.LCK"},
      {"DIZUR1.X.BAT", "DIZUR1.X.LCK"},
  };
  for (const auto& c : cases) {
    LockName name;
    std::size_t length = 0;
    ASSERT_TRUE(lock_name_for(c.file, name, length)) << c.file;
    EXPECT_EQ(std::string_view(name.data(), length), c.lock);
  }
  LockName name;
  std::size_t length = 0;
  EXPECT_FALSE(lock_name_for(std::string(257, 'y') + ".BAT", name, length));
}

// A folder keeps one turn for each base of names, letter case aside, and none for a name whose
// lock's name would not fit.
TEST(FolderTurns, NamesOfOneBaseShareATurnAndOthersHaveTheirOwn) {
  FolderTurns<FakeNodeLock*> turns;  // the lock is not used here
  bool too_long = true;
  auto* const batch = turns.find_or_add("DIZUR1.BAT", too_long);
  ASSERT_NE(batch, nullptr);
  EXPECT_FALSE(too_long);
  EXPECT_EQ(turns.find_or_add("dizur1.bak", too_long), batch);
  EXPECT_EQ(batch->name(), "DIZUR1.LCK");
  auto* const other = turns.find_or_add("DIZUR2.BAT", too_long);
  EXPECT_NE(other, batch);
  EXPECT_EQ(turns.find_or_add(std::string(257, 'y') + ".BAT", too_long), nullptr);
  EXPECT_TRUE(too_long);
  EXPECT_TRUE(batch->to_be_taken());
}

}  // namespace
}  // namespace cid

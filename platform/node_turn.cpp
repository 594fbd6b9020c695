#include "platform/node_turn.h"

#include <algorithm>
#include <optional>

#include "runtime/byte_views.h"

namespace cid {

namespace {

// Claims the turn whose lock looks as `seen`: true when this run's claim still stands once
// the others that claim it too have had the time to write theirs.
bool claim_turn(NodeLock& lock, const LockLook& seen, const TurnTimes& times, Turn& turn) noexcept {
  const TurnClaim claim = lock.new_claim();
  if (!lock.write_claim(seen, claim)) return false;
  lock.pause_ms(times.settle_ms);
  if (!lock.holds_claim(&claim)) return false;
  turn = {TurnOutcome::held, lock.now_ms(), true, claim};
  return true;
}

}  // namespace

Turn take_turn(NodeLock& lock, const TurnTimes& times) noexcept {
  const std::int64_t start = lock.now_ms();
  std::optional<LockLook> unchanged;  // the lock as it has looked since `unchanged_since`
  std::int64_t unchanged_since = start;
  std::int64_t pause = times.first_pause_ms;
  for (;;) {
    switch (lock.make()) {
      case NodeLock::Made::made:
        return {TurnOutcome::held, lock.now_ms()};
      case NodeLock::Made::impossible:
        return {TurnOutcome::unlocked, 0};
      case NodeLock::Made::failed:
        return {TurnOutcome::refused, 0};
      case NodeLock::Made::taken:
        break;
    }
    LockLook look;
    const NodeLock::Seen seen = lock.look(look);
    if (seen == NodeLock::Seen::not_a_lock) return {TurnOutcome::refused, 0};
    std::int64_t now = lock.now_ms();
    if (seen == NodeLock::Seen::present) {
      if (unchanged != look) {
        unchanged = look;
        unchanged_since = now;
      } else if (now - unchanged_since >= times.stale_after_ms) {
        Turn taken_over;
        if (claim_turn(lock, look, times, taken_over)) return taken_over;
        unchanged.reset();  // claimed by another run, or changed: watched afresh
        now = lock.now_ms();
      }
    }
    const std::int64_t left = times.wait_ms - (now - start);
    if (left <= 0) return {TurnOutcome::refused, 0};
    // Given back meanwhile: made again at once.
    if (seen == NodeLock::Seen::absent) continue;
    lock.pause_ms(std::min(pause, left));
    pause = std::min(pause * 2, times.longest_pause_ms);
  }
}

bool acts_in_turn(NodeLock& lock, Turn& turn, const TurnTimes& times) noexcept {
  switch (turn.outcome) {
    case TurnOutcome::unlocked:
      return true;
    case TurnOutcome::not_taken:
    case TurnOutcome::refused:
    case TurnOutcome::given_back:
      return false;
    case TurnOutcome::held:
      break;
  }
  if (lock.now_ms() - turn.since_ms < times.renew_after_ms) return true;
  LockLook look;
  if (lock.look(look) == NodeLock::Seen::present &&
      lock.holds_claim(turn.claimed ? &turn.claim : nullptr) &&
      claim_turn(lock, look, times, turn)) {
    return true;
  }
  turn.outcome = TurnOutcome::refused;
  return false;
}

void give_back_turn(NodeLock& lock, Turn& turn, const TurnTimes& times) noexcept {
  if (turn.outcome != TurnOutcome::held) return;
  if (lock.now_ms() - turn.since_ms < times.stale_after_ms - times.settle_ms) lock.remove();
  turn.outcome = TurnOutcome::given_back;
}

TurnClaim claim_of(std::uint64_t process, std::uint64_t wall_clock,
                   std::uint64_t steady_clock) noexcept {
  TurnClaim claim;
  const auto put = [&](std::size_t at, std::size_t digits, std::uint64_t value) {
    for (std::size_t i = at + digits; i-- > at; value >>= 4) {
      claim.bytes[i] = "0123456789abcdef"[value & 15];
    }
  };
  put(0, 8, process);
  put(8, 12, wall_clock);
  put(20, 12, steady_clock);
  return claim;
}

bool lock_name_for(std::string_view file_name, LockName& name, std::size_t& length) noexcept {
  constexpr std::string_view extension = ".LCK";
  const std::string_view base = first_bytes(file_name, file_name.rfind('.'));
  if (base.size() + extension.size() > name.size()) return false;
  length = 0;
  for (const char c : base) name[length++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  length += copy_bytes(extension, name.data() + length);
  return true;
}

}  // namespace cid

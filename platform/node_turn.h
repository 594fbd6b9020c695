#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

namespace cid {

// A node's turn: the right to change the node's files, which two runs of one node, on one machine
// or on two that share the folder, never hold at once. It is held by making the node's lock with a
// create that fails where the name exists, decided by the file server itself, and it is given back
// by deleting the lock. The platforms make the lock a folder: a share client may let two of its
// mounts both create one file, but passes every mkdir to the server. Where the kernel does not
// decide the names, they rename it before they delete it, as a share client may fail for a while
// after it looks at a folder that another client is deleting.
//
// A turn whose lock stays unchanged for `stale_after_ms`, as the waiting run sees it by its own
// clock, was left by a run that was killed or stopped. A waiting run claims it by writing its own
// claim into the lock, waits `settle_ms`, and holds the turn only if its claim still
// stands: when several runs find the turn stale, the one that wrote last holds it and the others
// see its claim and wait on. This holds because a claim is written within a moment of seeing the
// turn unchanged, far less than `settle_ms`. A run that holds its turn longer than `renew_after_ms`
// renews it before it acts again, the same way: it checks that the lock still holds what it
// left there, writes a new claim of its own, and acts on only if that claim has settled; so a run
// that was stopped in its turn, and taken over meanwhile, acts no more.
//
// A platform takes the turn of a node's names before it touches one of them. A run waits for it
// at most `wait_ms`; past that, or once its turn was taken over, every call of the platform on
// those names fails as a lock violation (33), so that the run changes nothing more.
struct TurnTimes {
  std::int64_t wait_ms = 5000;
  std::int64_t stale_after_ms = 3000;
  std::int64_t settle_ms = 500;
  std::int64_t renew_after_ms = 1000;
  std::int64_t first_pause_ms = 1;
  std::int64_t longest_pause_ms = 16;
};

// How a lock looks from outside: enough to tell that it changed (it was made again, or
// claimed) without reading it.
struct LockLook {
  std::array<std::uint64_t, 5> parts{};
  friend bool operator==(const LockLook&, const LockLook&) = default;
};

// A run's claim on a stale turn, different for every run.
struct TurnClaim {
  static constexpr std::size_t length = 32;
  std::array<char, length> bytes{};
  std::string_view view() const noexcept { return {bytes.data(), bytes.size()}; }
};

// The claim of a process at a moment: its number, the wall clock and a steady clock, in hex.
TurnClaim claim_of(std::uint64_t process, std::uint64_t wall_clock,
                   std::uint64_t steady_clock) noexcept;

// The lock of one node on one medium, and the clock the waits run by.
class NodeLock {
 public:
  enum class Made { made, taken, impossible, failed };
  enum class Seen { present, absent, not_a_lock, failed };

  // The create that fails where the name exists. `taken` when it exists (also where a share
  // answers with "not permitted" for a name that exists); `impossible` where nothing can be made
  // there (a medium or a folder that refuses writes, a full medium, a folder that is not there).
  virtual Made make() noexcept = 0;
  // not_a_lock: what stands under the name is not of the kind the platform makes (a link, a
  // special file), so no run made it.
  virtual Seen look(LockLook& look) noexcept = 0;
  // Writes the claim over the lock if it is one the platform makes and still looks as `expected`.
  virtual bool write_claim(const LockLook& expected, const TurnClaim& claim) noexcept = 0;
  // Whether the lock holds the claim and nothing else; with none, whether it is empty.
  virtual bool holds_claim(const TurnClaim* claim) noexcept = 0;
  virtual void remove() noexcept = 0;
  // A claim that no other run, on any machine, makes.
  virtual TurnClaim new_claim() noexcept = 0;

  virtual std::int64_t now_ms() noexcept = 0;
  virtual void pause_ms(std::int64_t milliseconds) noexcept = 0;

 protected:
  ~NodeLock() = default;
};

enum class TurnOutcome {
  not_taken,
  held,
  unlocked,  // no lock can be made there: the run works without a turn
  refused,   // another run held the turn past the wait, or no lock could be made there although
             // files can be, or something other than a file stands under its name
  given_back,
};

struct Turn {
  TurnOutcome outcome = TurnOutcome::not_taken;
  std::int64_t since_ms = 0;  // when it was had or last renewed, by the lock's clock
  bool claimed = false;       // whether the lock holds `claim`; else it is empty
  TurnClaim claim{};
};

Turn take_turn(NodeLock& lock, const TurnTimes& times) noexcept;

// Whether a run may act now: where no turn can be had, and in its turn, renewed first when it has
// stood unchanged longer than `renew_after_ms`. A turn that another run has claimed meanwhile is
// lost, and the run acts no more.
bool acts_in_turn(NodeLock& lock, Turn& turn, const TurnTimes& times) noexcept;

// Gives a held turn back by deleting the lock. One that has stood unchanged so long that a
// waiting run may be claiming it now is left to that run.
void give_back_turn(NodeLock& lock, Turn& turn, const TurnTimes& times) noexcept;

// A place for the name of a node's lock, and the longest such name.
inline constexpr std::size_t longest_lock_name = 260;
using LockName = std::array<char, longest_lock_name>;

// The lock's name for a name of a node's files: its base (the part before the last ".") in
// capitals, and ".LCK", which no node's file has. False when it does not fit in `name`.
bool lock_name_for(std::string_view file_name, LockName& name, std::size_t& length) noexcept;

// The turn a platform took in a folder for the names of one base, and its lock; kept in a list
// of the folder's turns.
template <class PlatformNodeLock>
struct NamedTurn {
  LockName lock_name{};
  std::size_t lock_name_length = 0;
  PlatformNodeLock lock;
  Turn turn;
  NamedTurn* next = nullptr;

  std::string_view name() const noexcept { return {lock_name.data(), lock_name_length}; }
  // Whether a call must take the turn: none taken yet, or the last one given back.
  bool to_be_taken() const noexcept {
    return turn.outcome == TurnOutcome::not_taken || turn.outcome == TurnOutcome::given_back;
  }
};

// What a call on the names of a turn meets: it may act in the turn it held already, in one it has
// taken just now, or not at all.
enum class InTurn { acts, taken_now, refused };

// The turns a platform took in one folder, one for each base of the names it was asked for.
template <class PlatformNodeLock>
class FolderTurns {
 public:
  using Entry = NamedTurn<PlatformNodeLock>;

  FolderTurns() noexcept = default;
  FolderTurns(const FolderTurns&) = delete;
  FolderTurns& operator=(const FolderTurns&) = delete;
  ~FolderTurns() {
    while (first_ != nullptr) {
      Entry* const next = first_->next;
      delete first_;
      first_ = next;
    }
  }

  // The turn of the names that share the base of `leaf`, added the first time, its lock not yet
  // named; nullptr when the lock's name does not fit (`too_long`) or there is no memory for it.
  Entry* find_or_add(std::string_view leaf, bool& too_long) noexcept {
    LockName lock_name;
    std::size_t lock_name_length = 0;
    too_long = !lock_name_for(leaf, lock_name, lock_name_length);
    if (too_long) return nullptr;
    const std::string_view name(lock_name.data(), lock_name_length);
    for (Entry* turn = first_; turn != nullptr; turn = turn->next) {
      if (turn->name() == name) return turn;
    }
    Entry* const turn = new (std::nothrow) Entry;
    if (turn == nullptr) return nullptr;
    turn->lock_name = lock_name;
    turn->lock_name_length = lock_name_length;
    turn->next = first_;
    first_ = turn;
    return turn;
  }

  // Where a call on the names of `turn` stands: the turn taken first where it is to be taken, its
  // lock named by `name_lock` just before, and otherwise whether the run may still act in it.
  template <class NameLock>
  static InTurn enter(Entry& turn, const TurnTimes& times, NameLock&& name_lock) noexcept {
    if (!turn.to_be_taken()) {
      return acts_in_turn(turn.lock, turn.turn, times) ? InTurn::acts : InTurn::refused;
    }
    name_lock();
    turn.turn = take_turn(turn.lock, times);
    return turn.turn.outcome == TurnOutcome::refused ? InTurn::refused : InTurn::taken_now;
  }

  // Gives every turn held back, `before_each` readying its lock first.
  template <class BeforeEach>
  void give_back(const TurnTimes& times, BeforeEach&& before_each) noexcept {
    for (Entry* turn = first_; turn != nullptr; turn = turn->next) {
      before_each(turn->lock);
      give_back_turn(turn->lock, turn->turn, times);
    }
  }
  void give_back(const TurnTimes& times) noexcept {
    give_back(times, [](PlatformNodeLock&) {});
  }

 private:
  Entry* first_ = nullptr;
};
}  // namespace cid

#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "support/node_turn.h"

namespace cid {

// A node's lock file on this system: made with an exclusive create that follows no link, mode
// 0644 (less what the process's mask takes away), so that only its owner can claim it and every
// run can look at it.
class PosixLockFile final : public LockFile {
 public:
  static constexpr std::size_t longest_name = 260;

  // The lock file `name` in the folder open as `folder` (-1 for the current folder). False when the
  // name is too long.
  bool name(int folder, std::string_view name) noexcept;

  Made make() noexcept override;
  Seen look(LockLook& look) noexcept override;
  bool write_claim(const LockLook& expected, const TurnClaim& claim) noexcept override;
  bool holds_claim(const TurnClaim* claim) noexcept override;
  void remove() noexcept override;
  // The process and the clocks.
  TurnClaim new_claim() noexcept override;
  std::int64_t now_ms() noexcept override;
  void pause_ms(std::int64_t milliseconds) noexcept override;

  // Gives the lock file this run made another owner and group, where the medium has them; a file
  // put under its name since then keeps its own.
  void give_owner(uid_t owner, gid_t group) noexcept;
  // Why the last exclusive create failed, when it failed for no reason that `make` names.
  int failure() const noexcept { return failure_; }

 private:
  int folder_ = -1;
  std::array<char, longest_name + 1> name_{};
  int failure_ = 0;
};

}  // namespace cid
